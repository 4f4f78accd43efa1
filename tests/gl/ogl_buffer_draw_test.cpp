// Drawing buffers through an effect's passes on Mesa (EGL surfaceless): the
// calls a draw makes on its effect, the statistics, the GL call a range
// goes to, and the pixels it lands on. The suite runs twice: at the version
// the driver reports (drawn with glDrawElements) and with Mesa told to
// report 2.0 (glDrawRangeElements).
#define TW_GL_ENTRY_POINTS_NO_NAMES
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_index_buffer.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "tests/gl/gl_slot_spy.h"
#include "tests/gl/ogl_plain_effect.h"
#include "tests/gl/ogl_test_support.h"
#include "util/image/image.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

namespace gl = Platform::GL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using Renderer::kVertexPosition;
using tCalls = std::vector<std::string>;
using V3 = cVector3<float>;

// Writes down every call the renderer makes on it; every pass reads the
// positions.
class cDrawEffect final : public cPlainEffect {
 public:
  explicit cDrawEffect(cOGL* renderer) : cPlainEffect(renderer, "draw") {}
  int passCount() override { return 3; }
  // The comma notes the call and then returns 3, the pass count that renderer_->renderBegin() is
  // expected to hand on to its caller.
  int renderBegin() override { return note("renderBegin"), 3; }
  void drawParametersApply(int pass) override { note("drawParametersApply", pass); }
  void passStateSet(int pass) override { note("passStateSet", pass); }
  void passParametersApply(int pass) override { note("passParametersApply", pass); }
  void passTexturesUnbind(int pass) override { note("passTexturesUnbind", pass); }
  void passStateReset(int pass) override { note("passStateReset", pass); }
  void renderEnd() override { note("renderEnd"); }
  // The same binding serves each pass, so the tests can draw with any of the three and need
  // positions alone in the vertex buffer.
  const std::vector<tStreamBinding>& passStreams(int) override { return streams_; }

  tCalls calls;

 private:
  // -2 marks a call that has no pass; -1 is left free, so a renderer that passed it on would show
  // up as "... -1" in the list.
  void note(const char* name, int pass = -2) {
    calls.push_back(pass == -2 ? name : std::string(name) + " " + std::to_string(pass));
  }
  std::vector<tStreamBinding> streams_{{0, kVertexPosition}};
};

// Every glDrawRangeElements call while it lives.
struct tRangeDraws {
  using tDraw = void(APIENTRYP)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*);
  using tCall = std::tuple<GLenum, GLuint, GLuint, GLsizei, GLenum, const void*>;
  // Static, because GL calls draw() as a plain function with no object to reach.
  static inline std::vector<tCall> calls;
  // Records the arguments and passes the call on to the driver, so the pixels can be checked along
  // with the call.
  static void APIENTRY draw(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
    calls.emplace_back(mode, start, end, count, type, indices);
    cSlotSpy<tDraw>::driver(mode, start, end, count, type, indices);
  }
  // The spy member is already in the slot when this body runs; its destructor puts the former
  // function back.
  tRangeDraws() { calls.clear(); }
  cSlotSpy<tDraw> spy{&gl::tEntryPoints::glDrawRangeElements, "glDrawRangeElements", &draw};
};

// The target's side in pixels; a fully covered target therefore counts 256.
constexpr int kSize = 16;

class OGLBufferDraw : public testing::Test {
 protected:
  // The target is 16 by 16 while the window is 8 by 8, so a draw that covers the target cannot be
  // mistaken for one sized to the window.
  void SetUp() override {
    ASSERT_TRUE(renderer_->init(freshWindow(8, 8), 0x23));
    effect_ = new cDrawEffect(renderer_.get());
    renderer_->targetCreateOffscreen(target_, cBounds2<int>({0, 0}, {kSize, kSize}), 0x123);
    ASSERT_TRUE(target_);
  }

