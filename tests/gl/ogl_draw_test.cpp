// The renderer's immediate and debug drawing on Mesa (EGL surfaceless), read
// back from an offscreen target: geometry through an effect whose program
// writes the texture coordinate as colour (with GLM's unprojection as the
// truth), lines and wire boxes over and behind an opaque quad, and text in
// the built-in font against its own atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_font.h"
#include "tests/gl/ogl_plain_effect.h"
#include "tests/gl/ogl_test_support.h"

namespace Tarnwick::Test {
namespace {

using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

constexpr int kSize = 64;

cMatrix4<float> ours(const glm::mat4& m) {
  cMatrix4<float> r;
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, r.m);
  return r;
}

// The red, green, blue and alpha bytes of the current target, bottom row
// first.
struct tPixels {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize * kSize * 4);
  tPixels() { glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data()); }
  const uint8_t* at(int x, int y) const { return &bytes[size_t(y * kSize + x) * 4]; }
  std::vector<int> rgb(int x, int y) const { return {at(x, y)[0], at(x, y)[1], at(x, y)[2]}; }
};

// An effect of one pass through the effect runtime: its program writes the
// texture coordinate as colour, with the renderer's world-view-projection
// as the transform. Notes the calls the renderer makes on it.
class cTexCoordEffect final : public cPlainEffect {
 public:
  explicit cTexCoordEffect(cOGL* renderer) : cPlainEffect(renderer, "texcoord") {
    effect_ = renderer->cgContext()->effectCreate(
        "float4x4 transform;\n"
        "void vs(float4 p : POSITION, float4 t : TEXCOORD0, out float4 op : POSITION, out float4 ot : TEXCOORD0)"
        " { op = mul(p, transform); ot = t; }\n"
        "float4 fs(float4 t : TEXCOORD0) : COLOR { return float4(t.xyz, 1); }\n"
        "technique t { pass p { VertexProgram = compile arbvp1 vs(); FragmentProgram = compile arbfp1 fs(); } }");
    EXPECT_NE(effect_, nullptr) << renderer->cgContext()->lastListing();
  }
  ~cTexCoordEffect() override {
    if (renderer() && effect_) renderer()->cgContext()->effectDestroy(effect_);
  }

  int renderBegin() override { return 1; }
  void passStateSet(int pass) override {
    note("passStateSet", pass);
    EXPECT_TRUE(gl().passSet(effect_->technique(0)->pass(pass))) << renderer()->cgContext()->lastListing();
  }
  void passParametersApply(int pass) override {
    note("passParametersApply", pass);
    gl().matrixSetRows(effect_->parameterFind("transform"), renderer()->worldViewProjection().m);
  }
  void passTexturesUnbind(int pass) override { note("passTexturesUnbind", pass); }
  void passStateReset(int pass) override {
    note("passStateReset", pass);
    gl().passReset(effect_->technique(0)->pass(pass));
  }

  std::vector<std::string> calls;

 private:
  Platform::cCgGL& gl() { return renderer()->cgContext()->gl(); }
  void note(const char* name, int pass) { calls.push_back(std::string(name) + " " + std::to_string(pass)); }
  Platform::cCgEffect* effect_ = nullptr;
};

class OGLDraw : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23));
    renderer_->targetCreateOffscreen(target_, cBounds2<int>({0, 0}, {kSize, kSize}), 0x123);
    ASSERT_TRUE(target_);
    ASSERT_TRUE(renderer_->targetBegin(target_, 0));
    identity();
  }
  void TearDown() override {
    if (target_) renderer_->targetEnd();
  }

  void identity() {
    renderer_->worldSet(cMatrix4<float>(), 0);
    renderer_->viewSet(cMatrix4<float>());
    renderer_->projectionSet(cMatrix4<float>());
  }
  static void clear() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
  cRefPtr<cTarget> target_;
};

