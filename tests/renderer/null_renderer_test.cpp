// The null renderer: the renderer the engine runs on without a plug-in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "util/event/action.h"
#include "util/event/context.h"
#include "util/event/event.h"
#include "util/renderer/loader.h"
#include "util/renderer/renderer_null.h"
#include "util/value/value.h"

using namespace Tarnwick;
using namespace Tarnwick::Base;
using namespace Tarnwick::Renderer;
using Util::cRefPtr;

namespace {

// Loads the null renderer through loadRenderer and pins down what the interface answers when
// nothing is drawn. The tests create effects, targets and buffers through the renderer, then read
// them back to see which values are kept and which stay at fixed neutral ones. The last test
// listens instead: cCallbackAction wraps a function as an event action, so the test can look into
// the context that invalidate() and restore() hand to events found by name.
class cCallbackAction : public Util::cAction {
 public:
  explicit cCallbackAction(std::function<void(Util::cContext&)> callback) : callback_(std::move(callback)) {}
  void execute(cRefPtr<Util::cContext>& context, Util::cEvent*) override { callback_(*context); }

 private:
  std::function<void(Util::cContext&)> callback_;
};

cRefPtr<cRenderer> nullRenderer() {
  cRefPtr<cRenderer> r;
  loadRenderer(r, "none", kRenderLayerCount, kRenderLayerNames, 0, 0);
  return r;
}

TEST(NullRenderer, EmptyNameAndNoneGiveIt) {
  for (const char* name : {"", "none"}) {
    cRefPtr<cRenderer> r;
    loadRenderer(r, name, kRenderLayerCount, kRenderLayerNames, 0, 0);
    ASSERT_TRUE(r) << '"' << name << '"';
    EXPECT_STREQ(r->name(), "Null");
    EXPECT_STREQ(r->description(), "Null Renderer");
    EXPECT_EQ(r->count(), 1);
  }
}

TEST(NullRenderer, KeepsWhatInitIsGiven) {
  cRefPtr<cRenderer> r = nullRenderer();
  EXPECT_EQ(r->deviceContext(), nullptr);
  EXPECT_EQ(r->flags(), 0);
  int window = 0;
  EXPECT_TRUE(r->init(&window, kRendererDepth24 | kRendererStencil8 | kRendererNoVSync));
  EXPECT_EQ(r->deviceContext(), &window);
  EXPECT_EQ(r->flags(), 0x23);
  EXPECT_TRUE(r->activeSet(true));
  EXPECT_FALSE(r->optionQuery());
  EXPECT_TRUE(r->featureQuery(12));
  EXPECT_EQ(r->textQuery(), "");
}

TEST(NullRenderer, CountsFramesSeparatelyFromStatistics) {
  cRefPtr<cRenderer> r = nullRenderer();
  cRefPtr<cTarget> target;
  r->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {8, 8}), 0);
  EXPECT_TRUE(r->targetBegin(target, 0));
  EXPECT_TRUE(r->targetEnd());
  EXPECT_TRUE(r->targetPresent(target));

  tRenderStatistics s;
  // A value set beforehand shows that statisticsGet overwrites the caller's record instead of
  // adding to it.
  s.drawCalls = 99;
  r->statisticsGet(s);
  EXPECT_EQ(s.frames, 1);
  EXPECT_EQ(s.primitives + s.drawCalls + s.materials + s.reserved + s.vertexBytes + s.indexBytes, 0);
  EXPECT_EQ(r->frameCount(), 1u);

  // Presenting is what counts a frame: this second call has no targetBegin or targetEnd around it,
  // yet frameCount() reaches 2. The reset clears the frames in the statistics and leaves that
  // running total alone.
  r->targetPresent(target);
  r->statisticsReset();
  r->statisticsGet(s);
  EXPECT_EQ(s.frames, 0);
  EXPECT_EQ(r->frameCount(), 2u);
}

TEST(NullRenderer, DrawsNothingAndAnswersNeutrally) {
  cRefPtr<cRenderer> r = nullRenderer();
  cRefPtr<cEffect> effect;
  r->effect(effect, "Standard", {});
  EXPECT_FALSE(effect);
  cRefPtr<cTextureBuffer> loaded;
  r->textureLoad(loaded, "any.dds");
  EXPECT_FALSE(loaded);
  // An empty effect has 0 passes to loop over and renderEnd still reports success, so a caller's
  // begin, loop and end sequence runs through without a special case.
  EXPECT_EQ(r->renderBegin(effect), 0);
  EXPECT_TRUE(r->renderEnd());
  EXPECT_TRUE(r->renderAll(effect, nullptr, nullptr, nullptr, 0, ~0u));
  EXPECT_EQ(r->occlusionQueryCount(), 0u);
  EXPECT_EQ(r->occlusionResult(0, false), 2);
  EXPECT_EQ(r->textPrintf({0, 0, 0}, 1, cColour(), "%s", "x"), 0);
  EXPECT_EQ(r->effectIdCount(), 0);

  // Starting from 5 makes the written zeros visible. Depth starts at 7 to show the opposite: a
  // caller that needs a depth must set one first.
  cVector2<float> pixel(5, 5);
  float depth = 7;
  r->projectWorld(pixel, {1, 2, 3}, &depth);
  EXPECT_EQ(pixel, cVector2<float>(0, 0));
  EXPECT_EQ(depth, 7);  // not written
  cVector4<float> clip(5, 5, 5, 5);
  r->transformObject(clip, {1, 2, 3});
  EXPECT_EQ(clip, cVector4<float>(0, 0, 0, 0));
}

