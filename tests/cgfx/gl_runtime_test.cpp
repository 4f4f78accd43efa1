// The effect runtime's GL side on Mesa's llvmpipe, drawing into a pixel
// buffer: pass states set and reset (read back with glGet), values reaching
// programs (pixels, with GLM's projection as the truth), technique
// validation, samplers and the program calls by profile.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "platform/window/window_headless.h"

using namespace Tarnwick::Platform;
using namespace Tarnwick::Platform::GL;

namespace {

constexpr int kSize = 64;

struct tPixel {
  int r, g, b, a;
};

// Gives each test its own pixel buffer, GL context and effect context, so neither GL state nor
// effects pass from one test to another. The parts depend on each other in order: the buffer
// supplies the device context, the GL context is made on that, and cCgContext works on whichever
// GL context is current.
class CgfxGL : public ::testing::Test {
 protected:
  void SetUp() override {
    void* dc = const_cast<tWindowDrawable*>(window_.drawable());
    // Pairs of attribute and value, closed by kGLEnd. Alpha bits are asked for because several
    // tests read alpha back.
    const int attributes[] = {kGLDrawToPbuffer, 1, kGLColourBits, 24, kGLAlphaBits, 8, kGLDepthBits, 24, kGLEnd};
    int format = 0;
    unsigned count = 0;
    // A failed ASSERT here skips the test body but TearDown still runs. That is why the handles
    // start out null and are checked before they are freed.
    ASSERT_TRUE(pixelFormatChooseStrict(dc, attributes, nullptr, 1, &format, &count));
    ASSERT_EQ(count, 1u);
    pbuffer_ = pbufferCreate(dc, format, kSize, kSize, nullptr);
    ASSERT_NE(pbuffer_, nullptr);
    dc_ = pbufferDeviceContext(pbuffer_);
    context_ = contextCreate(dc_);
    ASSERT_TRUE(contextMakeCurrent(dc_, context_));
    glViewport(0, 0, kSize, kSize);
    // Reading and drawing use the same buffer, so pixel() sees a quad without a buffer swap.
    glReadBuffer(GL_FRONT);
    glDrawBuffer(GL_FRONT);
    cg_ = std::make_unique<cCgContext>();
    // This must come before any effect is made, since the states named in a pass are looked up
    // while its text is read.
    cg_->gl().statesRegister();
    cg_->autoCompileSet(eCgCompileMode::lazy);
  }
  void TearDown() override {
    cg_.reset();  // deletes its GL programs while the context is current
    // The context is released before it is deleted, and the buffer goes last because the context
    // was made on its device context.
    contextMakeCurrent(nullptr, nullptr);
    if (context_) contextDelete(context_);
    if (pbuffer_) pbufferDestroy(pbuffer_);
  }

  cCgEffect* effect(const std::string& text) {
    cCgEffect* e = cg_->effectCreate(text);
    EXPECT_NE(e, nullptr) << cg_->lastListing();
    return e;
  }