  // `copies` copies of a quad over the whole target, one after the other,
  // in buffer objects or system memory.
  cRefPtr<cVertexBuffer> quads(int copies, bool objects = true) {
    // One stream of three floats, 12 bytes a vertex; the statistics test relies on this size.
    const std::vector<tVertexStream> format = {{Util::kValueVector3f, false, kVertexPosition}};
    cRefPtr<cVertexBuffer> buffer;
    if (objects)
      renderer_->vertexBufferCreate(buffer, format, 4 * copies);
    else
      buffer = vertexBufferFactoryCreateArray(renderer_.get())->create(format, 4 * copies);
    const V3 corners[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // Four corners fill 4 * copies vertices, so the source repeats: with two copies, vertices 4 to
    // 7 equal 0 to 3.
    EXPECT_EQ(buffer->fill(kVertexPosition, corners, 0, -1, 0, 4), 1);
    return buffer;
  }
  // Two triangles a quad, for each copy.
  cRefPtr<cIndexBuffer> quadIndices(int copies) {
    cRefPtr<cIndexBuffer> buffer;
    renderer_->indexBufferCreate(buffer, 0, 6 * copies, false);
    std::vector<uint16_t> indices;
    // Each copy's corners lie 4 further on: copy 0 gives 0 1 2 0 2 3, copy 1 gives 4 5 6 4 6 7.
    for (int copy = 0; copy < copies; ++copy)
      for (const int corner : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(copy * 4 + corner));
    EXPECT_TRUE(buffer->fill(indices.data(), 0, -1, 0));
    return buffer;
  }

  // Pixels of the target that are opaque white, after drawing on it.
  int drawnPixels(const std::function<void()>& draw) {
    // The image is read back after targetEnd(), once the drawing is finished. A target on which
    // `draw` leaves nothing counts 0, so whatever is counted comes from the draw.
    EXPECT_TRUE(renderer_->targetBegin(target_, 0));
    draw();
    EXPECT_TRUE(renderer_->targetEnd());
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, cBounds2<int>({0, 0}, {kSize, kSize}));
    EXPECT_TRUE(target_->imageRead(image));
    int white = 0;
    for (int y = 0; y < kSize; ++y) {
      for (unsigned x = 0; x < kSize; ++x) {
        const uint8_t* p = image->raster(0, 0).pixelAddress(x, y);
        // Adds 1 when all four channels are full and 0 otherwise; as they must all be equal, the
        // channel order plays no part.
        white += p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
      }
    }
    return white;
  }