TEST(NullRenderer, Targets) {
  cRefPtr<cRenderer> r = nullRenderer();
  int window = 0;
  cRefPtr<cTarget> t;
  r->targetCreate(t, &window, cBounds2<int>({10, 20}, {110, 70}), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->deviceContext(), &window);
  EXPECT_TRUE(t->flag());
  // The rectangle runs from (10, 20) to (110, 70), so 100 / 50 gives 2.
  EXPECT_FLOAT_EQ(t->aspect(), 2.0f);
  t->rectSet(cBounds2<int>({0, 0}, {0, 50}), false);
  EXPECT_FALSE(t->flag());
  EXPECT_EQ(t->rect(), cBounds2<int>({0, 0}, {0, 50}));
  // A width of 0 would give 0 / 50 = 0, but an empty rectangle answers with the neutral ratio 1.
  EXPECT_FLOAT_EQ(t->aspect(), 1.0f);
  // A height of 0 would divide by zero.
  t->rectSet(cBounds2<int>({0, 0}, {50, 0}), false);
  EXPECT_FLOAT_EQ(t->aspect(), 1.0f);
  EXPECT_FALSE(t->imageRead(nullptr));

  cRefPtr<cTarget> offscreen;
  r->targetCreateOffscreen(offscreen, cBounds2<int>({0, 0}, {8, 8}), 0x23);
  EXPECT_EQ(offscreen->deviceContext(), nullptr);
  EXPECT_FALSE(offscreen->flag());
}

TEST(NullRenderer, BuffersKeepOnlyTheirFormat) {
  cRefPtr<cRenderer> r = nullRenderer();
  const std::vector<tVertexStream> format = {{Util::kValueVector3f, false, kVertexPosition},
                                             {Util::kValueColour, true, kVertexColour}};
  cRefPtr<cVertexBuffer> vb;
  r->vertexBufferCreate(vb, format, 100);
  ASSERT_TRUE(vb);
  ASSERT_EQ(vb->streamCount(), 2);
  EXPECT_EQ(vb->stream(1), format[1]);
  // No storage stands behind the 100 vertices, so the size is 0 and lock() refuses even the first
  // 10 of them. Callers must check its result before they use data.
  EXPECT_EQ(vb->byteSize(), 0);
  void* data = nullptr;
  int stride = 0;
  EXPECT_FALSE(vb->lock(0, 0, 10, &data, &stride));
  const cVector3<float> points[2] = {{1, 2, 3}, {4, 5, 6}};
  vb->fill(kVertexPosition, points, 0, 2, 0, 0);

  cRefPtr<cIndexBuffer> ib;
  r->indexBufferCreate(ib, 0, 30, true);
  ASSERT_TRUE(ib);
  EXPECT_FALSE(ib->lock(0, 30, &data));
  EXPECT_EQ(ib->byteSize(), 0);

  cRefPtr<cTextureBuffer> textures[3];
  r->textureCreate(textures[0], 5, 64, 64, kTextureMipmaps);
  r->textureCreateVolume(textures[1], 5, 8, 8, 8, 0);
  r->textureCreateCube(textures[2], 5, 32, 32, kTextureRenderTarget);
  // The three were asked for different sizes and kinds, yet each reports a size of 1, ignores its
  // setters and has no image, even the one created as a render target.
  for (auto& t : textures) {
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width() * t->height() * t->depth(), 1);
    t->borderColourSet(cColour(1, 2, 3, 4));
    EXPECT_EQ(t->borderColour(), cColour(0, 0, 0, 255));
    t->filterSet(1);
    EXPECT_EQ(t->filter(), 0);
    EXPECT_FALSE(t->isResident());
    EXPECT_FALSE(t->image());
  }
}

TEST(NullRenderer, InvalidateAndRestoreFireTheSharedEvents) {
  cRefPtr<cRenderer> r = nullRenderer();
  std::vector<std::string> heard;
  auto listen = [&](const char* event) {
    // Capturing r by reference adds no count, so the check of count() at the end measures just
    // what the contexts held. The local renderer pointer drops its own reference when the callback
    // returns.
    cRefPtr<Util::cAction> action(new cCallbackAction([&heard, &r, event](Util::cContext& context) {
      cRefPtr<Util::cRefCount> renderer;
      int classes = 0;
      EXPECT_TRUE(context.argument("renderer")->get(renderer));
      EXPECT_TRUE(context.argument("classes")->get(classes));
      EXPECT_EQ(context.argumentCount(), 2);
      heard.push_back(std::string(event) + (renderer.get() == r.get() ? " self " : " other ") +
                      std::to_string(classes));
    }));
    Util::cEvent::find(event)->add(action, nullptr);
    return action;
  };
  auto onInvalidate = listen("Renderer.Invalidate");
  auto onRestore = listen("Renderer.Restore");

  r->invalidate();
  r->restore();
  EXPECT_EQ(heard, (std::vector<std::string>{"Renderer.Invalidate self 65535", "Renderer.Restore self 65535"}));
  EXPECT_EQ(r->count(), 1);  // the contexts let go of it

  // The events are shared beyond this test, while the callbacks refer to its locals heard and r.
  // Left registered, they would touch dead variables the next time an event fires.
  Util::cEvent::find("Renderer.Invalidate")->remove(onInvalidate);
  Util::cEvent::find("Renderer.Restore")->remove(onRestore);
}

}  // namespace