  void clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    // glClear obeys the colour and depth masks, so a mask left behind by a pass would also spoil
    // the clear for the next draw.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A quad over the whole buffer, counter-clockwise (front) or clockwise.
  void quad(bool clockwise = false, float z = 0) {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    // Walking the corners as 3 - i reverses the winding. With GL's default of counter-clockwise
    // fronts, quad(true) therefore shows its back. The corners are already clip coordinates, and
    // the programs that pass them through cover all 64 by 64 pixels.
    for (int i = 0; i < 4; ++i) glVertex3f(corners[clockwise ? 3 - i : i][0], corners[clockwise ? 3 - i : i][1], z);
    glEnd();
  }
  tPixel pixel(int x, int y) {
    // The zeros make a failed read show up as transparent black and not as stray memory.
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  cWindowHeadless window_{8, 8};
  tGLPbuffer pbuffer_ = nullptr;
  void* dc_ = nullptr;
  tGLContext context_ = nullptr;
  std::unique_ptr<cCgContext> cg_;
};

// One step of tolerance covers rounding to bytes: 0.5 * 255 is 127.5, which may be stored as 127
// or 128.
void expectNear(tPixel got, tPixel want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1) << what;
  EXPECT_NEAR(got.g, want.g, 1) << what;
  EXPECT_NEAR(got.b, want.b, 1) << what;
  EXPECT_NEAR(got.a, want.a, 1) << what;
}

// Holds functions but no technique. Each test adds its own technique text after it, and the shared
// parameter is always found as "colour".
const char* const kColourEffect =
    "float4 colour = {1, 1, 1, 1};\n"
    "float4 vs(float4 p : POSITION) : POSITION { return p; }\n"
    "float4 fs() : COLOR { return colour; }\n";

// The blend equation on a blue background; a value set while the pass is
// in use shows on the next draw.
TEST_F(CgfxGL, BlendedColourFromAParameter) {
  cCgEffect* e = effect(std::string(kColourEffect) +
                        "technique t { pass p { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs();"
                        " BlendEnable = true; BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha); } }");
  ASSERT_NE(e, nullptr);
  cCgGL& gl = cg_->gl();
  cCgParameter* colour = e->parameterFind("colour");
  cCgPass* pass = e->technique(0)->pass(0);
  gl.parameterSet(colour, 1.0f, 0.5f, 0.0f, 0.25f);
  clear(0, 0, 1, 1);
  ASSERT_TRUE(gl.passSet(pass)) << cg_->lastListing();
  // Red is 0.25 * 255 = 64, green 0.5 * 0.25 * 255 = 32 and blue 0.75 * 255 = 191. Alpha is
  // blended as well: 0.25 * 0.25 + 0.75 = 0.8125, which gives 207.
  quad();
  // src * 0.25 + dst * 0.75
  expectNear(pixel(5, 5), {64, 32, 191, 207}, "first draw");
  gl.parameterSet(colour, 0.0f, 1.0f, 0.0f, 0.5f);
  clear(1, 0, 0, 1);
  // There is no second passSet, so the new colour has to reach the GL program already in use.
  // Green and the red background each give 0.5 * 255 = 128, and alpha is 0.5 * 0.5 + 0.5 = 0.75,
  // or 191.
  quad();
  expectNear(pixel(5, 5), {128, 128, 0, 191}, "value set while in use");
  gl.passReset(pass);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Two passes have GL programs of their own: a value set while one is in
// use reaches the other when it is put to use.
TEST_F(CgfxGL, ValuesReachEveryProgramThatReadsThem) {
  cCgEffect* e = effect(std::string(kColourEffect) +
                        "technique t {"
                        " pass a { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs(); }"
                        " pass b { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs(); } }");
  ASSERT_NE(e, nullptr);
  cCgGL& gl = cg_->gl();
  cCgParameter* colour = e->parameterFind("colour");
  cCgPass* passes[2] = {e->technique(0)->pass(0), e->technique(0)->pass(1)};
  const tPixel red{255, 0, 0, 255}, green{0, 255, 0, 255};
  GLint names[2] = {};
  // Rounds 0 and 2 use pass a and set the colour, and rounds 1 and 3 use pass b and set nothing.
  // Round 1 must draw red and round 3 green from values given while the other pass was in use.
  for (int round = 0; round < 4; ++round) {
    cCgPass* pass = passes[round % 2];
    ASSERT_TRUE(gl.passSet(pass));
    glGetIntegerv(GL_CURRENT_PROGRAM, &names[round % 2]);
    if (round == 0) gl.parameterSet(colour, 1.0f, 0.0f, 0.0f, 1.0f);
    if (round == 2) gl.parameterSet(colour, 0.0f, 1.0f, 0.0f, 1.0f);
    clear(0, 0, 0, 0);
    quad();
    expectNear(pixel(1, 1), round < 2 ? red : green, pass->name().c_str());
    gl.passReset(pass);
  }
  // GL keeps uniform values in each program object. Different names prove that the value was
  // really carried over, and not that both passes happened to share one program.
  EXPECT_NE(names[0], names[1]);
}

// Every render state a pass can assign, set away from GL's default and
// back: pass reset leaves what glGet reads equal to the default.
TEST_F(CgfxGL, PassResetRestoresEveryStateToItsDefault) {
  cCgEffect* e = effect(std::string(kColourEffect) +
                        "technique t { pass p { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs();"
                        " DepthTestEnable = true; DepthFunc = GEqual; DepthMask = false;"
                        " CullFaceEnable = true; CullFace = Front; FrontFace = CW;"
                        " BlendEnable = true; BlendFunc = int2(DestColor, OneMinusSrcAlpha);"
                        " AlphaTestEnable = true; AlphaFunc = float2(Greater, 0.5);"
                        " ColorMask = bool4(true, false, true, false);"
                        " ClipPlaneEnable[0] = true; ClipPlaneEnable[5] = true; } }");
  ASSERT_NE(e, nullptr);
  // One value to read from GL, with what it should be while the pass is set and after its reset.
  struct tCheck {
    const char* name;
    GLenum query;   // glIsEnabled for caps, else glGetIntegerv / glGetFloatv
    bool cap;
    int index;      // of the value read
    double set, reset;
  };
  // Rows where both values are the same guard the neighbours of a changed state: red stays
  // writable while green is masked, and clip plane 3 stays off while 0 and 5 are on.
  const tCheck checks[] = {
      {"depth test", GL_DEPTH_TEST, true, 0, 1, 0},
      {"depth func", GL_DEPTH_FUNC, false, 0, GL_GEQUAL, GL_LESS},
      {"depth mask", GL_DEPTH_WRITEMASK, false, 0, 0, 1},
      {"culling", GL_CULL_FACE, true, 0, 1, 0},
      {"cull face", GL_CULL_FACE_MODE, false, 0, GL_FRONT, GL_BACK},
      {"front face", GL_FRONT_FACE, false, 0, GL_CW, GL_CCW},
      {"blending", GL_BLEND, true, 0, 1, 0},
      {"blend source", GL_BLEND_SRC, false, 0, GL_DST_COLOR, GL_ONE},
      {"blend destination", GL_BLEND_DST, false, 0, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO},
      {"alpha test", GL_ALPHA_TEST, true, 0, 1, 0},
      {"alpha func", GL_ALPHA_TEST_FUNC, false, 0, GL_GREATER, GL_ALWAYS},
      {"alpha reference", GL_ALPHA_TEST_REF, false, 0, 0.5, 0},
      {"colour mask green", GL_COLOR_WRITEMASK, false, 1, 0, 1},
      {"colour mask alpha", GL_COLOR_WRITEMASK, false, 3, 0, 1},
      {"colour mask red", GL_COLOR_WRITEMASK, false, 0, 1, 1},
      {"clip plane 0", GL_CLIP_PLANE0, true, 0, 1, 0},
      {"clip plane 5", GL_CLIP_PLANE5, true, 0, 1, 0},
      {"clip plane 3", GL_CLIP_PLANE3, true, 0, 0, 0},
  };
  auto read = [](const tCheck& c) -> double {
    if (c.cap) return glIsEnabled(c.query);
    // glGetFloatv converts booleans and enumerants to float, and these enumerants are small enough
    // to be held exactly. Four entries are needed because the colour mask returns four values.
    GLfloat v[4] = {};
    glGetFloatv(c.query, v);
    return v[c.index];
  };
  cCgPass* pass = e->technique(0)->pass(0);
  ASSERT_TRUE(cg_->gl().passSet(pass)) << cg_->lastListing();
  for (const auto& c : checks) EXPECT_DOUBLE_EQ(read(c), c.set) << "set: " << c.name;
  cg_->gl().passReset(pass);
  for (const auto& c : checks) EXPECT_DOUBLE_EQ(read(c), c.reset) << "reset: " << c.name;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The renderer's two-side state: its callbacks toggle the GL enable, which
// picks the back colour of a GLSL program for faces seen from behind.
TEST_F(CgfxGL, TwoSideStatePicksTheBackColour) {
  // The state has to exist before the effect is created, or its name in the pass would be an
  // unknown state.
  cCgState* state = cg_->stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean));
  ASSERT_NE(state, nullptr);
  // The callbacks are given in the order set, reset, validate. The last one lets a technique that
  // uses this state fail validation where GL lacks the extension.
  state->callbacksSet(
      [](cCgStateAssignment& a) {
        // The size is checked before the first value is read, so an assignment with no single bool
        // is refused and not indexed.
        if (a.boolValues().size() != 1) return false;
        a.boolValues()[0] ? glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB) : glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
        return true;
      },
      [](cCgStateAssignment&) {
        glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
        return true;
      },
      [](cCgStateAssignment&) { return glExtensionQueries.gl_ARB_vertex_program() != 0; });
  // The vertex program writes red as the front colour and blue as the back colour, so the pixel
  // tells which of the two GL picked.
  cCgEffect* e = effect(
      "void vs(float4 p : POSITION, out float4 o : POSITION, out float4 f : COLOR0, out float4 b : BCOL0)"
      " { o = p; f = float4(1, 0, 0, 1); b = float4(0, 0, 1, 1); }\n"
      "float4 fs(float4 c : COLOR0) : COLOR { return c; }\n"
      "technique t {"
      " pass on { VertexProgramTwoSideEnable = true; VertexProgram = compile arbvp1 vs();"
      " FragmentProgram = compile arbfp1 fs(); }"
      " pass off { VertexProgramTwoSideEnable = false; VertexProgram = compile arbvp1 vs();"
      " FragmentProgram = compile arbfp1 fs(); } }");
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(cg_->gl().techniqueValidate(e->technique(0))) << cg_->lastListing();
  const tPixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  // Blue is expected only when the state is on and the quad is seen from behind. With the state
  // off, a back face takes the front colour and is red.
  const struct {
    int pass;
    bool back;
    tPixel want;
  } cases[] = {{0, true, blue}, {0, false, red}, {1, true, red}, {1, false, red}};
  for (const auto& c : cases) {
    cCgPass* pass = e->technique(0)->pass(c.pass);
    clear(0.5f, 0.5f, 0.5f, 1);
    ASSERT_TRUE(cg_->gl().passSet(pass));
    quad(c.back);
    expectNear(pixel(kSize / 2, kSize / 2), c.want, pass->name().c_str());
    cg_->gl().passReset(pass);
    // The check runs after both passes, so the reset callback must turn the enable off whatever
    // value the pass had set.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_TWO_SIDE_ARB));
  }
}

