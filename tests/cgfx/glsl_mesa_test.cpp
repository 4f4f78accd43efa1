// Translated programs on Mesa's llvmpipe: every fixture pass links, and
// expressions evaluated by a fragment shader into a float target match
// Python computing Cg's definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "platform/gl/gl_entry_points.h"
#include "platform/window/window_headless.h"
#include "tests/cgfx/cgfx_fixtures.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/shell.h"

using namespace Tarnwick::Platform;
using Tarnwick::Test::cgfxFixture;
using Tarnwick::Test::cgfxPreprocessed;

namespace {

// Gives each test a fresh headless window, a current GL context and a Cg context of its own, so
// nothing carries over between tests. A test hands Cg source to effectCreate, takes a vertex and a
// fragment program from the resulting effect and passes them to link(), which compiles both texts
// through shader(). Where the output matters, the test then draws a quad over a 1x1 viewport and
// reads that pixel back. GL calls belong between SetUp and TearDown, and uniforms can be set only
// after glUseProgram has made the program current.
class CgfxMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = Tarnwick::Test::windowContext(window_.drawable());
    // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
    // TearDown checks the context for null.
    ASSERT_NE(context_, nullptr);
    cg_.glStatesRegister();
    cg_.stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean));
  }
  void TearDown() override {
    // The context is released from the thread before it is deleted. cg_ and window_ are members,
    // so they are destroyed only after this, when the context is already gone.
    contextMakeCurrent(nullptr, nullptr);
    if (context_) contextDelete(context_);
  }

  // Returns the shader's name even when compiling fails. The failure is recorded along with the
  // log and the whole source, and link() then goes on to report the link error as well.
  GLuint shader(GLenum stage, const std::string& text) {
    GLuint s = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[4096] = {};
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      ADD_FAILURE() << log << "\n" << text;
    }
    return s;
  }

  // Links the pass's two programs; 0 on failure (with the driver's log).
  GLuint link(cCgProgram* vertex, cCgProgram* fragment) {
    GLuint program = glCreateProgram();
    GLuint vs = shader(GL_VERTEX_SHADER, vertex->compiledText());
    GLuint fs = shader(GL_FRAGMENT_SHADER, fragment->compiledText());
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it. GL keeps it until the program goes, so
    // glDeleteProgram is the only cleanup a caller has to do.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[4096] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      ADD_FAILURE() << log;
      glDeleteProgram(program);
      return 0;
    }
    return program;
  }

  cWindowHeadless window_{8, 8};
  tGLContext context_ = nullptr;
  cCgContext cg_;
};

