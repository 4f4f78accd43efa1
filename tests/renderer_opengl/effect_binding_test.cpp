// Registration of effect parameters with passes, over effects the effect
// runtime parses and compiles, registered as an effect's construction does:
// the pass's "Texture<n>" annotations, then per program state the program's
// own referenced parameters and then its referenced globals, then every
// assignment's dependent parameters.
#include "renderer_opengl/effect_binding.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/cgfx/cgfx.h"
#include "renderer_opengl/effect_preprocess.h"
#include "tests/renderer_opengl/log_capture.h"
#include "util/store/file_manager.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {

// Compiles small effects, registers their parameters pass by pass through passParameterAdd, and
// checks the parameter table, stream bindings and texture units that result. The fixture's build()
// does this for the first technique of a text and returns a tBuilt, whose passes refer to the
// shared parameter table by index. The order of registration counts, since a parameter keeps the
// unit it was first given in a pass. The later tests check the name tables and string helpers
// without an effect. PrintTo stands in the namespace of tStreamBinding, outside the anonymous one,
// where the test library can find it for failure messages.
void PrintTo(const tStreamBinding& b, std::ostream* out) {
  *out << "{" << b.attribute << ", 0x" << std::hex << b.component << std::dec << "}";
}

namespace {

using namespace Platform;

// The parameters form one table for the whole effect, and each pass lists indices into it. A pass
// record also points at the runtime's pass, so the effect has to stay alive while a tBuilt is in
// use.
struct tBuilt {
  std::vector<tEffectParameter> parameters;
  std::vector<tEffectPass> passes;
  // The pointer leads into the vector and is good while this tBuilt lives and its table does not
  // grow.
  const tEffectParameter* find(const std::string& name) const {
    for (const auto& p : parameters)
      if (name == p.name) return &p;
    return nullptr;
  }
  int indexOf(const std::string& name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
      if (name == parameters[i].name) return int(i);
    return -1;
  }
};

class EffectBinding : public ::testing::Test {
 protected:
  // The states have to be registered before an effect is created, because passes assign to them by
  // name, as in "VertexProgram = ...".
  void SetUp() override { context_.glStatesRegister(); }

  tBuilt build(const std::string& text) {
    tBuilt built;
    cCgEffect* effect = context_.effectCreate(text);
    // The fatal assertions cannot be used in a function that returns a value, so a failed parse is
    // reported here and an empty result goes back. Callers then stop on their own check of the
    // passes.
    EXPECT_NE(effect, nullptr) << context_.lastListing();
    if (!effect) return built;
    cCgTechnique* technique = effect->technique(0);
    for (int p = 0; p < technique->passCount(); ++p) {
      cCgPass* pass = technique->pass(p);
      tEffectPass& record = built.passes.emplace_back();
      record.pass = pass;
      record.name = pass->name().c_str();
      // Annotations are registered before the programs so that their unit wins over the
      // compiler's. A missing annotation, one that is no string, or one naming an unknown
      // parameter is passed over.
      for (int n = 0; n < 4; ++n) {
        const cCgAnnotation* texture = pass->annotation("Texture" + std::to_string(n));
        if (!texture || !texture->stringValue()) continue;
        if (cCgParameter* parameter = effect->parameterFind(texture->stringValue()))
          passParameterAdd(built.parameters, record, p, parameter, false, GL_TEXTURE0 + n);
      }
      for (const auto& assignment : pass->stateAssignments()) {
        if (cCgProgram* program = assignment->programValue()) {
          // Just the vertex program's inputs may become stream bindings; whatever another state's
          // program takes as input is registered as not vertex.
          const bool vertex = assignment->state()->name() == "VertexProgram";
          // Compiling comes before the parameters are walked, since it settles which of them the
          // program reads and which units its samplers get.
          EXPECT_TRUE(program->compile()) << context_.lastListing();
          for (eCgNamespace space : {eCgNamespace::program, eCgNamespace::global})
            for (cCgParameter* parameter : program->leafParameters(space))
              if (parameter->isReferenced()) passParameterAdd(built.parameters, record, p, parameter, vertex, 0);
        }
        // These may name parameters that a program above has already added. Registering one again
        // must not list it twice in the pass.
        for (int d = 0; d < assignment->dependentParameterCount(); ++d)
          passParameterAdd(built.parameters, record, p, assignment->dependentParameter(d), false, 0);
      }
    }
    // Kept for TearDown instead of being destroyed here, as the returned records still point into
    // the effect.
    effects_.push_back(effect);
    return built;
  }
  // Runs while context_ still exists; the fixture's members are destroyed later.
  void TearDown() override {
    for (cCgEffect* effect : effects_) context_.effectDestroy(effect);
  }