// Techniques validate when every profile runs here and every pass links;
// on Mesa that is the ARB and GLSL profiles, so effects fall back.
TEST_F(CgfxGL, TechniqueValidation) {
  const std::string programs =
      "float4 v(float4 p : POSITION) : POSITION { return p; }\n"
      "float4 f() : COLOR { return float4(1, 0, 0, 1); }\n"
      "float k; float4 vk(float4 p : POSITION) : POSITION { return p * k; }\n"
      "float4 k4; float4 fk() : COLOR { return k4; }\n";
  // Writes one technique with a single pass and leaves out a stage given as null. For t1 it gives
  // "technique t1 { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1
  // f(); } }".
  auto technique = [](const char* name, const char* vp, const char* fp) {
    std::string pass = "pass {";
    if (vp) pass += std::string(" VertexProgram = compile ") + vp + ";";
    if (fp) pass += std::string(" FragmentProgram = compile ") + fp + ";";
    return std::string("technique ") + name + " { " + pass + " } }\n";
  };
  // A null entry leaves that stage to fixed function, and such a technique can still be valid. One
  // profile that cannot run here is enough to make its technique invalid.
  const struct {
    const char* vp;
    const char* fp;
    bool valid;
  } cases[] = {
      {"arbvp1 v()", "fp30 f()", false},  {"arbvp1 v()", "arbfp1 f()", true}, {"vp30 v()", nullptr, false},
      {"vp20 v()", "arbfp1 f()", false},  {"vp40 v()", "fp40 f()", false},    {"arbvp1 v()", "fp20 f()", false},
      {"glslv v()", "glslf f()", true},   {nullptr, "arbfp1 f()", true},      {"arbvp1 v()", nullptr, true},
  };
  std::string text = programs;
  // Techniques keep the order of the text, so technique(i) belongs to cases[i] in the loop below.
  for (size_t i = 0; i < std::size(cases); ++i)
    text += technique(("t" + std::to_string(i)).c_str(), cases[i].vp, cases[i].fp);
  cCgEffect* e = effect(text);
  ASSERT_NE(e, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cg_->gl().techniqueValidate(e->technique(int(i))), cases[i].valid)
        << e->technique(int(i))->name() << ": " << cg_->lastListing();
  // The first technique that validates, as the renderer chooses.
  int chosen = -1;
  for (int i = 0; i < e->techniqueCount() && chosen < 0; ++i)
    if (cg_->gl().techniqueValidate(e->technique(i))) chosen = i;
  // t0 asks for fp30 and fails, so t1 is the first that can be used.
  EXPECT_EQ(chosen, 1);
}