// Each pixel's colour against the texture coordinate GLM puts there: the
// point of the face under the pixel's centre (within a step of rounding).
void expectTexCoords(const tPixels& pixels, const glm::mat4& view, const glm::mat4& projection, int axis,
                     float value, const char* what) {
  const glm::vec4 viewport(0, 0, kSize, kSize);
  int wrong = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      glm::vec3 p = glm::unProject(glm::vec3(x + 0.5f, y + 0.5f, 0.5f), view, projection, viewport);
      p[axis] = value;  // the view looks straight along the axis
      for (int c = 0; c < 3; ++c)
        if (std::fabs(pixels.at(x, y)[c] - p[c] * 255) > 1.5f && ++wrong < 5)
          ADD_FAILURE() << what << " pixel " << x << "," << y << " channel " << c << ": " << int(pixels.at(x, y)[c])
                        << " against " << p[c] * 255;
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST_F(OGLDraw, BoxCornersCarryTheirUnitCubeCornersAsTextureCoordinates) {
  cRefPtr<cTexCoordEffect> effect(new cTexCoordEffect(renderer_.get()));
  ASSERT_EQ(renderer_->renderBegin(effect), 1);
  const glm::mat4 projection = glm::ortho(-0.5f, 0.5f, -0.5f, 0.5f, 0.1f, 10.0f);
  renderer_->projectionSet(ours(projection));
  const glm::vec3 centre(0.5f);
  // Each face of the unit box seen square on, filling the target.
  const struct {
    const char* face;
    int axis;
    float value;
    glm::vec3 eye, up;
  } views[] = {
      {"z1", 2, 1, {0.5f, 0.5f, 3}, {0, 1, 0}},  {"z0", 2, 0, {0.5f, 0.5f, -2}, {0, 1, 0}},
      {"x1", 0, 1, {3, 0.5f, 0.5f}, {0, 1, 0}},  {"x0", 0, 0, {-2, 0.5f, 0.5f}, {0, 1, 0}},
      {"y1", 1, 1, {0.5f, 3, 0.5f}, {0, 0, -1}}, {"y0", 1, 0, {0.5f, -2, 0.5f}, {0, 0, 1}},
  };
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  for (const auto& v : views) {
    const glm::mat4 view = glm::lookAt(v.eye, centre, v.up);
    renderer_->viewSet(ours(view));
    clear();
    renderer_->boxDraw(cBounds3<float>({0, 0, 0}, {1, 1, 1}), 0);
    expectTexCoords(tPixels(), view, projection, v.axis, v.value, v.face);
  }
  // The pass is selected once and stays selected.
  EXPECT_EQ(effect->calls[1], "passStateSet 0");
  EXPECT_EQ(effect->calls.size(), 1u + 2 * 6);
  EXPECT_EQ(effect->calls.back(), "passTexturesUnbind 0");
  EXPECT_TRUE(renderer_->renderEnd());
  EXPECT_EQ(effect->calls.back(), "passStateReset 0");
  glDisable(GL_DEPTH_TEST);
}

TEST_F(OGLDraw, RectTextureCoordinatesRunDownTheRectangle) {
  cRefPtr<cTexCoordEffect> effect(new cTexCoordEffect(renderer_.get()));
  ASSERT_EQ(renderer_->renderBegin(effect), 1);
  clear();
  renderer_->rectDraw(cBounds2<float>({-1, -1}, {1, 1}), 0, 0);
  // (x0, y0) has (0, 1), (x1, y1) has (1, 0): s along x, t = 1 - y.
  const tPixels pixels;
  int wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float s = (x + 0.5f) / kSize, t = 1 - (y + 0.5f) / kSize;
      wrong += std::fabs(pixels.at(x, y)[0] - s * 255) > 1.5f || std::fabs(pixels.at(x, y)[1] - t * 255) > 1.5f ||
               pixels.at(x, y)[2] != 0;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pixels.rgb(0, 0), (std::vector<int>{2, 253, 0}));
  EXPECT_EQ(pixels.rgb(kSize - 1, kSize - 1), (std::vector<int>{253, 2, 0}));
  EXPECT_TRUE(renderer_->renderEnd());
}

