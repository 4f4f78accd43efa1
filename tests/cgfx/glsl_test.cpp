// Translation of effect programs to GLSL 1.20: the forms it writes, the
// varyings and uniforms it maps, its failures, and every fixture effect
// checked by glslangValidator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "tests/cgfx/cgfx_fixtures.h"
#include "tests/support/shell.h"

using namespace Tarnwick::Platform;
using Tarnwick::Test::cgfxFixture;
using Tarnwick::Test::cgfxPreprocessed;
using Tarnwick::Test::shellRun;

namespace {

// Feeds small shader snippets and fixture effects to the effect compiler and searches the GLSL
// text, or the error listing, that comes back. SetUp registers the states first, because an effect
// that assigns an unregistered state fails to compile. The snippet tests pass through translate,
// which adds a one-pass technique around the code and returns the text of its single program.
// Tests that need fixtures, failures or parameters call the context themselves. The context is new
// for each test but shared by the calls within one, so a setting changed midway holds until that
// test ends.
class CgfxGlsl : public ::testing::Test {
 protected:
  // VertexProgramTwoSideEnable is not among the states that glStatesRegister adds, so it is
  // created by hand as a boolean; without it an effect that assigns it would not compile.
  void SetUp() override {
    context_.glStatesRegister();
    context_.stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean));
  }

  // The compiled text of `entry` in an effect of `globals` and `code`.
  std::string translate(const std::string& code, const char* profile = "arbfp1", const char* entry = "f") {
    // The profile decides which state the entry is assigned to: "arbfp1" gives FragmentProgram,
    // "arbvp1" or "vp30" gives VertexProgram. With one pass and one assignment, the entry is the
    // effect's program 0.
    std::string text = code + "\ntechnique t { pass p { " +
                       (cgProfileIsVertex(cgProfileFromName(profile)) ? "VertexProgram" : "FragmentProgram") +
                       " = compile " + profile + " " + entry + "(); } }\n";
    cCgEffect* effect = context_.effectCreate(text);
    // EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function that
    // returns a string. The empty string returned on failure then makes the caller's searches fail
    // too.
    EXPECT_NE(effect, nullptr) << context_.lastListing();
    if (!effect) return {};
    return effect->program(0)->compiledText();
  }

  cCgContext context_;
};