// Each stage's own uniform of one name is a uniform of its own.
TEST_F(CgfxGL, StagesKeepTheirOwnUniformsApart) {
  cCgEffect* e = effect(
      "float4 v(float4 p : POSITION, uniform float s) : POSITION { return float4(p.xyz * s, 1); }\n"
      "float4 f(uniform float4 s) : COLOR { return s; }\n"
      "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }");
  ASSERT_NE(e, nullptr);
  // Validating compiles the programs, which are lazy here, before their own parameters are looked
  // up.
  ASSERT_TRUE(cg_->gl().techniqueValidate(e->technique(0))) << cg_->lastListing();
  // Both stages call their uniform s, but one is a float and the other a float4. Linked GLSL
  // stages share uniforms by name, so the two must go under separate names or the link would fail
  // on the types.
  cg_->gl().parameterSet(e->program(0)->parameterFind("s"), 0.5f);
  cg_->gl().parameterSet(e->program(1)->parameterFind("s"), 0.0f, 1.0f, 0.0f, 1.0f);
  ASSERT_TRUE(cg_->gl().passSet(e->technique(0)->pass(0)));
  clear(0, 0, 0, 1);
  quad();
  // Scaling by 0.5 puts the quad's edges at -0.5 and 0.5, which are pixels 16 to 47. The centre at
  // 32 is inside and (2, 2) is not.
  expectNear(pixel(kSize / 2, kSize / 2), {0, 255, 0, 255}, "inside the half-size quad");
  expectNear(pixel(2, 2), {0, 0, 0, 255}, "outside");
  cg_->gl().passReset(e->technique(0)->pass(0));
}

// A pass that GL compiles but cannot link (more uniform components than
// the vertex stage has): the driver's message joins the listing, and the
// pass draws with no program.
TEST_F(CgfxGL, FailingLinkKeepsTheDriversMessage) {
  GLint components = 0;
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &components);
  // A float4x4 takes 16 components, so this is at least one matrix more than fits. With 4096
  // components it gives 257, where 256 would use them all.
  const int matrices = components / 16 + 1;
  // The index i is a uniform, so the GLSL compiler cannot tell which elements are read and cannot
  // shrink the array until it fits.
  cCgEffect* e = effect(
      "float4x4 big[" + std::to_string(matrices) + "]; int i;\n"
      "float4 v(float4 p : POSITION) : POSITION { return mul(big[i], p); }\n"
      "float4 f() : COLOR { return float4(1, 1, 1, 1); }\n"
      "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(cg_->gl().techniqueValidate(e->technique(0)));
  std::string listing = cg_->lastListing();
  size_t at = listing.find("error: GL does not link 'v' with 'f':\n");
  ASSERT_NE(at, std::string::npos) << listing;
  // The search starts beyond the start of the heading, which does not contain the word itself, so
  // a match has to come from the text that follows.
  EXPECT_NE(listing.find("uniform", at + 30), std::string::npos) << "the driver's text: " << listing;
  // Setting the pass reports the failure and leaves program 0 in use, so a caller that draws
  // anyway gets fixed function.
  EXPECT_FALSE(cg_->gl().passSet(e->technique(0)->pass(0)));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(cg_->lastError(), eCgError::compiler);
}