TEST_F(OGLDraw, ListsDrawThroughThePassAndLinesLeaveTheDepthTestOff) {
  cRefPtr<cTexCoordEffect> effect(new cTexCoordEffect(renderer_.get()));
  ASSERT_EQ(renderer_->renderBegin(effect), 1);
  clear();
  glTexCoord4f(1, 0, 1, 1);  // every vertex below carries it
  const cVector3<float> triangle[] = {{-1, -1, 0}, {0, -1, 0}, {-1, 0, 0}};
  renderer_->trianglesDraw(triangle, 3, 0);
  const cVector3<float> quad[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  renderer_->quadsDraw(quad, 4, 0);
  glEnable(GL_DEPTH_TEST);
  const float row = (40 + 0.5f) / 32 - 1;
  const cVector3<float> line[] = {{-1, row, 0}, {0, row, 0}};
  renderer_->linesDraw(line, 2, 0);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  const tPixels pixels;
  EXPECT_EQ(pixels.rgb(2, 2), (std::vector<int>{255, 0, 255}));    // triangle
  EXPECT_EQ(pixels.rgb(30, 2), (std::vector<int>{0, 0, 0}));       // beside its hypotenuse
  EXPECT_EQ(pixels.rgb(50, 50), (std::vector<int>{255, 0, 255}));  // quad
  EXPECT_EQ(pixels.rgb(10, 40), (std::vector<int>{255, 0, 255}));  // line
  EXPECT_EQ(pixels.rgb(10, 41), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(effect->calls, (std::vector<std::string>{"passParametersApply 0", "passStateSet 0",
                                                      "passTexturesUnbind 0", "passParametersApply 0",
                                                      "passTexturesUnbind 0", "passParametersApply 0",
                                                      "passTexturesUnbind 0"}));
  EXPECT_TRUE(renderer_->renderEnd());

  // Outside renderBegin and renderEnd there is no pass to draw with.
  cLogRecorder log;
  renderer_->boxDraw(cBounds3<float>({0, 0, 0}, {1, 1, 1}), 0);
  renderer_->rectDraw(cBounds2<float>({0, 0}, {1, 1}), 0, 0);
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"boxDraw: effect == 0\n", "rectDraw: effect == 0\n"}));
}

// Colours are blue, green, red, alpha bytes.
const cColour kRed(0, 0, 255, 0), kGreen(0, 255, 0, 0);

TEST_F(OGLDraw, ScreenLinesLightTheirPixelsAndRestoreTheMatrices) {
  renderer_->projectionSet(ours(glm::perspective(1.0f, 1.0f, 0.5f, 10.0f)));
  renderer_->worldSet(cMatrix4<float>::translation(1, 2, 3), 0);
  clear();
  glEnable(GL_CLIP_PLANE0);
  renderer_->lineDrawScreen({0, 10.5f}, {kSize, 10.5f}, cColour(30, 60, 200, 0));
  renderer_->rectDrawScreen(cBounds2<float>({20.5f, 30.5f}, {50.5f, 60.5f}), kGreen);
  const tPixels pixels;
  for (int x = 0; x < kSize; ++x) {
    EXPECT_EQ(pixels.rgb(x, 10), (std::vector<int>{200, 60, 30})) << x;
    EXPECT_EQ(pixels.rgb(x, 9), (std::vector<int>{0, 0, 0})) << x;
    EXPECT_EQ(pixels.rgb(x, 11), (std::vector<int>{0, 0, 0})) << x;
  }
  for (int i = 22; i < 49; ++i) {
    EXPECT_EQ(pixels.rgb(i, 30), (std::vector<int>{0, 255, 0})) << i;  // bottom
    EXPECT_EQ(pixels.rgb(i, 60), (std::vector<int>{0, 255, 0})) << i;  // top
    EXPECT_EQ(pixels.rgb(i, 45), (std::vector<int>{0, 0, 0})) << i;    // inside
  }
  for (int i = 32; i < 59; ++i) {
    EXPECT_EQ(pixels.rgb(20, i), (std::vector<int>{0, 255, 0})) << i;  // left
    EXPECT_EQ(pixels.rgb(50, i), (std::vector<int>{0, 255, 0})) << i;  // right
  }
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  float m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_TRUE(std::equal(m, m + 16, renderer_->projection().m));
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_TRUE(std::equal(m, m + 16, renderer_->worldView().m));
}