TEST_F(CgfxMesa, FixturePassesLink) {
  struct tFixture {
    const char* name;
    bool preprocess;
  };
  const tFixture fixtures[] = {{"wire_colour.fx", true},
                               {"header_ops.fx", true},
                               {"two_sided.fx", false},
                               {"samplers.fx", false},
                               {"statements.fx", false}};
  for (const auto& f : fixtures) {
    cCgEffect* effect = cg_.effectCreate(f.preprocess ? cgfxPreprocessed(f.name) : cgfxFixture(f.name));
    ASSERT_NE(effect, nullptr) << f.name << "\n" << cg_.lastListing();
    for (int t = 0; t < effect->techniqueCount(); ++t)
      for (int p = 0; p < effect->technique(t)->passCount(); ++p) {
        // Reset for each pass, so a pass that lacks one of the two programs fails the assertion
        // below instead of borrowing the previous pass's.
        cCgProgram* vertex = nullptr;
        cCgProgram* fragment = nullptr;
        for (const auto& a : effect->technique(t)->pass(p)->stateAssignments())
          if (cCgProgram* program = a->programValue()) (program->isVertex() ? vertex : fragment) = program;
        ASSERT_TRUE(vertex && fragment) << f.name;
        GLuint program = link(vertex, fragment);
        ASSERT_NE(program, 0u) << f.name << " pass " << p;
        // Each sampler the fragment program reads has a uniform on its unit.
        glUseProgram(program);
        for (cCgParameter* parameter : fragment->leafParameters(eCgNamespace::global)) {
          // Unreferenced samplers are skipped because the GLSL linker may drop a uniform that is
          // not read, and its location would then be -1.
          if (!parameter->type().isSampler() || !parameter->isReferenced()) continue;
          GLint location = glGetUniformLocation(program, parameter->shaderName().c_str());
          EXPECT_GE(location, 0) << f.name << " " << parameter->name();
          EXPECT_GE(parameter->textureUnit(), 0);
          // A sampler takes its unit through the integer call. GL silently ignores location -1, so
          // a missing uniform is caught by the expectation above and not by glGetError.
          glUniform1i(location, parameter->textureUnit());
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << f.name;
        glUseProgram(0);
        glDeleteProgram(program);
      }
  }
}

// The rasteriser picks the front or back colour by the winding; without a
// back colour both faces show the front one.
TEST_F(CgfxMesa, TwoSidedColours) {
  // The first pass writes red to the front and blue to the back; the second writes only a green
  // front. Both share one fragment program that reads COLOR0 and does not know which face it is
  // on.
  cCgEffect* effect = cg_.effectCreate(
      "void both(float4 p : POSITION, out float4 o : POSITION, out float4 f : COL0, out float4 b : BCOL0) {"
      " o = p; f = float4(1, 0, 0, 1); b = float4(0, 0, 1, 1); }\n"
      "void front(float4 p : POSITION, out float4 o : POSITION, out float3 f : COLOR0) { o = p; f = float3(0, 1, 0); }\n"
      "float4 colour(float4 c : COLOR0) : COLOR { return c; }\n"
      "technique t { pass { VertexProgram = compile arbvp1 both(); FragmentProgram = compile arbfp1 colour(); }"
      " pass { VertexProgram = compile arbvp1 front(); FragmentProgram = compile arbfp1 colour(); } }");
  ASSERT_NE(effect, nullptr) << cg_.lastListing();
  glViewport(0, 0, 1, 1);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  // Indexed by pass, then by face (0 front, 1 back), then by channel. Alpha is not compared.
  const uint8_t expected[2][2][3] = {{{255, 0, 0}, {0, 0, 255}}, {{0, 255, 0}, {0, 255, 0}}};
  for (int pass = 0; pass < 2; ++pass) {
    // Programs are numbered across passes, vertex before fragment, so pass 0 uses 0 and 1 and pass
    // 1 uses 2 and 3.
    GLuint program = link(effect->program(pass * 2), effect->program(pass * 2 + 1));
    ASSERT_NE(program, 0u);
    glUseProgram(program);
    for (int back = 0; back < 2; ++back) {
      // Grey matches none of the expected colours, so a quad that failed to draw cannot pass.
      glClearColor(0.5f, 0.5f, 0.5f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glBegin(GL_QUADS);
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      // Taking the corners as 3, 2, 1, 0 turns the counter-clockwise quad clockwise, which is
      // back-facing under GL's default winding.
      for (int i = 0; i < 4; ++i) glVertex2fv(corners[back ? 3 - i : i]);
      glEnd();
      uint8_t pixel[4] = {};
      glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(pixel[c], expected[pass][back][c]) << "pass " << pass << " back " << back;
    }
    glUseProgram(0);
    glDeleteProgram(program);
  }
  glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
}

// Interpolators past gl_TexCoord's eight are carried as far as the context
// says it can, and the next one is refused with a line that says so.
TEST_F(CgfxMesa, InterpolatorsPastTheEighthGoAsFarAsTheContextCarries) {
  GLint floats = 0;
  glGetIntegerv(GL_MAX_VARYING_FLOATS, &floats);
  // The limit counts floats and an interpolator takes four, numbered from zero: 128 floats would
  // give 32 interpolators, the last being TEXCOORD31.
  const int last = floats / 4 - 1;
  // The shader below uses TEXCOORD8 and TEXCOORD<last> together, so the two have to be different
  // semantics.
  ASSERT_GT(last, 8);
  // The bound is strict so that last + 1 is at most 99 and still reads as a semantic; its refusal
  // then comes from the varying limit.
  ASSERT_LT(last, 99);  // semantics are read up to TEXCOORD99
  // Red travels through TEXCOORD8 and blue through TEXCOORD<n>. The fragment program adds them, so
  // magenta appears only if both arrive; losing one loses its channel.
  auto text = [](int n) {
    const std::string high = "TEXCOORD" + std::to_string(n);
    return "void v(float4 p : POSITION, out float4 o : POSITION, out float4 a : TEXCOORD8, out float4 b : " + high +
           ") { o = p; a = float4(1, 0, 0, 1); b = float4(0, 0, 1, 0); }\n"
           "float4 f(float4 a : TEXCOORD8, float4 b : " + high + ") : COLOR { return a + b; }\n"
           "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }";
  };
  cCgEffect* effect = cg_.effectCreate(text(last));
  ASSERT_NE(effect, nullptr) << cg_.lastListing();
  GLuint program = link(effect->program(0), effect->program(1));
  ASSERT_NE(program, 0u);
  glViewport(0, 0, 1, 1);
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(program);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  const int corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) glVertex2i(c[0], c[1]);
  glEnd();
  uint8_t pixel[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(std::vector<int>(pixel, pixel + 3), (std::vector<int>{255, 0, 255}));
  glUseProgram(0);
  glDeleteProgram(program);

  // One interpolator further has to fail while the effect is created, before any GLSL reaches the
  // driver.
  EXPECT_EQ(cg_.effectCreate(text(last + 1)), nullptr);
  EXPECT_NE(cg_.lastListing().find("interpolator 'TEXCOORD" + std::to_string(last + 1) + "' needs more than the " +
                                   std::to_string(floats) + " varying floats the context carries"),
            std::string::npos)
      << cg_.lastListing();
}

// Cg's results, from Python.
std::map<std::string, std::vector<double>> reference() {
  // Each line of the script's output is a case name followed by its numbers, separated by blanks.
  // A name without numbers gets no entry, and a repeated name appends to the same vector, which
  // the caller's check for four values rejects.
  std::map<std::string, std::vector<double>> out;
  const char* dir = std::getenv("TW_SOURCE_DIR");
  std::string command = "python3 '" + std::string(dir ? dir : ".") + "/tests/cgfx/cg_reference.py'";
  std::string text;
  // If the script prints nothing the map stays empty, and the caller's comparison of sizes fails.
  Tarnwick::Test::shellRun(command, &text);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    // Keeps the decimal point a dot whatever global locale is set.
    in.imbue(std::locale::classic());
    std::string name;
    in >> name;
    double x;
    while (in >> x) out[name].push_back(x);
  }
  return out;
}

TEST_F(CgfxMesa, ExpressionsMatchCgDefinitions) {
  // Names are the keys into the script's results, so a case added here needs a line of the same
  // name there. Several inputs sit where definitions differ: fmod(-5.5, 2) is -1.5 in Cg, keeping
  // the dividend's sign, while GLSL's mod gives 0.5.
  const std::pair<const char*, const char*> cases[] = {
      {"mul_matrix_vector", "mul(M, v)"},
      {"mul_vector_matrix", "mul(v, M)"},
      {"row", "M[1]"},
      {"lerp", "lerp(v, float4(4, 3, 2, 1), 0.25)"},
      {"smoothstep", "smoothstep(0.2, 0.8, float4(0.1, 0.3, 0.5, 0.9))"},
      {"step", "step(float4(0.5, 0.5, 2, -1), float4(0.4, 0.6, 2, -2))"},
      {"saturate", "saturate(float4(-0.5, 0.25, 1.5, 1))"},
      {"atan2", "atan2(float4(1, 1, -1, -1), float4(1, -1, 1, -1))"},
      {"fmod", "fmod(float4(-5.5, 5.5, -5.5, 7), float4(2, -2, -2, 2.5))"},
      {"reflect", "float4(reflect(float3(1, -1, 0.5), normalize(float3(0, 1, 0.25))), 0)"},
      {"promotion", "v * 2 + 1"},
      {"truncation", "float4(v * float3(1, 2, 3), 7)"},
  };
  std::map<std::string, std::vector<double>> expected = reference();
  ASSERT_EQ(expected.size(), std::size(cases));

  // A 1x1 float target.
  GLuint texture = 0, framebuffer = 0;
  // Float storage keeps negative results and results above 1, which a fixed-point colour buffer
  // would clamp.
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
  glGenFramebuffersEXT(1, &framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
  glViewport(0, 0, 1, 1);
  glDisable(GL_SCISSOR_TEST);

  // The matrix by rows, as the engine's values reach the runtime.
  float rows[16];
  // Gives 1.5, 2, 3, 4 in the first row and 5, 6.5, 7, 8 in the second. The matrix is not
  // symmetric, so a transposed one shows: M[1] would come back as 2, 6.5, 10, 14.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = float(r * 4 + c + 1) + (r == c ? 0.5f : 0.0f);
  const float v[4] = {0.5f, -1.25f, 2.0f, 3.0f};

  for (const auto& [name, expression] : cases) {
    std::string text = std::string("float4x4 M; float4 v;\n") +
                       "float4 vertexMain(float4 p : POSITION) : POSITION { return p; }\n"
                       "float4 fragmentMain() : COLOR { return " + expression + "; }\n"
                       "technique t { pass p { VertexProgram = compile arbvp1 vertexMain();"
                       " FragmentProgram = compile arbfp1 fragmentMain(); } }\n";
    cCgEffect* effect = cg_.effectCreate(text);
    ASSERT_NE(effect, nullptr) << name << "\n" << cg_.lastListing();
    GLuint program = link(effect->program(0), effect->program(1));
    ASSERT_NE(program, 0u) << name;
    glUseProgram(program);
    cCgProgram* fragment = effect->program(1);
    // Most cases read only one of M and v or neither, hence the checks. With GL_FALSE, GL takes
    // each group of four floats as a column, so Cg's row r lands in GLSL's column r and the
    // translated text has to allow for that.
    if (cCgParameter* m = fragment->parameterFind("M"); m && m->isReferenced())
      glUniformMatrix4fv(glGetUniformLocation(program, m->shaderName().c_str()), 1, GL_FALSE, rows);
    if (cCgParameter* p = fragment->parameterFind("v"); p && p->isReferenced())
      glUniform4fv(glGetUniformLocation(program, p->shaderName().c_str()), 1, v);
    // No case yields anything near -99, so a pixel the quad missed cannot pass for a result.
    glClearColor(-99, -99, -99, -99);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    float pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    // Indexing inserts an empty vector for an unknown name, so a misnamed case fails the size
    // check below even when the totals agree.
    const std::vector<double>& want = expected[name];
    ASSERT_EQ(want.size(), 4u) << name;
    // The tolerance is absolute up to magnitude 1 and relative beyond it: the last component of
    // mul(M, v) is 6.5 - 17.5 + 30 + 49.5 = 68.5, which allows about 0.0007.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(pixel[i], want[size_t(i)], 1e-5 * std::max(1.0, std::fabs(want[size_t(i)])))
          << name << " component " << i << "\n" << fragment->compiledText();
    glUseProgram(0);
    glDeleteProgram(program);
    // Comes last because the failure messages above still read the fragment program obtained from
    // this effect.
    cg_.effectDestroy(effect);
  }
  // GL holds an error until it is read, so this one check covers the setup and every case in the
  // loop.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

}  // namespace