// A point moved by a matrix set by rows, then by columns while the program
// is in use, lands on the pixel GLM's projection predicts.
TEST_F(CgfxGL, MatricesByRowsAndColumnsMatchGlm) {
  cCgEffect* e = effect(
      "float4x4 M;\n"
      "float4 v(float4 p : POSITION) : POSITION { return mul(M, p); }\n"
      "float4 f() : COLOR { return float4(1, 1, 1, 1); }\n"
      "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }");
  ASSERT_NE(e, nullptr);
  cCgParameter* m = e->parameterFind("M");
  const glm::vec4 point(0.3f, -0.45f, 0.2f, 1.0f);
  // One transform has a perspective divide and the other a rotation, scale and shift. Both are
  // asymmetric, so a matrix handed over with rows and columns swapped would put the point on
  // another pixel.
  const glm::mat4 transforms[] = {
      glm::perspective(0.9f, 1.0f, 0.1f, 10.0f) *
          glm::lookAt(glm::vec3(0.4f, 0.7f, 2.5f), glm::vec3(0.1f, 0.0f, 0.0f), glm::vec3(0, 1, 0)),
      glm::translate(glm::mat4(1.0f), glm::vec3(-0.31f, 0.27f, 0.0f)) *
          glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 0, 1)) * glm::scale(glm::mat4(1.0f), glm::vec3(1.3f)),
  };
  // Divides by w as GL does and maps the range -1 to 1 onto the viewport: an x of 0 becomes (0 +
  // 1) * 0.5 * 64 = 32, which is pixel 32.
  auto predicted = [&](const glm::mat4& t) {
    glm::vec4 clip = t * point;
    glm::vec2 ndc(clip.x / clip.w, clip.y / clip.w);
    return glm::ivec2(int(std::floor((ndc.x + 1) * 0.5f * kSize)), int(std::floor((ndc.y + 1) * 0.5f * kSize)));
  };
  // Collects every pixel whose red is over 128. Rows come from the bottom up, as in GL, which
  // matches the y that predicted() gives.
  auto lit = [&]() {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<glm::ivec2> found;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (pixels[size_t(y * kSize + x) * 4] > 128) found.emplace_back(x, y);
    return found;
  };
  cCgPass* pass = e->technique(0)->pass(0);
  for (int byColumns = 0; byColumns < 2; ++byColumns) {
    const glm::mat4& t = transforms[byColumns];
    glm::ivec2 want = predicted(t);
    // Keeps the prediction off the border. A point outside the view would be clipped, and the test
    // would fail for a reason unrelated to matrix order.
    ASSERT_TRUE(want.x > 0 && want.x < kSize - 1 && want.y > 0 && want.y < kSize - 1);
    if (byColumns) {
      // GLM keeps columns; set while the pass is still in use.
      cg_->gl().matrixSetColumns(m, glm::value_ptr(t));
    } else {
      // GLM stores a matrix column by column, so the transposed one lies in memory as the rows of
      // t.
      glm::mat4 rows = glm::transpose(t);
      cg_->gl().matrixSetRows(m, glm::value_ptr(rows));
      ASSERT_TRUE(cg_->gl().passSet(pass)) << cg_->lastListing();
    }
    clear(0, 0, 0, 1);
    glBegin(GL_POINTS);
    glVertex4fv(glm::value_ptr(point));
    glEnd();
    std::vector<glm::ivec2> found = lit();
    // The default point size is 1, so exactly one pixel lights up. None would mean the point was
    // clipped or not drawn.
    ASSERT_EQ(found.size(), 1u) << (byColumns ? "columns" : "rows");
    EXPECT_EQ(found[0], want) << (byColumns ? "columns" : "rows");
  }
  cg_->gl().passReset(pass);
}