// An opaque quad at depth 0 over the whole target, and a box behind it whose
// lower front edge runs along the pixel row 16.
TEST_F(OGLDraw, WireBoxesShowOverEverythingOrHideBehindByTheirFlag) {
  clear();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColor3f(0, 0, 1);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(1, 1, 0);
  glVertex3f(-1, 1, 0);
  glEnd();
  const float low = 16.5f / 32 - 1, high = 47.5f / 32 - 1;
  const cBounds3<float> box({low, low, 0.5f}, {high, high, 0.8f});
  const struct {
    const char* what;
    std::function<void()> draw;
    std::vector<int> edge;
  } steps[] = {
      {"world, depth tested", [&] { renderer_->boxWireDrawWorld(box, kGreen, true); }, {0, 0, 255}},
      {"world, over", [&] { renderer_->boxWireDrawWorld(box, kGreen, false); }, {0, 255, 0}},
      {"object", [&] { renderer_->boxWireDraw(box, kRed); }, {255, 0, 0}},
  };
  for (const auto& step : steps) {
    step.draw();
    const tPixels pixels;
    EXPECT_EQ(pixels.rgb(32, 16), step.edge) << step.what;
    EXPECT_EQ(pixels.rgb(16, 32), step.edge) << step.what;  // left edge
    EXPECT_EQ(pixels.rgb(32, 32), (std::vector<int>{0, 0, 255})) << step.what;
  }
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

// The font's layout: what text placement relies on, and every glyph inside
// its own cell of 8 x 16 pixels (code c at column c % 16, row c / 16).
TEST(OGLFont, MonospacedGlyphsEachInItsOwnCell) {
  const tFont& font = consoleFont;
  EXPECT_EQ(font.size, 14);
  EXPECT_EQ(std::vector<int>(font.reserved, font.reserved + 4), (std::vector<int>{-1, 10, 0, 9}));
  EXPECT_EQ(font.bitmapWidth, 128);
  EXPECT_EQ(font.bitmapHeight, 256);
  EXPECT_EQ(font.lineHeight, 16);
  EXPECT_EQ(font.tabWidth, 32);
  const tGlyph& a = font.glyphs[int('A')];
  const int baseline = a.y - 'A' / 16 * 16 + a.yOffset;  // rows below a cell's top
  std::vector<int> blank;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const tGlyph& g = font.glyphs[code];
    EXPECT_EQ(g.reserved, 0);
    EXPECT_EQ(g.advance, code < 32 ? 0 : 8);
    if (!g.width || !g.height) {
      if (code >= 32) blank.push_back(code);
      continue;
    }
    const int cellX = code % 16 * 8, cellY = code / 16 * 16;
    EXPECT_GE(g.x, cellX);
    EXPECT_LE(g.x + g.width, cellX + 8);
    EXPECT_GE(g.y, cellY);
    EXPECT_LE(g.y + g.height, cellY + 16);
    // One baseline for all: the glyph's top row sits yOffset above it.
    EXPECT_EQ(g.y - cellY + g.yOffset, baseline);
    EXPECT_EQ(g.x - g.xOffset, cellX);
  }
  EXPECT_EQ(blank, (std::vector<int>{32, 160}));
  // Nothing outside the glyphs' rectangles.
  std::vector<bool> covered(128 * 256);
  for (int code = 0; code < 256; ++code) {
    const tGlyph& g = font.glyphs[code];
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) covered[size_t((g.y + y) * 128 + g.x + x)] = true;
  }
  int stray = 0;
  for (size_t i = 0; i < covered.size(); ++i) stray += font.pixels[i] && !covered[i];
  EXPECT_EQ(stray, 0);
}