// The rows pin the places where Cg and GLSL differ in meaning, not just in spelling. Cg's %
// truncates while GLSL's mod floors, hence tw_fmod: for -3 and 2, q is -1.5, and -3 - 2 * -1 *
// floor(1.5) gives -1, where mod would give 1. Likewise Cg multiplies matrices by component with
// *, so m *= m must become matrixCompMult.
TEST_F(CgfxGlsl, ExpressionForms) {
  struct tCase {
    const char* code;
    // Fragments looked for one by one anywhere in the output. Their order and the text between
    // them are not checked, so unrelated changes to the layout do not break a row.
    std::vector<const char*> expected;
  };
  // Matrices keep their index order but swap operands: float2x3, two rows of three, becomes
  // mat2x3, two columns of three, so M[1] still names the same three values and mul(M, v) must be
  // written v * M. A vector ?: becomes mix with the false branch first, since mix returns its
  // second argument where the weight is 1: 0.25 < 0.5 weighs 1 and picks v. Names that GLSL
  // defines or reserves, such as mix, input and the gl_ prefix, get tw_u_ in front.
  const tCase cases[] = {
      {"float4x4 M; float4 f(float4 v : TEXCOORD0) : COLOR { return mul(M, v) + mul(v, M); }",
       {"#version 120\n", "uniform mat4 M;", "((v * M) + (M * v))"}},
      {"float2x3 M; float4 f(float3 v : TEXCOORD0, float2 w : TEXCOORD1) : COLOR { return float4(mul(M, v), M[1].xy) + mul(w, M).x; }",
       {"uniform mat2x3 M;", "(v * M)", "M[1].xy", "(M * w).x"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { return saturate(v) + lerp(v, v, 0.5) + rsqrt(v) + frac(v); }",
       {"clamp(v, 0.0, 1.0)", "mix(v, v, 0.5)", "inversesqrt(v)", "fract(v)"}},
      // Interpolators past gl_TexCoord's eight are varyings of our own.
      {"float4 f(float4 v : TEXCOORD8, float4 w : TEX11, float4 u : TEXCOORD7) : COLOR { return v + w + u; }",
       {"varying vec4 tw_TexCoord8;", "varying vec4 tw_TexCoord11;", "= tw_TexCoord8;", "= tw_TexCoord11;",
        "= gl_TexCoord[7];"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { return atan2(v.y, v.x) + fmod(v, 2) + ddx(v) + ddy(v.x); }",
       {"atan(v.y, v.x)", "tw_fmod(v, vec4(2.0))", "return x - y * sign(q) * floor(abs(q));", "dFdx(v)", "dFdy(v.x)"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { float3 a = 1; float3 b = v; float c = v; const float k = 2; return float4(a + b, c * k); }",
       {"vec3 a = vec3(1.0);", "vec3 b = v.xyz;", "float c = v.x;", "float k = 2.0;"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { return v < 0.5 ? v : 1 - v; }",
       {"mix((1.0 - v), v, vec4(lessThan(v, vec4(0.5))))"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { float2 s = v.x; int3 i = v.xyz; return float4(s.xy, i.xy) + v.x.xxxx; }",
       {"vec2 s = vec2(v.x);", "ivec3 i = ivec3(v.xyz);", "vec4(v.x)"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { clip(v.xyz - 0.5); clip(v.w); return round(v) + trunc(v.x); }",
       {"if (any(lessThan((v.xyz - 0.5), vec3(0)))) discard;", "if (v.w < 0.0) discard;", "tw_round(v)",
        "tw_trunc(v.x)", "return sign(x) * floor(abs(x));"}},
      {"float4 f(float4 mix : TEXCOORD0, float gl_thing : TEXCOORD1) : COLOR { float4 input = mix; return input * gl_thing; }",
       {"vec4 tw_u_mix", "float tw_u_gl_thing", "vec4 tw_u_input = tw_u_mix;"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { float2x2 m = {1, 2, 3, 4}; float a[2] = {1, 2}; m *= m; v.xy %= 2; return v * a[1] * m[0].x; }",
       {"mat2 m = mat2(1, 2, 3, 4);", "float a[2] = float[2](1.0, 2.0);", "m = matrixCompMult(m, m);",
        "v.xy = tw_fmod(v.xy, vec2(2.0));"}},
      {"samplerRECT s; float4 f(float2 uv : TEXCOORD0) : COLOR { return texRECT(s, uv); }",
       {"#extension GL_ARB_texture_rectangle : enable", "uniform sampler2DRect s;", "texture2DRect(s, uv)"}},
      {"float4 f(float4 v : TEXCOORD0) : COLOR { if (v.x) discard; for (int i = 0; i < 3; i++) { if (i == 1) continue; v += i; } return v; }",
       {"if (bool(v.x))", "for (int i = 0; (i < 3); (i++))", "v += float(i);"}},
  };
  for (const auto& c : cases) {
    // With the default profile and entry, each snippet has to define a fragment function called f.
    std::string text = translate(c.code);
    for (const char* e : c.expected) EXPECT_NE(text.find(e), std::string::npos) << e << "\nin:\n" << text;
  }
}

// Entry parameters are copied through variables named tw_, the parameter's position, then its
// name. Outputs count in the same numbering as inputs, so inserting a parameter renumbers those
// after it.
TEST_F(CgfxGlsl, VaryingsBySemantic) {
  // The struct members are deliberately narrower than the built-ins in places, so this covers both
  // cutting an input down (gl_Vertex.xyz) and filling an output up.
  std::string vertex = translate(
      "struct In { float3 p : POSITION; float3 n : NORMAL; float4 c : COLOR1; float2 t : TEXCOORD3; float w : BLENDWEIGHT; float4 a : ATTR14; };\n"
      "struct Out { float4 p : POSITION; float3 c : COL0; float2 t : TEXCOORD2; float s : PSIZE; };\n"
      "Out f(In i) { Out o; o.p = float4(i.p, i.w); o.c = i.n + i.c.rgb + i.a.xyz; o.t = i.t; o.s = 1; return o; }",
      "vp30");
  // Numbered attributes from 8 up read texture coordinates, so ATTR14 is gl_MultiTexCoord6 (14 -
  // 8). A three-part colour is filled with alpha 1.0, and a two-part coordinate with 0.0 and 1.0.
  // The front colour is copied to the back because this program writes no back colour itself.
  for (const char* e :
       {"tw_0_i.p = gl_Vertex.xyz;", "tw_0_i.n = gl_Normal;", "tw_0_i.c = gl_SecondaryColor;",
        "tw_0_i.t = gl_MultiTexCoord3.xy;", "attribute vec4 tw_attribute1;", "tw_0_i.w = tw_attribute1.x;",
        "tw_0_i.a = gl_MultiTexCoord6;", "Out tw_result = f(tw_0_i);", "gl_Position = tw_result.p;",
        "gl_FrontColor = vec4(tw_result.c, 1.0);", "gl_TexCoord[2] = vec4(tw_result.t, 0.0, 1.0);",
        "gl_PointSize = tw_result.s;", "gl_BackColor = gl_FrontColor;"})
    EXPECT_NE(vertex.find(e), std::string::npos) << e << "\nin:\n" << vertex;

  // The engine's own names for stream semantics read the same built-ins.
  std::string engineNames = translate(
      "float4 f(float4 p : Position, float3 n : Normal, float4 c : Colour, float4 s : SecondaryColour, float w : Weights,"
      " float4 a : Attribute9, float4 b : ATTR0) : POSITION { return p + float4(n, w) + c + s + a + b; }",
      "arbvp1");
  // Attribute9 gives gl_MultiTexCoord1 (9 - 8). ATTR0 and Position both read gl_Vertex, so p and b
  // receive the same stream under two variables.
  for (const char* e : {"tw_0_p = gl_Vertex;", "tw_1_n = gl_Normal;", "tw_2_c = gl_Color;", "tw_3_s = gl_SecondaryColor;",
                        "tw_4_w = tw_attribute1.x;", "tw_5_a = gl_MultiTexCoord1;", "tw_6_b = gl_Vertex;"})
    EXPECT_NE(engineNames.find(e), std::string::npos) << e << "\nin:\n" << engineNames;

  // A void entry returns its results through out parameters. They come after four inputs, which is
  // why the colour is tw_4_o and the depth tw_5_d.
  std::string fragment = translate(
      "void f(float4 c : COLOR0, float3 s : COLOR1, float2 t : TEXCOORD5, float4 w : WPOS, out float4 o : COLOR, out float d : DEPTH) { o = c + float4(s, t.x) + w; d = t.y; }");
  for (const char* e : {"tw_0_c = gl_Color;", "tw_1_s = gl_SecondaryColor.xyz;", "tw_2_t = gl_TexCoord[5].xy;",
                        "tw_3_w = gl_FragCoord;", "gl_FragColor = tw_4_o;", "gl_FragDepth = tw_5_d;"})
    EXPECT_NE(fragment.find(e), std::string::npos) << e << "\nin:\n" << fragment;

  std::string twoSided = translate(
      "void f(float4 p : POSITION, out float4 o : POSITION, out float4 front : COL0, out float4 back : BCOL0) { o = p; front = p; back = -p; }",
      "arbvp1");
  // A program that writes BCOL0 must lose the default copy from the front colour, or that copy
  // could overwrite its own value; the next check makes sure the line is absent.
  EXPECT_NE(twoSided.find("gl_BackColor = tw_3_back;"), std::string::npos) << twoSided;
  EXPECT_EQ(twoSided.find("gl_BackColor = gl_FrontColor;"), std::string::npos) << twoSided;
}

TEST_F(CgfxGlsl, UniformNamesUnitsAndLiterals) {
  cCgEffect* effect = context_.effectCreate(cgfxFixture("samplers.fx"));
  ASSERT_NE(effect, nullptr) << context_.lastListing();
  // The index 1 relies on the fragment program being the second assignment in the fixture's first
  // pass.
  cCgProgram* fragment = effect->technique(0)->pass(0)->stateAssignments()[1]->programValue();
  // Texture units follow the order of the program's global leaf parameters, so Ramp gets unit 0
  // and Screen unit 4. Reordering the fixture may require changing this list.
  const char* order[] = {"Ramp", "Base", "Volume", "Environment", "Screen"};
  std::vector<cCgParameter*> globals = fragment->leafParameters(eCgNamespace::global);
  // Asserted, not just expected, because the loop below indexes five entries.
  ASSERT_EQ(globals.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(globals[size_t(i)]->shaderName(), order[i]);
    EXPECT_EQ(globals[size_t(i)]->textureUnit(), i) << order[i];
  }

  // An entry uniform bound to an effect parameter reads its uniform; one
  // bound to a literal is a constant.
  effect = context_.effectCreate(cgfxFixture("statements.fx"));
  ASSERT_NE(effect, nullptr) << context_.lastListing();
  cCgProgram* vertex = effect->program(0);
  EXPECT_EQ(vertex->parameterFind("mvp")->shaderName(), "WorldViewProj");
  // No uniform stands behind bias, so its shader name is empty; the call checked below passes 0.25
  // in that place.
  EXPECT_EQ(vertex->parameterFind("bias")->shaderName(), "");
  EXPECT_NE(vertex->compiledText().find("uniform mat4 WorldViewProj;"), std::string::npos);
  EXPECT_NE(vertex->compiledText().find("vertexMain(tw_0_IN, WorldViewProj, 0.25)"), std::string::npos)
      << vertex->compiledText();
  // An element of a uniform array keeps its index in the shader name.
  EXPECT_EQ(vertex->parameterFind("Lights[1]")->shaderName(), "Lights[1]");

  // A parameter made literal before compiling is folded in.
  context_.autoCompileSet(eCgCompileMode::lazy);
  effect = context_.effectCreate(cgfxPreprocessed("wire_colour.fx"));
  ASSERT_NE(effect, nullptr) << context_.lastListing();
  effect->parameterFind("u006")->variabilitySet(eCgVariability::literal);
  const float diffuse[] = {0.25f, 0.5f, 1};
  // The three floats match u006's vec3, and the 1 must be printed as 1.0 in the constant.
  effect->parameterFind("u006")->valuesSet(diffuse, 3);
  cCgProgram* colour = effect->program(1);
  ASSERT_TRUE(colour->compile()) << context_.lastListing();
  EXPECT_NE(colour->compiledText().find("const vec3 u006 = vec3(0.25, 0.5, 1.0);"), std::string::npos)
      << colour->compiledText();
  EXPECT_EQ(colour->compiledText().find("uniform vec3 u006"), std::string::npos);
  // A folded parameter stays in the list of globals, at index 2 here, so code walking that list
  // has to look at the variability and not assume a uniform exists.
  EXPECT_EQ(colour->leafParameters(eCgNamespace::global)[2]->variability(), eCgVariability::literal);
}

// These rows call effectCreate directly, since translate expects success. The context still
// compiles on creation here, so a translation error shows as a null effect.
TEST_F(CgfxGlsl, UntranslatableProgramsFail) {
  struct tCase {
    const char* code;
    const char* profile;
    const char* listing;
  };
  // The last row goes just past the limit: 64 floats hold sixteen vec4 interpolators, TEXCOORD0 to
  // TEXCOORD15, and TEXCOORD16 would be the seventeenth. The recursion row goes through two
  // functions, g to h and back, so checking for direct self-calls would not be enough.
  const tCase cases[] = {
      {"float4 f(float4 p : POSITION) : POSITION { if (p.x < 0) discard; return p; }", "arbvp1",
       "'discard' is not available in a vertex program"},
      {"float4 f(float4 p : BOGUS) : POSITION { return p; }", "arbvp1", "unknown vertex input semantic 'BOGUS'"},
      {"float4 f(float4 p : TEXCOORD0) : NORMAL { return p; }", "arbfp1", "unknown fragment output semantic 'NORMAL'"},
      {"float g(float x); float h(float x) { return g(x); } float g(float x) { return h(x); }\n"
       "float4 f(float4 p : TEXCOORD0) : COLOR { return g(p.x); }", "arbfp1", "recursion through"},
      {"float4 f(float4 p : TEXCOORD0, float q) : COLOR { return p; }", "arbfp1", "varying input 'q' has no semantic"},
      {"float a[2][2]; float4 f(float4 p : TEXCOORD0) : COLOR { return p * a[0][0]; }", "arbfp1",
       "arrays of arrays are not supported"},
      {"int4 f(int4 p : TEXCOORD0) : COLOR { return p % 2; }", "arbfp1", "'%' on integers is not supported"},
      // Without a context the stages carry the 64 floats every GL 3 one does.
      {"float4 f(float4 p : POSITION, out float4 t : TEXCOORD16) : POSITION { t = p; return p; }", "arbvp1",
       "interpolator 'TEXCOORD16' needs more than the 64 varying floats the context carries"},
  };
  for (const auto& c : cases) {
    std::string text = std::string(c.code) + "\ntechnique t { pass p { " +
                       (cgProfileIsVertex(cgProfileFromName(c.profile)) ? "VertexProgram" : "FragmentProgram") +
                       " = compile " + c.profile + " f(); } }";
    EXPECT_EQ(context_.effectCreate(text), nullptr) << c.code;
    // The row gives a part of the message, so any position or prefix around it is free to change.
    EXPECT_NE(context_.lastListing().find(c.listing), std::string::npos)
        << c.code << "\nlisting: " << context_.lastListing();
  }
}

// Every fixture effect translates, and glslangValidator accepts each
// program as a GLSL 1.20 shader of its stage.
TEST_F(CgfxGlsl, FixturesPassGlslang) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  fs::path folder = fs::temp_directory_path() / ("tw_cgfx_glsl_" + std::to_string(getpid()));
  fs::create_directories(folder);
  struct tFixture {
    const char* name;
    bool preprocess;
    // The exact count of programs expected, so that an effect which yields fewer programs fails
    // instead of quietly checking less.
    int programs;
  };
  const tFixture fixtures[] = {
      {"wire_colour.fx", true, 4}, {"header_ops.fx", true, 2}, {"two_sided.fx", false, 4},
      {"samplers.fx", false, 2},   {"statements.fx", false, 2},
  };
  for (const auto& f : fixtures) {
    cCgEffect* effect = context_.effectCreate(f.preprocess ? cgfxPreprocessed(f.name) : cgfxFixture(f.name));
    ASSERT_NE(effect, nullptr) << f.name << "\n" << context_.lastListing();
    ASSERT_EQ(effect->programCount(), f.programs) << f.name;
    std::string files;
    for (int i = 0; i < effect->programCount(); ++i) {
      cCgProgram* program = effect->program(i);
      ASSERT_TRUE(program->isCompiled()) << f.name;
      // glslangValidator picks the shader stage from the file extension, so .vert and .frag must
      // agree with the program's kind.
      fs::path file = folder / (std::string(f.name) + "." + std::to_string(i) + (program->isVertex() ? ".vert" : ".frag"));
      // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
      // and closed before the validator reads it.
      std::ofstream(file) << program->compiledText();
      files += " '" + file.string() + "'";
    }
    std::string output;
    // One run takes all the files of an effect, and 2>&1 brings the tool's error output into the
    // failure message.
    EXPECT_EQ(shellRun("glslangValidator" + files + " 2>&1", &output), 0) << f.name << "\n" << output;
  }
  fs::remove_all(folder);
}

}  // namespace