  cCgContext context_;
  std::vector<cCgEffect*> effects_;
};

TEST_F(EffectBinding, VertexInputsBecomeStreamBindings) {
  const tBuilt built = build(R"(
struct tInput { float4 position : POSITION; };
float4x4 WorldViewProjection : WorldViewProjection;
void vertexMain(tInput input, float3 in_Tangent : TEXCOORD6 <string Bind = "Tangent1";>, float2 in_Texture0 : TEXCOORD0, float3 in_Normal : NORMAL,
                float4 in_Colour0 : COLOR0, float4 in_Weights : BLENDWEIGHT, float4 tex2 : TEXCOORD3,
                out float4 clip : POSITION, out float4 colour : COLOR0) {
  clip = mul(input.position, WorldViewProjection) + float4(in_Tangent + in_Normal, 0);
  colour = in_Colour0 * in_Texture0.x + in_Weights + tex2;
}
float4 fragmentMain(float4 colour : COLOR0, float4 position : WPOS) : COLOR { return colour + position; }
technique Main {
  pass FrontToBack {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 fragmentMain();
  }
}
)");
  ASSERT_EQ(built.passes.size(), 1u);
  // Each pair is the attribute, taken from the semantic, and the component, taken from the name or
  // the Bind annotation. TEXCOORD6 gives 8 + 6 = 14. An "in_" in front of a name is skipped. The
  // comparison also fixes the order, which follows the program's parameters.
  const std::vector<tStreamBinding> expected = {
      {0, 0x100},   // position, named by its member name
      {14, 0x601},  // Bind = Tangent1 whatever its own name
      {8, 0x300},   // in_Texture0 : TEXCOORD0
      {2, 0x400},   // in_Normal : NORMAL
      {3, 0x200},   // in_Colour0 : COLOR0; BLENDWEIGHT is no stream
      {11, 0x302},  // tex2, by the prefix rule
  };
  EXPECT_EQ(built.passes[0].streams, expected);
  // Fragment inputs (COLOR0, WPOS) add nothing; the outputs neither.
  ASSERT_EQ(built.parameters.size(), 1u);
  EXPECT_STREQ(built.parameters[0].name, "WorldViewProjection");
  EXPECT_EQ(built.parameters[0].code, kAutomaticWorldViewProjection);
  EXPECT_EQ(built.parameters[0].code, 13);
  EXPECT_EQ(built.parameters[0].type, Util::kValueMatrix4f);
  // A parameter with an automatic code gets no bit in passMask, although the pass uses it. In
  // these tests the bits are set for parameters whose code is 0.
  EXPECT_EQ(built.parameters[0].passMask, 0u);
}

TEST_F(EffectBinding, UniformsGetOneRecordListedOncePerPass) {
  const tBuilt built = build(R"(
float4 tint : Tint;
float4x4 world : WORLD;
int4 flags;
float3 light;
float4 vertexMain(float4 p : POSITION, uniform float3 direction) : POSITION {
  return mul(p, world) + tint + float4(direction, 0) + flags;
}
float4 fragmentMain(uniform float4 extra) : COLOR { return tint * 2 + extra; }
technique Main {
  pass First {
    VertexProgram = compile arbvp1 vertexMain(light);
    FragmentProgram = compile arbfp1 fragmentMain(float4(1, 2, 3, 4));
  }
  pass Second {
    FragmentProgram = compile arbfp1 fragmentMain(tint);
  }
}
)");
  ASSERT_EQ(built.passes.size(), 2u);
  const tEffectParameter* tint = built.find("tint");
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->type, Util::kValueVector4f);
  EXPECT_STREQ(tint->semantic, "Tint");
  EXPECT_EQ(tint->code, 0);
  // Bit n stands for pass n. The first pass reads tint in both its programs; the second reaches it
  // through the compile argument for extra. Its semantic "Tint" is no automatic one, so the code
  // stays 0 and the bits are set.
  EXPECT_EQ(tint->passMask, 0b11u);
  const tEffectParameter* world = built.find("world");
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->code, kAutomaticWorld);  // semantics compare ignoring case
  EXPECT_EQ(world->passMask, 0u);
  // An entry parameter bound to an effect parameter registers that one.
  const tEffectParameter* light = built.find("light");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->type, Util::kValueVector3f);
  // The vertex program's direction is bound to light, and just the first pass compiles that
  // program.
  EXPECT_EQ(light->passMask, 0b01u);
  // int4 has no engine type; a constant compile argument is literal.
  EXPECT_EQ(built.find("flags"), nullptr);
  EXPECT_EQ(built.find("extra"), nullptr);
  EXPECT_EQ(built.parameters.size(), 3u);
  // units[i] belongs to parameters[i], so the two lists must stay equally long. The pairwise check
  // matters for tint, which both programs of the first pass register and which may appear there
  // once.
  for (const tEffectPass& pass : built.passes) {
    EXPECT_EQ(pass.parameters.size(), pass.units.size());
    for (size_t i = 0; i < pass.parameters.size(); ++i)
      for (size_t j = i + 1; j < pass.parameters.size(); ++j) EXPECT_NE(pass.parameters[i], pass.parameters[j]);
  }
  EXPECT_EQ(built.passes[1].parameters, std::vector<int>{built.indexOf("tint")});
}