  Renderer::tRenderStatistics statistics() {
    Renderer::tRenderStatistics s;
    renderer_->statisticsGet(s);
    return s;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the target and the effect
  // before the renderer they were made with.
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
  cRefPtr<cDrawEffect> effect_;
  cRefPtr<cTarget> target_;
};

TEST_F(OGLBufferDraw, DrawsSelectAndApplyPassesAsTheyAreCalled) {
  cRefPtr<cVertexBuffer> vertices = quads(1);
  cRefPtr<cIndexBuffer> indices = quadIndices(1);
  // The fields are primitive type, first index, index count, lowest vertex and highest vertex: six
  // indices from 0 that touch vertices 0 to 3.
  const tDrawRange range{Renderer::kPrimitiveTriangles, 0, 6, 0, 3};
  cLogRecorder log;
  auto draw = [&](int pass, int instances) { renderer_->draw(vertices, indices, &range, 1, pass, instances); };
  // The steps run in this order and build on each other's state. Inside passBegin() a draw just
  // applies its draw parameters; outside, it selects its own pass and unbinds that pass's textures
  // afterwards. Pass state is left set until another pass is needed, so "passStateReset 1" turns
  // up at the draw with pass 2, and the repeat of that draw sets no state.
  const struct {
    const char* what;
    std::function<void()> step;
    tCalls calls;
    int drawCalls;
  } cases[] = {
      {"begin", [&] { EXPECT_EQ(renderer_->renderBegin(effect_), 3); }, {"renderBegin"}, 0},
      {"pass 1", [&] { renderer_->passBegin(1); }, {"passParametersApply 1", "passStateSet 1"}, 0},
      {"draw inside the pass, whatever its pass argument", [&] { draw(0, 1); }, {"drawParametersApply 1"}, 1},
      {"end of pass 1", [&] { renderer_->passEnd(1); }, {"passTexturesUnbind 1"}, 0},
      {"draw outside a pass",
       [&] { draw(2, 1); },
       {"passStateReset 1", "passParametersApply 2", "passStateSet 2", "passTexturesUnbind 2"},
       1},
      {"again with the pass selected", [&] { draw(2, 1); }, {"passParametersApply 2", "passTexturesUnbind 2"}, 1},
      {"no instances", [&] { draw(2, 0); }, {}, 0},
      {"no vertex buffer", [&] { renderer_->draw(nullptr, indices, &range, 1, 2, 1); }, {}, 0},
      {"end", [&] { EXPECT_TRUE(renderer_->renderEnd()); }, {"passStateReset 2", "renderEnd"}, 0},
      {"after the end", [&] { draw(0, 1); }, {}, 0},
      {"no effect",
       [&] {
         // A null effect starts nothing and logs a line, so the draw after it finds no render
         // under way and has no effect.
         EXPECT_EQ(renderer_->renderBegin(nullptr), 0);
         draw(0, 1);
       },
       {},
       0},
      {"every pass of the mask",
       [&] { EXPECT_TRUE(renderer_->renderAll(effect_, vertices, indices, &range, 1, 0b101)); },
       {"renderBegin", "passParametersApply 0", "passStateSet 0", "passTexturesUnbind 0", "passStateReset 0",
        "passParametersApply 2", "passStateSet 2", "passTexturesUnbind 2", "passStateReset 2", "renderEnd"},
       2},
  };
  // The last case's mask 0b101 picks passes 0 and 2 and leaves out 1, hence two draw calls; there
  // each pass resets its state before the next one begins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    effect_->calls.clear();
    // The counter runs on across the steps, so each step is judged by the difference it makes.
    const int before = statistics().drawCalls;
    c.step();
    EXPECT_EQ(effect_->calls, c.calls);
    EXPECT_EQ(statistics().drawCalls - before, c.drawCalls);
  }
  // The one line comes from the null effect; drawing with no instances, with no vertex buffer or
  // after the end is silently ignored.
  EXPECT_EQ(log.errors(), tCalls{"renderBegin: effect == 0\n"});
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLBufferDraw, StatisticsCountPrimitivesCallsAndBytesPerRange) {
  cRefPtr<cVertexBuffer> vertices = quads(3);  // 12 vertices, 144 bytes
  cRefPtr<cIndexBuffer> indices = quadIndices(2);  // 12 indices, 24 bytes
  using Renderer::tDrawRange;
  const struct {
    const char* what;
    std::vector<tDrawRange> ranges;
    bool indexed;
    int instances;
    // Bytes are those of the whole buffers, added once per range drawn and not by the part used:
    // two ranges give 2 * 144 = 288 and 2 * 24 = 48. A range whose type has no GL mode adds
    // nothing, and the range after it is still drawn.
    int primitives, drawCalls, vertexBytes, indexBytes;
  } cases[] = {
      {"strip of 10", {{Renderer::kPrimitiveTriangleStrip, 0, 10, 0, 9}}, true, 1, 8, 1, 144, 24},
      {"lines of 10", {{Renderer::kPrimitiveLines, 0, 10, 0, 9}}, true, 1, 5, 1, 144, 24},
      {"points of 10", {{Renderer::kPrimitivePoints, 0, 10, 0, 9}}, true, 1, 10, 1, 144, 24},
      {"line strip of 10", {{Renderer::kPrimitiveLineStrip, 0, 10, 0, 9}}, true, 1, 9, 1, 144, 24},
      {"triangles of 10", {{Renderer::kPrimitiveTriangles, 0, 10, 0, 9}}, true, 1, 3, 1, 144, 24},
      {"fan of 10 without indices", {{Renderer::kPrimitiveTriangleFan, 0, 10, 0, 9}}, false, 1, 8, 1, 144, 0},
      {"strip of 2", {{Renderer::kPrimitiveTriangleStrip, 0, 2, 0, 1}}, true, 1, 0, 1, 144, 24},
      {"two ranges", {{3, 0, 6, 0, 3}, {3, 6, 6, 4, 7}}, true, 1, 4, 2, 288, 48},
      {"instances are not counted", {{3, 0, 6, 0, 3}}, true, 2, 2, 1, 144, 24},
      {"a type without a GL mode", {{6, 0, 6, 0, 3}, {3, 0, 6, 0, 3}}, true, 1, 2, 1, 144, 24},
  };
  cLogRecorder log;
  ASSERT_EQ(renderer_->renderBegin(effect_), 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so the expected figures are absolute; the render itself stays open over
    // the whole table.
    renderer_->statisticsReset();
    renderer_->draw(vertices, c.indexed ? indices : nullptr, c.ranges.data(), unsigned(c.ranges.size()), 0,
                    c.instances);
    const Renderer::tRenderStatistics s = statistics();
    EXPECT_EQ(s.primitives, c.primitives);
    EXPECT_EQ(s.drawCalls, c.drawCalls);
    EXPECT_EQ(s.vertexBytes, c.vertexBytes);
    EXPECT_EQ(s.indexBytes, c.indexBytes);
    EXPECT_EQ(s.materials + s.frames + s.reserved, 0);
  }
  EXPECT_TRUE(renderer_->renderEnd());
  EXPECT_EQ(log.errors(), tCalls{"draw: no primitive of type 6\n"});
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLBufferDraw, RangesLandOnTheTargetThroughTheVersionsCall) {
  // `system` holds the same two quads as `two`, but in system memory, to check that both kinds of
  // storage lead to the same call and pixels.
  cRefPtr<cVertexBuffer> one = quads(1), two = quads(2), system = quads(2, false);
  cRefPtr<cIndexBuffer> indices = quadIndices(2);
  const tDrawRange range{Renderer::kPrimitiveTriangles, 0, 6, 0, 3};
  const tDrawRange fan{Renderer::kPrimitiveTriangleFan, 0, 4, 0, 3};
  // The version has its major number in the high hex digit and its minor in the low one, so 2.0 is
  // 0x20. GL has glDrawRangeElements since 1.2; below that the spy must see no call.
  const bool ranged = renderer_->glVersion() >= 0x12;
  // The second run asks Mesa for 2.0, which the renderer tells apart.
  if (const char* version = std::getenv("MESA_GL_VERSION_OVERRIDE"); version && std::string(version) == "2.0") {
    EXPECT_EQ(renderer_->glVersion(), 0x20);
  }
  // Has to outlive the loop: once it is destroyed, the slot holds the former function again.
  tRangeDraws draws;
  // Instances are drawn as one longer call: two of 6 indices make 12, and the highest vertex moves
  // from 3 to 3 + 4 = 7. The null pointer is offset 0 in the bound index buffer. The fan goes to
  // another GL call; its three instances draw although 3 * 4 vertices exceed the buffer's 8, so
  // without indices the count is not multiplied.
  const struct {
    const char* what;
    cRefPtr<cVertexBuffer> vertices;
    bool indexed;
    const tDrawRange* range;
    int instances;
    std::vector<tRangeDraws::tCall> calls;
  } cases[] = {
      {"indexed", one, true, &range, 1, {{GL_TRIANGLES, 0, 3, 6, GL_UNSIGNED_SHORT, nullptr}}},
      // The second copy lies at vertices 4 to 7.
      {"two instances", two, true, &range, 2, {{GL_TRIANGLES, 0, 7, 12, GL_UNSIGNED_SHORT, nullptr}}},
      {"system memory", system, true, &range, 2, {{GL_TRIANGLES, 0, 7, 12, GL_UNSIGNED_SHORT, nullptr}}},
      {"no indices", two, false, &fan, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tRangeDraws::calls.clear();
    const int drawn = drawnPixels([&] {
      // A failed ASSERT inside the lambda leaves just the lambda; the target is still ended and
      // read, and the pixel count then fails too.
      ASSERT_EQ(renderer_->renderBegin(effect_), 3);
      renderer_->draw(c.vertices, c.indexed ? indices : nullptr, c.range, 1, 0, c.instances);
      EXPECT_TRUE(renderer_->renderEnd());
    });
    EXPECT_EQ(drawn, kSize * kSize);
    // With an older reported version the list must be empty, while the pixels above must be the
    // same.
    EXPECT_EQ(tRangeDraws::calls, ranged ? c.calls : std::vector<tRangeDraws::tCall>{});
  }
  // Nothing drawn: the whole target stays clear.
  EXPECT_EQ(drawnPixels([&] {
              ASSERT_EQ(renderer_->renderBegin(effect_), 3);
              // Zero instances, to show that the full counts above come from the draw and not from
              // beginning the target.
              renderer_->draw(one, indices, &range, 1, 0, 0);
              renderer_->renderEnd();
            }),
            0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Ranges that reach past their buffers, in system memory where GL would
// read past the heap blocks: each is refused with a line and counts
// nothing, and the good range after it still draws.
TEST_F(OGLBufferDraw, RangesBeyondTheirBuffersAreRefused) {
  cRefPtr<cVertexBuffer> vertices = quads(3, false);  // 12 vertices
  cRefPtr<cIndexBuffer> indices(indexBufferFactoryCreateSimple(renderer_.get())->create(0, 12, false));
  // The same two quads as quadIndices(2) makes, here in a system memory buffer; the values stay
  // within the 12 vertices, so what is refused is refused for the range's own numbers.
  const std::vector<uint16_t> values = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  ASSERT_TRUE(indices->fill(values.data(), 0, -1, 0));
  // Each covers the target: two triangles through the indices, a fan of
  // the first quad's corners without.
  const tDrawRange good{Renderer::kPrimitiveTriangles, 0, 6, 0, 3};
  const tDrawRange fan{Renderer::kPrimitiveTriangleFan, 0, 4, 0, 3};
  // The end of the indices is first + count * instances, so three instances of 6 reach 18.
  // 0xFFFFFFF4 + 24 would wrap to 12 in 32 bits and seem to fit; the line shows the unwrapped
  // 4294967308. The highest vertex is inclusive: 12 is already one too far in a buffer of 12. A
  // lowest vertex above the highest is refused even when both lie inside.
  const struct {
    const char* what;
    tDrawRange range;
    bool indexed;
    int instances;
    std::string line;
  } cases[] = {
      {"indices past the end", {3, 6, 12, 0, 3}, true, 1,
       "draw: indices 6 to 18 of range 0 lie beyond the 12 of the index buffer\n"},
      {"a first index that wraps", {3, 0xFFFFFFF4u, 24, 0, 3}, true, 1,
       "draw: indices 4294967284 to 4294967308 of range 0 lie beyond the 12 of the index buffer\n"},
      {"instances past the end", {3, 0, 6, 0, 3}, true, 3,
       "draw: indices 0 to 18 of range 0 lie beyond the 12 of the index buffer\n"},
      {"a vertex past the end", {3, 0, 6, 0, 12}, true, 1,
       "draw: vertices 0 to 12 of range 0 lie beyond the 12 of the vertex buffer\n"},
      {"the lowest vertex above the highest", {3, 0, 6, 5, 3}, true, 1,
       "draw: vertices 5 to 3 of range 0 lie beyond the 12 of the vertex buffer\n"},
      {"vertices past the end without indices", {3, 0, 15, 0, 14}, false, 1,
       "draw: 15 vertices of range 0 lie beyond the 12 of the vertex buffer\n"},
  };
  cLogRecorder log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    renderer_->statisticsReset();
    const cRefPtr<cIndexBuffer> used = c.indexed ? indices : nullptr;
    EXPECT_EQ(drawnPixels([&] {
                ASSERT_EQ(renderer_->renderBegin(effect_), 3);
                renderer_->draw(vertices, used, &c.range, 1, 0, c.instances);
                EXPECT_TRUE(renderer_->renderEnd());
              }),
              0);
    Renderer::tRenderStatistics s = statistics();
    // A refused range adds no bytes either, although the buffers themselves are valid.
    EXPECT_EQ(s.drawCalls + s.primitives + s.vertexBytes + s.indexBytes, 0);
    EXPECT_EQ(log.errors(), tCalls{c.line});

    // The damaged range first, a good one after it.
    if (c.instances != 1) continue;
    renderer_->statisticsReset();
    // Without indices the good range has to be the fan: six vertices taken in order as triangles
    // would not cover the quad.
    const tDrawRange both[] = {c.range, c.indexed ? good : fan};
    EXPECT_EQ(drawnPixels([&] {
                ASSERT_EQ(renderer_->renderBegin(effect_), 3);
                renderer_->draw(vertices, used, both, 2, 0, 1);
                EXPECT_TRUE(renderer_->renderEnd());
              }),
              kSize * kSize);
    s = statistics();
    // One call and two primitives, 6 / 3 for the triangles or 4 - 2 for the fan, are the good
    // range's alone.
    EXPECT_EQ(s.drawCalls, 1);
    EXPECT_EQ(s.primitives, 2);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLBufferDraw, BuffersOfAnotherRendererAreNotDrawn) {
  cRefPtr<cOGL> other(new cOGL(kRenderLayerCount, kRenderLayerNames));
  ASSERT_TRUE(other->init(freshWindow(8, 8), 0x23));
  cRefPtr<cVertexBuffer> foreign;
  other->vertexBufferCreate(foreign, {{Util::kValueVector3f, false, kVertexPosition}}, 4);
  ASSERT_TRUE(foreign);
  // The other renderer was set up last, so the fixture's own is made active again before its
  // buffers are created.
  renderer_->activeSet(true);
  cRefPtr<cVertexBuffer> vertices = quads(1);
  cRefPtr<cIndexBuffer> indices = quadIndices(1);
  const tDrawRange range{Renderer::kPrimitiveTriangles, 0, 6, 0, 3};
  cLogRecorder log;
  ASSERT_EQ(renderer_->renderBegin(effect_), 3);
  // Drops the note of renderBegin, so an empty list afterwards means the refused draw did not
  // touch the effect at all.
  effect_->calls.clear();
  // Just the vertex buffer is foreign; one such buffer is enough for the whole draw to be refused,
  // before any pass is selected.
  renderer_->draw(foreign, indices, &range, 1, 0, 1);
  EXPECT_TRUE(effect_->calls.empty());
  EXPECT_TRUE(renderer_->renderEnd());
  EXPECT_EQ(statistics().drawCalls, 0);
  EXPECT_EQ(log.errors(), tCalls{"draw: buffers of another renderer\n"});
  // GL objects are deleted in the current context, so the other renderer is made active first, and
  // its buffer is released before the renderer itself.
  other->activeSet(true);
  foreign = nullptr;
  other = nullptr;
}

}  // namespace
}  // namespace Tarnwick::Test