// The atlas's pixels of one glyph where textDrawScreen puts it: the pen at
// (x, y), the glyph's top row yOffset above it.
TEST_F(OGLDraw, AGlyphCoversExactlyItsAtlasPixels) {
  const tFont& font = *renderer_->font();
  ASSERT_EQ(font.name, std::string("Console"));
  for (const int code : {int('g'), int('A'), int('_'), 0xC5, 0x80, 0xFF}) {
    SCOPED_TRACE(int(code));
    const tGlyph& g = font.glyphs[code];
    ASSERT_GT(g.width * g.height, 0);
    clear();
    const char text[2] = {char(code), 0};
    EXPECT_EQ(renderer_->textDrawScreen({10.75f, 20.5f}, 1, cColour(255, 255, 255, 0), text), 8);
    const tPixels pixels;
    int wrong = 0, lit = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const int column = x - (10 + g.xOffset), row = 20 + g.yOffset - 1 - y;
        const int alpha = column >= 0 && column < g.width && row >= 0 && row < g.height
                              ? font.pixels[(g.y + row) * font.bitmapWidth + g.x + column]
                              : 0;
        const int got = pixels.at(x, y)[0];
        lit += got != 0;
        wrong += (got != 0) != (alpha != 0) || std::abs(got - alpha) > 1;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 4);
  }
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(OGLDraw, TextWidthsFollowTabsLinesAndTheBufferLimit) {
  const cColour white(255, 255, 255, 0);
  const struct {
    const char* text;
    int width;
  } cases[] = {
      {"", 0},          {"\t", 0},         {"a", 8},           {"ab\tc", 40},        {"abcd\tx", 40},
      {"abc\n", 24},    {"ab\nabcdef", 48}, {"abcdef\nab", 48}, {"\x01\x1f\x08", 0}, {"\xa0 ", 16},
      {"\t\t\t", 0},    {"a\t\tb", 40},
  };
  for (const auto& c : cases) EXPECT_EQ(renderer_->textDrawScreen({0, 0}, 3, white, c.text), c.width) << c.text;
  EXPECT_EQ(renderer_->textDraw({0, 0, 0}, 0.01f, white, "ab\tc"), 40);
  EXPECT_EQ(renderer_->textDrawWorld({0, 0, 0}, 0.01f, white, "ab\tc"), 40);
  EXPECT_EQ(renderer_->textPrintfScreen({0, 0}, 1, white, "%s", std::string(300, 'x').c_str()), 255 * 8);
  EXPECT_EQ(renderer_->textPrintf({0, 0, 0}, 0.01f, white, "%d\t%s", 12, "z"), 40);
  EXPECT_EQ(renderer_->textPrintfWorld({0, 0, 0}, 0.01f, white, "%c", 'q'), 8);

  // After a tab from "ab", c's pixels begin at 32 from the pen.
  clear();
  renderer_->textDrawScreen({0, 20}, 1, white, "ab\tc");
  const tPixels pixels;
  int first = kSize;
  for (int x = 17; x < kSize; ++x)
    for (int y = 0; y < kSize; ++y)
      if (pixels.at(x, y)[0]) first = std::min(first, x);
  EXPECT_EQ(first, 32 + renderer_->font()->glyphs[int('c')].xOffset);
}

// Debug drawing inside a pass: the pass's program steps aside for it and is
// in use again after.
TEST_F(OGLDraw, DebugDrawingSuspendsThePassProgram) {
  cRefPtr<cTexCoordEffect> effect(new cTexCoordEffect(renderer_.get()));
  ASSERT_EQ(renderer_->renderBegin(effect), 1);
  clear();
  glTexCoord4f(0, 0, 1, 1);
  renderer_->rectDraw(cBounds2<float>({-1, -1}, {1, 1}), 0, 0);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  ASSERT_NE(program, 0);
  renderer_->lineDrawScreen({0, 5.5f}, {kSize, 5.5f}, kRed);
  renderer_->textDrawScreen({2, 40}, 1, kGreen, "#");
  GLint after = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &after);
  EXPECT_EQ(after, program);
  const tPixels pixels;
  EXPECT_EQ(pixels.rgb(30, 5), (std::vector<int>{255, 0, 0}));
  bool green = false;
  for (int y = 30; y < 50; ++y)
    for (int x = 0; x < 12; ++x) green |= pixels.rgb(x, y) == std::vector<int>{0, 255, 0};
  EXPECT_TRUE(green);
  EXPECT_TRUE(renderer_->renderEnd());
}

}  // namespace
}  // namespace Tarnwick::Test