TEST_F(EffectBinding, SamplersTakeTheirUnitFromThePassOrTheCompiler) {
  const tBuilt built = build(R"(
sampler2D Base;
sampler2D Detail;
samplerCUBE Environment;
texture Picture;
float4 fragmentMain(float2 uv : TEXCOORD0) : COLOR {
  return tex2D(Base, uv) + tex2D(Detail, uv) + texCUBE(Environment, uv.xyy);
}
technique Main {
  pass Annotated < string Texture2 = "Detail"; string Texture0 = "Picture"; > {
    FragmentProgram = compile arbfp1 fragmentMain();
  }
}
)");
  ASSERT_EQ(built.passes.size(), 1u);
  const tEffectPass& pass = built.passes[0];
  // Goes from the name to its place in the table, then to its place in the pass, where the unit is
  // kept. An unknown name has index -1, which matches no entry, so the answer is -1 as well.
  auto unitOf = [&](const char* name) {
    const int index = built.indexOf(name);
    for (size_t i = 0; i < pass.parameters.size(); ++i)
      if (pass.parameters[i] == index) return pass.units[i];
    return -1;
  };
  // Registered first by the annotation: its unit stays.
  EXPECT_EQ(unitOf("Detail"), GL_TEXTURE0 + 2);
  EXPECT_EQ(unitOf("Picture"), GL_TEXTURE0 + 0);
  // The compiler numbers the samplers the program reads.
  EXPECT_EQ(unitOf("Base"), GL_TEXTURE0 + 0);
  // The program reads Base, Detail and Environment, which the compiler numbers 0, 1 and 2.
  // Detail's 1 goes unused because the annotation had already given it unit 2.
  EXPECT_EQ(unitOf("Environment"), GL_TEXTURE0 + 2);
  for (const char* name : {"Base", "Detail", "Environment", "Picture"}) {
    ASSERT_NE(built.find(name), nullptr) << name;
    EXPECT_EQ(built.find(name)->type, Util::kValueRef) << name;
    // Picture has its bit too, although the program does not read it: the annotation alone
    // registers it with the pass.
    EXPECT_EQ(built.find(name)->passMask, 1u) << name;
  }
}