// Array elements, an int index, a bool and a 2x3 matrix given column by
// column reach the program as Cg reads them.
TEST_F(CgfxGL, ArraysIntsAndNonSquareMatrices) {
  cCgEffect* e = effect(
      "float4 planes[3]; int index; bool flag; float2x3 m;\n"
      "float4 v(float4 p : POSITION) : POSITION { return p; }\n"
      "float4 f() : COLOR { return float4(planes[index].x, planes[1].w, m[1].z, flag ? 1 : 0.5); }\n"
      "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }");
  ASSERT_NE(e, nullptr);
  cCgGL& gl = cg_->gl();
  cCgPass* pass = e->technique(0)->pass(0);
  ASSERT_TRUE(gl.passSet(pass)) << cg_->lastListing();
  const float planes[] = {0, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.75f, 0.25f, 0, 0, 0};
  // Sets two elements starting at element 1. The pointer is to the first value written, so it
  // skips the four floats of element 0.
  gl.arraySet4f(e->parameterFind("planes"), 1, 2, planes + 4);
  gl.parameterSeti(e->parameterFind("index"), 2);
  gl.parameterSeti(e->parameterFind("flag"), 1);
  // Columns of the 2-row matrix: (m00, m10), (m01, m11), (m02, m12).
  const float columns[] = {0, 0, 0, 0, 0, 0.5f};
  gl.matrixSetColumns(e->parameterFind("m"), columns);
  // The stored values are in row order although they were given by columns. Row 1, column 2 of a
  // matrix with 3 columns is at 1 * 3 + 2 = 5.
  EXPECT_EQ(e->parameterFind("m")->values()[5], 0.5f);
  clear(0, 0, 0, 0);
  quad();
  // Red is planes[2].x = 0.25, or 64, green is planes[1].w = 0.75, or 191, and blue is m[1].z =
  // 0.5, or 128. The true flag gives full alpha.
  expectNear(pixel(1, 1), {64, 191, 128, 255}, "values");
  gl.parameterSeti(e->parameterFind("flag"), 0);
  // Elements 0 to 3 do not fit in an array of three, so the call ends in an error. The draw after
  // it still shows the earlier values, with just the flag changed.
  gl.arraySet4f(e->parameterFind("planes"), 0, 4, planes);
  EXPECT_EQ(cg_->lastError(), eCgError::invalidValue) << "past the array's end";
  quad();
  expectNear(pixel(1, 1), {64, 191, 128, 128}, "flag off");
  gl.passReset(pass);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Making a parameter literal folds its value into the programs that read
// it: they are made again on their next use.
TEST_F(CgfxGL, LiteralParameterRecompilesItsPrograms) {
  cCgEffect* e = effect(std::string(kColourEffect) +
                        "technique t { pass { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs(); } }");
  ASSERT_NE(e, nullptr);
  cCgPass* pass = e->technique(0)->pass(0);
  // Compiles the programs so that there is a first text and a version number to compare with
  // later.
  ASSERT_TRUE(cg_->gl().techniqueValidate(e->technique(0)));
  cCgProgram* fragment = e->program(1);
  uint32_t version = fragment->textVersion();
  EXPECT_NE(fragment->compiledText().find("uniform vec4 colour"), std::string::npos);
  cCgParameter* colour = e->parameterFind("colour");
  cg_->gl().parameterSet(colour, 0.0f, 1.0f, 0.0f, 1.0f);
  // The value is set before the parameter turns literal, so the program made at the next passSet
  // already holds the green constant.
  ASSERT_TRUE(colour->variabilitySet(eCgVariability::literal));
  ASSERT_TRUE(cg_->gl().passSet(pass)) << cg_->lastListing();
  EXPECT_GT(fragment->textVersion(), version);
  EXPECT_NE(fragment->compiledText().find("const vec4 colour = vec4(0.0, 1.0, 0.0, 1.0)"), std::string::npos)
      << fragment->compiledText();
  clear(0, 0, 0, 1);
  quad();
  expectNear(pixel(1, 1), {0, 255, 0, 255}, "literal");
  // A new value for a literal is folded in on the next use.
  cg_->gl().passReset(pass);
  // A constant in the program text cannot be changed through a GL uniform, so a new value costs
  // another compile at the next use. Literal parameters suit values that seldom change.
  cg_->gl().parameterSet(colour, 1.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(cg_->gl().passSet(pass)) << cg_->lastListing();
  quad();
  expectNear(pixel(1, 1), {255, 0, 0, 255}, "new literal value");
  // The vertex program does not read it and is not made again.
  EXPECT_EQ(e->program(0)->textVersion(), 1u);
  cg_->gl().passReset(pass);
}

// A unit the effect gives a sampler overrides its program's, and the other
// samplers move out of its way; sampler set-up applies sampler_state.
TEST_F(CgfxGL, SamplerUnitsAndSetup) {
  cCgEffect* e = effect(
      "sampler2D a = sampler_state { MinFilter = Nearest; MagFilter = Nearest; WrapS = ClampToEdge; WrapT = Repeat; };\n"
      "sampler2D b;\n"
      "float4 v(float4 p : POSITION) : POSITION { return p; }\n"
      "float4 f() : COLOR { return tex2D(a, float2(0.5, 0.5)) * 0.5 + tex2D(b, float2(0.5, 0.5)) * 0.5; }\n"
      "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }");
  ASSERT_NE(e, nullptr);
  cCgGL& gl = cg_->gl();
  ASSERT_TRUE(gl.techniqueValidate(e->technique(0)));
  cCgParameter* a = e->parameterFind("a");
  cCgParameter* b = e->parameterFind("b");
  EXPECT_EQ(gl.textureUnit(a), unsigned(GL_TEXTURE0));
  EXPECT_EQ(gl.textureUnit(b), unsigned(GL_TEXTURE1));
  // The unit is given here as a plain number, while textureUnit() returns the GL enumerant. 0 goes
  // in and GL_TEXTURE0 comes out.
  gl.textureUnitSet(b, 0);
  EXPECT_EQ(gl.textureUnit(b), unsigned(GL_TEXTURE0));
  // b has taken unit 0, so a has to move to unit 1, or both samplers would read the same texture.
  EXPECT_EQ(gl.textureUnit(a), unsigned(GL_TEXTURE1));
  EXPECT_EQ(gl.textureUnit(e->program(1)->parameterFind("a")), unsigned(GL_TEXTURE1));

  // One-texel textures: red for a, green for b.
  GLuint textures[2];
  glGenTextures(2, textures);
  const uint8_t texels[2][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
    // Both textures start with GL_LINEAR, so the checks below can tell the one that samplerSetup
    // changed from the one it left alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  gl.samplerSetup(a, textures[0]);
  gl.samplerSetup(b, textures[1]);
  EXPECT_EQ(gl.texture(a), textures[0]);
  // glGetTexParameteriv reads whichever texture is bound to the active unit, so each texture is
  // bound before it is asked.
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_NEAREST);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, textures[1]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR) << "b has no sampler_state";

  // The renderer binds by the units it was told; the program samples there.
  cg_->manageTextureParametersSet(false);
  ASSERT_TRUE(gl.passSet(e->technique(0)->pass(0)));
  glActiveTexture(GL_TEXTURE0);
  // Clears unit 0 first, so b's texture can only be there for the draw if textureEnable put it
  // there.
  glBindTexture(GL_TEXTURE_2D, 0);
  gl.textureEnable(b);
  // textureUnit() already returns an enumerant that glActiveTexture takes. Unit 0 is made active
  // again below, because the later query reads the active unit.
  glActiveTexture(gl.textureUnit(a));
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glActiveTexture(GL_TEXTURE0);
  clear(0, 0, 0, 1);
  quad();
  // Half of red plus half of green gives 128 in both channels, and the two half alphas add up to
  // 255. A missing or swapped unit would show as a colour of its own.
  expectNear(pixel(3, 3), {128, 128, 0, 255}, "both samplers");
  gl.textureDisable(b);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  gl.passReset(e->technique(0)->pass(0));

  // With texture management on, the pass binds the samplers' textures on
  // their units itself, with their sampler states.
  cg_->manageTextureParametersSet(true);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  // Undoes the effect's filter on a's texture, so that GL_NEAREST further down can only come from
  // setting the pass.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(gl.passSet(e->technique(0)->pass(0)));
  for (int unit = 0; unit < 2; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The index is turned round because of the unit chosen above: unit 0 carries b's texture,
    // textures[1], and unit 1 carries a's.
    EXPECT_EQ(GLuint(bound), textures[1 - unit]) << "unit " << unit;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_NEAREST);
  // The filter query put a's texture on unit 0. b's texture has to go back before the draw, or
  // both samplers would read red.
  glBindTexture(GL_TEXTURE_2D, textures[1]);
  clear(0, 0, 0, 1);
  quad();
  expectNear(pixel(3, 3), {128, 128, 0, 255}, "managed textures");
  gl.passReset(e->technique(0)->pass(0));
  glDeleteTextures(2, textures);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Programs bound by profile, as effects that bind programs themselves do;
// a copy is a program of its own; binding null is an error.
TEST_F(CgfxGL, ProgramCallsByProfile) {
  cCgEffect* e = effect(
      "float4 v(float4 p : POSITION) : POSITION { return p; }\n"
      "float4 f(uniform float4 tint) : COLOR { return tint; }\n"
      "technique t { pass { VertexProgram = compile arbvp1 v(); FragmentProgram = compile arbfp1 f(); } }");
  ASSERT_NE(e, nullptr);
  cCgGL& gl = cg_->gl();
  cCgProgram* vertex = e->programCopy(e->program(0));
  cCgProgram* fragment = e->programCopy(e->program(1));
  ASSERT_TRUE(vertex && fragment);
  // A copy does not take over the compiled state of its original, so it is loaded here before use.
  EXPECT_FALSE(fragment->isCompiled());
  ASSERT_TRUE(gl.programLoad(vertex)) << cg_->lastListing();
  ASSERT_TRUE(gl.programLoad(fragment)) << cg_->lastListing();
  cCgParameter* tint = fragment->parameterFind("tint");
  ASSERT_NE(tint, nullptr);
  // The copy has its own parameters, so setting tint on it does not change the program the pass
  // uses.
  EXPECT_NE(tint, e->program(1)->parameterFind("tint"));
  gl.parameterSet(tint, 0.0f, 0.0f, 1.0f, 1.0f);

  gl.profileEnable(eCgProfile::arbvp1);
  gl.profileEnable(eCgProfile::arbfp1);
  GLint program = 0;
  // The vertex program is bound first and the fragment program joins it. The GL program is checked
  // after both calls, when the pair is complete.
  ASSERT_TRUE(gl.programBind(vertex));
  EXPECT_TRUE(gl.programBind(fragment));
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
  clear(0, 0, 0, 1);
  quad();
  expectNear(pixel(2, 2), {0, 0, 255, 255}, "bound pair");

  // Around fixed-function drawing: program 0, then back with what changed.
  gl.suspend();
  // Suspending puts program 0 in use, so the next quad takes its yellow from glColor4f and not
  // from tint.
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  glColor4f(1, 1, 0, 1);
  quad();
  expectNear(pixel(2, 2), {255, 255, 0, 255}, "suspended");
  // tint changes while no program is in use. The value has to be kept and sent by resume(), which
  // the magenta quad proves.
  gl.parameterSet(tint, 1.0f, 0.0f, 1.0f, 1.0f);
  gl.resume();
  quad();
  expectNear(pixel(2, 2), {255, 0, 255, 255}, "resumed");

  // Disabling the fragment profile leaves the vertex program alone.
  gl.profileDisable(eCgProfile::arbfp1);
  // The vertex program writes a position and no colour, yet the fixed-function fragment stage is
  // expected to draw in the colour given here.
  glColor4f(0, 1, 1, 1);
  quad();
  expectNear(pixel(2, 2), {0, 255, 255, 255}, "fixed-function fragments");
  // The fragment profile is already off, so taking away the vertex program leaves nothing bound
  // and the current program becomes 0.
  gl.programUnbind(eCgProfile::arbvp1);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);

  // A pass run in between: binding the same programs puts them to use again.
  gl.profileEnable(eCgProfile::arbfp1);
  gl.programBind(vertex);
  gl.programBind(fragment);
  gl.passSet(e->technique(0)->pass(0));
  gl.passReset(e->technique(0)->pass(0));
  // The pass replaced the bound pair and its reset left program 0. Binding the fragment program
  // alone must bring the whole pair back, with the magenta tint it had before.
  EXPECT_TRUE(gl.programBind(fragment));
  quad();
  expectNear(pixel(2, 2), {255, 0, 255, 255}, "bound again after a pass");
  gl.programUnbind(eCgProfile::arbvp1);
  gl.programUnbind(eCgProfile::arbfp1);
  gl.profileDisable(eCgProfile::arbvp1);
  gl.profileDisable(eCgProfile::arbfp1);

  EXPECT_FALSE(gl.programBind(nullptr));
  // The text is read before lastError(), because that call clears the error.
  EXPECT_STREQ(cg_->lastErrorText(), "invalid program handle");
  EXPECT_EQ(cg_->lastError(), eCgError::invalidProgram);
  EXPECT_EQ(e->programCopy(nullptr), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Destroying an effect deletes its GL programs while the context is
// current; without a current context nothing is touched.
TEST_F(CgfxGL, EffectsDeleteTheirProgramsOnlyWithTheirContextCurrent) {
  const std::string text = std::string(kColourEffect) +
                           "technique t { pass { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs(); } }";
  GLint names[2] = {};
  // Two effects made from the same text still get GL programs of their own, so destroying one must
  // not touch the other's.
  cCgEffect* effects[2] = {effect(text), effect(text)};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(effects[i], nullptr);
    ASSERT_TRUE(cg_->gl().passSet(effects[i]->technique(0)->pass(0)));
    glGetIntegerv(GL_CURRENT_PROGRAM, &names[i]);
    // The pass is reset before its effect is destroyed. GL only marks a program for deletion while
    // it is in use, and glIsProgram would go on reporting it.
    cg_->gl().passReset(effects[i]->technique(0)->pass(0));
  }
  cg_->effectDestroy(effects[0]);
  EXPECT_FALSE(glIsProgram(GLuint(names[0])));
  EXPECT_TRUE(glIsProgram(GLuint(names[1])));

  ASSERT_TRUE(contextMakeCurrent(nullptr, nullptr));
  // With no current context this must not call GL at all, so the GL program outlives its effect.
  cg_->effectDestroy(effects[1]);
  EXPECT_FALSE(cg_->gl().passSet(nullptr));
  // Reading effect text needs no GL context. The lack of one shows up when the pass is set.
  cCgEffect* late = cg_->effectCreate(text);
  ASSERT_NE(late, nullptr);
  EXPECT_FALSE(cg_->gl().passSet(late->technique(0)->pass(0)));
  EXPECT_EQ(cg_->lastError(), eCgError::noContext);
  ASSERT_TRUE(contextMakeCurrent(dc_, context_));
  EXPECT_TRUE(glIsProgram(GLuint(names[1]))) << "left to the context";
  // The effect that made this program is gone, so the test deletes it by name.
  glDeleteProgram(GLuint(names[1]));
}

}  // namespace