TEST_F(EffectBinding, BindThatIsNoStringIsLoggedAndIgnored) {
  ::Tarnwick::Test::cLogCapture capture;
  const tBuilt built = build(R"(
float4 vertexMain(float4 in_Position : POSITION, float3 in_Normal : NORMAL <int Bind = 3;>) : POSITION {
  return in_Position + float4(in_Normal, 0);
}
technique Main { pass P { VertexProgram = compile arbvp1 vertexMain(); } }
)");
  ASSERT_EQ(built.passes.size(), 1u);
  // With the annotation ignored, in_Normal falls back on its own name for the component, 0x400,
  // and on NORMAL for attribute 2.
  EXPECT_EQ(built.passes[0].streams, (std::vector<tStreamBinding>{{0, 0x100}, {2, 0x400}}));
  // The whole log is compared, so the message must come exactly once and nothing else may be
  // logged during the build.
  EXPECT_EQ(capture.text(), "Expecting 'string' for annotation Bind\n");
}

// Paths are relative to TW_SOURCE_DIR, or to the working directory if that is not set. A file that
// cannot be opened fails the test and gives an empty text.
std::string sourceText(const std::string& name) {
  const char* root = std::getenv("TW_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Preprocessed text, with its line directives and an include from a search
// path, is what the effect runtime compiles.
TEST_F(EffectBinding, PreprocessedEffectsBuild) {
  const char* root = std::getenv("TW_SOURCE_DIR");
  const std::string fixtures = std::string(root ? root : ".") + "/tests/fixtures/cgfx";
  // The file manager is shared by the whole process, so the path is added for the two preparations
  // that may need it and taken away directly afterwards, before a check can end the test early.
  Util::cFileManager::instance()->pathAdd(fixtures.c_str());
  const std::string headerOps = effectTextPrepare(sourceText("tests/fixtures/cgfx/header_ops.fx"), "header_ops", {}, 0);
  const std::string standard = effectTextPrepare(sourceText("support/Standard.fx"), "Standard", {"OPAQUE"}, 2);
  Util::cFileManager::instance()->pathRemove(fixtures.c_str());
  // Makes sure that the text really carries line directives; without them the build below would
  // prove nothing about how the runtime takes them.
  ASSERT_NE(headerOps.find("#line"), std::string::npos);
  EXPECT_FALSE(build(headerOps).passes.empty());

  const tBuilt built = build(standard);
  ASSERT_EQ(built.passes.size(), 1u);
  // Its members name the components they stream from.
  EXPECT_EQ(built.passes[0].streams, (std::vector<tStreamBinding>{{0, 0x100}, {3, 0x200}, {8, 0x300}}));
  // Stops here on a wrong count, because the lines below use the result of find() without checking
  // it for null.
  ASSERT_EQ(built.parameters.size(), 2u);
  EXPECT_EQ(built.find("worldViewProjection")->code, kAutomaticWorldViewProjection);
  EXPECT_EQ(built.find("diffuseMap")->type, Util::kValueRef);
  EXPECT_EQ(built.find("diffuseMap")->passMask, 1u);
}

TEST(EffectBindingTables, TypesAndSemantics) {
  // A type without an engine counterpart gives 0, and such a parameter is left out of the table,
  // as int4 flags is in the test above. Array types count as having none even when their element
  // has one.
  const std::pair<const char*, int> types[] = {
      {"bool", Util::kValueBool},        {"int", Util::kValueInt},         {"string", Util::kValueString},
      {"float", Util::kValueFloat},      {"float2", Util::kValueVector2f}, {"float3", Util::kValueVector3f},
      {"float4", Util::kValueVector4f},  {"float4x4", Util::kValueMatrix4f}, {"float2x3", Util::kValueMatrix32f},
      {"texture", Util::kValueRef},      {"sampler1D", Util::kValueRef},   {"samplerRECT", Util::kValueRef},
      {"int4", 0},                       {"half4", 0},                     {"float3x3", 0},
      {"float4[3]", 0},                  {"sampler", 0},
  };
  for (const auto& [name, type] : types) EXPECT_EQ(cgValueType(name), type) << name;

  // The attributes run from 0 to 15, and 16 means that the semantic names none. TEXCOORDn is 8 +
  // n, so TEXCOORD8 would already be 16. Names are compared ignoring case, and COLOR without a
  // number equals COLOR0.
  const std::pair<const char*, int> attributes[] = {
      {"POSITION", 0},   {"normal", 2},     {"Weights", 1},     {"COLOR", 3},     {"COLOR0", 3},
      {"COLOR1", 4},     {"Colour", 3},     {"SecondaryColour", 4}, {"FOG", 5},   {"TEXCOORD0", 8},
      {"texcoord7", 15}, {"ATTRIBUTE15", 15}, {"Attribute9", 9}, {"BLENDWEIGHT", 16}, {"WPOS", 16},
      {"TEXCOORD8", 16}, {"", 16},
  };
  for (const auto& [name, attribute] : attributes) EXPECT_EQ(attributeSemantic(name), attribute) << name;

  // A code of 0 means no automatic parameter. ClipPlanen is 37 + n up to 42; ClipPlane6 has to be
  // refused, as the next number, 43, belongs to ClipPlanes.
  const std::pair<const char*, int> codes[] = {
      {"None", 0},           {"world", 1},         {"WORLDVIEWPROJECTION", 13}, {"WorldViewProjectionIT", 15},
      {"Background", 19},    {"Time", 26},         {"Texture", 30},             {"CylFogColour", 36},
      {"ClipPlane0", 37},    {"ClipPlane5", 42},   {"ClipPlanes", 43},          {"NumClipPlanes", 44},
      {"", 0},               {"Tint", 0},          {"ClipPlane6", 0},
  };
  for (const auto& [name, code] : codes) EXPECT_EQ(parameterSemantic(name), code) << name;
}

TEST(EffectBindingTables, VertexComponentNames) {
  // A name may be cut short to a prefix of a kind, and the lowest matching kind wins: "B" fits
  // both BiNormal and Bones and gives 5, while "Bo" leaves just Bones, 8. An empty prefix fits the
  // first kind, so "7" is 0x107. Letters beyond the kind's name, as in "Positions", or after the
  // digits, as in "Pos2x", give 0, and so does an index above 255.
  const std::pair<const char*, int> cases[] = {
      {"Texture3", 0x303}, {"tex2", 0x302},  {"B", 0x500},        {"Bo", 0x800},       {"", 0x100},
      {"7", 0x107},        {"Positions", 0}, {"Color", 0},        {"Colour1", 0x201},  {"POSITION", 0x100},
      {"Tangent1", 0x601}, {"w", 0x700},     {"Other255", 0x9ff}, {"Texture256", 0},   {"Texture300", 0},
      {"Texture007", 0x307}, {"Pos2x", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(vertexComponentFromName(name), code) << name;
  EXPECT_EQ(vertexComponentFromName(nullptr), 0);
}

TEST(EffectBindingTables, TrimAndSplit) {
  EXPECT_EQ(stringTrim("  \t World \r\n"), "World");
  EXPECT_EQ(stringTrim(" \t\n "), "");
  EXPECT_EQ(stringTrim("a b"), "a b");
  // The count is the number of commas plus one, so an empty text gives one empty piece and a
  // trailing comma gives an empty last piece. Pieces are trimmed.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {""}},
      {",a", {"", "a"}},
      {" x , y ", {"x", "y"}},
      {"World,,Unknown,", {"World", "", "Unknown", ""}},
      {"one", {"one"}},
  };
  for (const auto& [text, expected] : cases) {
    // The leftover entry shows that stringSplit clears the caller's vector before it fills it.
    std::vector<std::string> pieces = {"left over"};
    EXPECT_EQ(stringSplit(text, pieces), int(expected.size())) << text;
    EXPECT_EQ(pieces, expected) << text;
  }
}

}  // namespace
}  // namespace Tarnwick::Renderer_OpenGL
