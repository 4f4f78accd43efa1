// Animations that a scene file reaches only through connections (a node's
// transform follows an evaluator, whose time follows a timeline; neither is
// in the node tree), as a user meets them: the demo scene the build writes,
// loaded and drawn by the GL plug-in on Mesa at two times of a virtual
// clock; a scene saved and loaded again in both file forms, and merged; and
// mobuview drawing the demo for a short and a longer while, its screenshots
// read back by ImageMagick.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "scene/animation/animation.h"
#include "scene/animation/evaluator.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/core/node.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_registry.h"
#include "util/image/image_memory.h"
#include "util/object/connection.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Base::cVector3;
using Platform::eRegistryHive;
using Util::cRefPtr;

constexpr int kWidth = 320, kHeight = 240;

// A picture read back from the renderer: rows of blue, green, red bytes.
struct tPicture {
  std::vector<uint8_t> bytes;
  // The pixels of the rectangle, row by row.
  std::vector<uint8_t> crop(int x0, int y0, int x1, int y1) const {
    std::vector<uint8_t> out;
    for (int y = y0; y < y1; ++y)
      out.insert(out.end(), bytes.begin() + (y * kWidth + x0) * 3, bytes.begin() + (y * kWidth + x1) * 3);
    return out;
  }
};

// The singleton on its default scene, a virtual clock, and the GL plug-in
// found in the install folder of a temporary registry.
class LoadedAnimation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    ASSERT_TRUE(registry_.make("tw_loaded_animation", TW_RENDERER_GL_DIR));
    dir = registry_.dir();
    // The effects and their layer lists, as the support archive serves them.
    support = TW_SUPPORT_DIR;
    Util::cFileManager::instance()->pathAdd(support.c_str());
    clock.install();
    app.defaultSceneCreate(1.0f);
  }
  void TearDown() override {
    {
      Util::cGateLock lock(*app.rendererGate());
      app.rendererLoad("none", true);
    }
    app.sceneDestroy();
    cScene::currentSet(nullptr);
    clock.uninstall();
    Util::cFileManager::instance()->pathRemove(support.c_str());
    registry_.release();
  }

  // One frame update, `ms` after the last one.
  void frame(int ms) {
    clock.advanceMs(uint64_t(ms));
    Util::cGateLock lock(*app.rendererGate());
    app.update();
  }

  // Draws through the GL plug-in from now on.
  void rendererGL() {
    Util::cGateLock lock(*app.rendererGate());
    app.rendererLoad("GL", true);
    void* plugin = dlopen((std::string(TW_RENDERER_GL_DIR) + "mobuRendererGL.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_TRUE(plugin) << "the GL plug-in did not load";
    dlclose(plugin);
  }

  // The view's camera drawn into a picture of its own.
  tPicture picture() {
    Util::cGateLock lock(*app.rendererGate());
    const cRefPtr<Renderer::cRenderer> renderer(app.renderer());
    const cRefPtr<cView> view = app.view();
    const cRefPtr<cNodeCamera> camera = view ? view->camera() : nullptr;
    tPicture out;
    if (!renderer || !camera) return ADD_FAILURE() << "nothing to draw with", out;
    const Base::cBounds2<int> rect({0, 0}, {kWidth, kHeight});
    cRefPtr<Renderer::cTarget> target;
    renderer->targetCreateOffscreen(target, rect, 3);
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8, rect);
    if (!target || !image) return ADD_FAILURE() << "no target or image", out;
    camera->aspectSet(float(kWidth) / float(kHeight));
    view->renderWithCamera(camera, target, 0, nullptr);
    EXPECT_TRUE(target->imageRead(image));
    const auto* data = static_cast<const uint8_t*>(image->raster(0, 0).data());
    out.bytes.assign(data, data + kWidth * kHeight * 3);
    return out;
  }

  // A new default scene in place of the one there.
  void sceneRenew() {
    app.sceneDestroy();
    app.defaultSceneCreate(1.0f);
  }

  void expectPlays(const cRefPtr<cNode>& mover);

  // Texture and buffer names alive in the renderer's context, asked of it
  // with it current: GL hands out the lowest free names.
  int glNamesAlive() {
    Util::cGateLock lock(*app.rendererGate());
    int alive = 0;
    for (GLuint name = 1; name <= 1u << 16; ++name) alive += (glIsTexture(name) ? 1 : 0) + (glIsBuffer(name) ? 1 : 0);
    return alive;
  }

  cRefPtr<cTimeline> timelineNamed(const char* name) {
    for (const cRefPtr<cTimeline>& t : app.scene()->timelines())
      if (t->nameString() == name) return t;
    return nullptr;
  }

  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{100000ull * 1000000ull};
  cTempRegistry registry_;
  fs::path dir;
  std::string support;
};

// The block on the right of the demo turns once every eight seconds on a
// timeline that only connections name.
TEST_F(LoadedAnimation, TheDemoSceneTurnsItsRightBlockAfterLoading) {
  ASSERT_TRUE(app.sceneLoadFile(TW_DEMO_SCENE, nullptr));
  rendererGL();
  const cRefPtr<cTimeline> spin = timelineNamed("Spin");
  ASSERT_TRUE(spin) << "the loaded timeline is in the scene's timeline registry";

  frame(20);  // starts the timelines, as the first frame after a load does
  frame(500);
  const tPicture early = picture();
  frame(500);
  const tPicture later = picture();
  frame(1500);
  const tPicture quarter = picture();
  if (const char* dump = std::getenv("TW_DUMP")) {
    std::ofstream out(dump, std::ios::binary);
    out << "P6 " << kWidth << " " << kHeight << " 255\n";
    for (size_t i = 0; i < early.bytes.size(); i += 3) out << early.bytes[i + 2] << early.bytes[i + 1] << early.bytes[i];
  }
  ASSERT_EQ(early.bytes.size(), size_t(kWidth * kHeight * 3));

  // The block stands on the right; the brick block in the middle stands
  // still, and so does the camera.
  auto turning = [](const tPicture& p) { return p.crop(226, 56, 290, 146); };
  auto brick = [](const tPicture& p) { return p.crop(120, 50, 200, 155); };
  EXPECT_EQ(brick(early), brick(later)) << "the camera did not move";
  EXPECT_NE(turning(early), turning(later)) << "the block turned in half a second";
  EXPECT_NE(turning(later), turning(quarter));
  EXPECT_TRUE(spin->enabled());
}

// A node under Content-Root whose transform follows an evaluator of a path,
// whose time follows a free-running timeline. The program holds the
// evaluator and the timeline here; a file holds them through the
// connections alone.
struct tMovingContent {
  explicit tMovingContent(cApplication& app) {
    mover->parentSet(app.contentRoot());
    cRefPtr<cAnimationVector3> path(new cAnimationVector3);
    path->keySet(0, {0, 0, 0});
    path->keySet(1000, {10, 0, 0});
    move = new cEvaluatorPRS("Move", path);
    along->outSet(Base::tTime(1000u));
    along->freeRunningSet(true);
    new Util::cConnectionCopy(move->attributeValue("animationTime"), along->attributeValue("output"));
    new Util::cConnectionCopy(mover->attributeValue("transform"), move->attributeValue("output"));
  }
  cRefPtr<cNode> mover{new cNodeDummy("Mover")};
  cRefPtr<cTimeline> along{new cTimeline("Along")};
  cRefPtr<cEvaluatorPRS> move;
};

// `mover` follows the timeline "Along" frame by frame: its position is the
// path at the timeline's output, a quarter of the path on after a quarter
// second.
void LoadedAnimation::expectPlays(const cRefPtr<cNode>& mover) {
  ASSERT_TRUE(mover);
  const cRefPtr<cTimeline> along = timelineNamed("Along");
  ASSERT_TRUE(along) << "the timeline is in the scene's timeline registry";
  frame(20);
  frame(100);
  const float first = mover->position().x;
  EXPECT_FLOAT_EQ(first, float(uint32_t(along->output())) / 100.0f);
  frame(250);
  EXPECT_FLOAT_EQ(mover->position().x, float(uint32_t(along->output())) / 100.0f);
  EXPECT_NE(mover->position().x, first) << "it moved on";
  EXPECT_TRUE(along->enabled());
}

// The demo loaded over itself 20 times between frames, as a host loads a
// scene with no context current: each replaced scene's textures and buffers
// leave the renderer's context at the load, and after the last load and
// frame the context holds no more of them than after the first.
TEST_F(LoadedAnimation, ReplacedScenesGiveTheirGLObjectsBackAtOnce) {
  ASSERT_NO_FATAL_FAILURE(rendererGL());
  std::vector<int> loaded, drawn;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(app.sceneLoadFile(TW_DEMO_SCENE, nullptr));
    loaded.push_back(glNamesAlive());
    frame(20);
    picture();
    drawn.push_back(glNamesAlive());
  }
  EXPECT_GT(drawn[0], loaded[0]) << "the first frame makes the scene's objects";
  for (size_t i = 1; i < drawn.size(); ++i) {
    EXPECT_LT(loaded[i], drawn[i - 1]) << "load " << i + 1 << " gives the replaced scene's objects back";
    EXPECT_LE(drawn[i], drawn[0]) << "after load " << i + 1;
  }
}

TEST_F(LoadedAnimation, SavedAndLoadedInBothFormsAndMergedItPlays) {
  {
    tMovingContent content(app);
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(compressed ? "QODF" : "QONC");
      const std::string file = (dir / (compressed ? "packed.vexa" : "plain.vexa")).string();
      app.publishFileCompressedSet(compressed);
      ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
      std::ifstream in(file, std::ios::binary);
      char tag[5] = {};
      in.read(tag, 4);
      EXPECT_STREQ(tag, compressed ? "QODF" : "QONC");
    }
  }
  sceneRenew();
  ASSERT_FALSE(timelineNamed("Along")) << "what the program made went with it";

  for (const char* name : {"plain.vexa", "packed.vexa"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(app.sceneLoadFile((dir / name).c_str(), nullptr));
    expectPlays(app.scene()->componentFind("Mover"));
    sceneRenew();
  }

  // Merged, under the merged-scene node.
  cRefPtr<cNodeMergedScene> merged;
  app.sceneMerge(Util::cFileManager::instance()->open((dir / "packed.vexa").c_str(), 0, 0), nullptr, "packed.vexa",
                 &merged);
  ASSERT_TRUE(merged);
  const std::vector<cRefPtr<cNode>> children = merged->children();
  const auto mover = std::find_if(children.begin(), children.end(),
                                  [](const cRefPtr<cNode>& n) { return n->nameString() == "Mover"; });
  ASSERT_NE(mover, children.end());
  expectPlays(*mover);
}

// What a scene file brings that only connections name goes with the nodes
// that name it: a loaded node taken out of the scene takes its evaluator
// and timeline along, and so does a merged scene taken out again, however
// often it is merged.
TEST_F(LoadedAnimation, RemovedContentTakesItsAnimationAlong) {
  const std::string file = (dir / "moving.vexa").string();
  {
    tMovingContent content(app);
    ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
  }
  ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  cScene& scene = *app.scene();
  ASSERT_TRUE(timelineNamed("Along"));
  const size_t components = scene.componentsCount(), timelines = scene.timelinesCount();
  ASSERT_TRUE(app.sceneRemove("Mover"));
  EXPECT_FALSE(timelineNamed("Along"));
  EXPECT_EQ(scene.timelinesCount(), timelines - 1);
  EXPECT_EQ(scene.componentsCount(), components - 4) << "the node, the evaluator, its path and the timeline";

  const size_t before = scene.componentsCount();
  for (int round = 0; round < 20; ++round) {
    cRefPtr<cNodeMergedScene> merged;
    ASSERT_TRUE(app.sceneMerge(Util::cFileManager::instance()->open(file.c_str(), 0, 0), nullptr, "moving.vexa",
                               &merged));
    if (round == 0) {
      const std::vector<cRefPtr<cNode>> children = merged->children();
      ASSERT_EQ(children.size(), 1u);
      expectPlays(children[0]);
    }
    merged->parentSet(nullptr);
  }
  EXPECT_EQ(scene.componentsCount(), before);
  EXPECT_EQ(scene.timelinesCount(), timelines - 1);
}

// Writes the scene-file fuzz target's seeds of loaded animations and of
// objects that own themselves:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSceneFileSeeds.
TEST_F(LoadedAnimation, DISABLED_WriteSceneFileSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const fs::path corpus = fs::path(source) / "fuzz/scene_file/corpus";
  {
    tMovingContent content(app);
    app.publishFileCompressedSet(true);
    ASSERT_TRUE(app.sceneSave((corpus / "animated").c_str(), nullptr));
  }
  sceneRenew();
  // A collision node that wraps itself; a node whose reference connection
  // names it as owner and component and holds a value that refers to it.
  cRefPtr<cNodeCollision> ring(new cNodeCollision("Ring"));
  ring->parentSet(app.contentRoot());
  ring->nodeSet(ring);
  cRefPtr<cNode> holder(new cNodeDummy("Holder"));
  holder->parentSet(app.contentRoot());
  cRefPtr<Util::cConnectionReference> reference(new Util::cConnectionReference);
  reference->values() = {Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(holder))};
  reference->owner() = holder;
  reference->components() = {holder};
  holder->connectionAdd(reference.get());
  app.publishFileCompressedSet(false);
  ASSERT_TRUE(app.sceneSave((corpus / "own_rings").c_str(), nullptr));
  ring->nodeSet(nullptr);
  reference->values().clear();
  reference->owner() = nullptr;
  reference->components().clear();
}

// The seed above of objects that own themselves, loaded and merged: the
// rings come back as they were saved, and go with the scene (the sanitizer
// run watches for what would stay).
TEST_F(LoadedAnimation, AForgedSceneFileLoadsWithItsRings) {
  const std::string seed = std::string(std::getenv("TW_SOURCE_DIR")) + "/fuzz/scene_file/corpus/own_rings";
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "loaded");
    if (merge) {
      cRefPtr<cNodeMergedScene> merged;
      ASSERT_TRUE(
          app.sceneMerge(Util::cFileManager::instance()->open(seed.c_str(), 0, 0), nullptr, "own_rings", &merged));
    } else {
      ASSERT_TRUE(app.sceneLoadFile(seed.c_str(), nullptr));
    }
    {
      // Held here only while looked at: the scene lets go of its loops
      // when it goes.
      const cRefPtr<cNode> ring = app.scene()->componentFind("Ring");
      ASSERT_TRUE(dynamic_cast<cNodeCollision*>(ring.get()));
      EXPECT_EQ(static_cast<cNodeCollision*>(ring.get())->node(), ring);
      const cRefPtr<cNode> holder = app.scene()->componentFind("Holder");
      ASSERT_TRUE(holder && holder->connections() && holder->connections()->size() == 1);
      auto* reference = dynamic_cast<Util::cConnectionReference*>((*holder->connections())[0].get());
      ASSERT_TRUE(reference);
      EXPECT_EQ(reference->owner(), holder);
      EXPECT_EQ(reference->components(), (std::vector<cRefPtr<Util::cComponent>>{holder}));
      ASSERT_EQ(reference->values().size(), 1u);
      cRefPtr<Util::cRefCount> held;
      EXPECT_TRUE(reference->values()[0]->get(held));
      EXPECT_EQ(held, holder);
    }
    sceneRenew();
  }
}

// mobuview draws the demo: after 200 frames the turning block stands at
// another angle than after 5, while the rest of the picture stays.
class MobuviewDemo : public ProgramRun {
 protected:
  // The screenshot after `frames` frames (empty when mobuview failed).
  fs::path shot(int frames) {
    const fs::path png = dir_ / ("demo-" + std::to_string(frames) + ".png");
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const tRun run = shell("env -u EGL_PLATFORM ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") +
                           "' XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                           "' LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" + std::string(TW_MOBUVIEW) + "' --frames " +
                           std::to_string(frames) + " --screenshot '" + png.string() + "' '" + TW_DEMO_SCENE + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? png : fs::path();
  }
  // A digest of the region's pixels, as ImageMagick reads them.
  std::string region(const fs::path& png, const char* geometry) {
    const fs::path text = dir_ / "digest";
    const std::string command = "convert '" + png.string() + "' -crop " + geometry +
                                " +repage -depth 8 rgb:- | md5sum >'" + text.string() + "'";
    return shellRun(command) == 0 ? fileText(text) : "";
  }
};

TEST_F(MobuviewDemo, TheRightBlockTurnsBetweenFiveAndTwoHundredFrames) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "this test needs an X display (scripts/test starts Xvfb)";
  const fs::path early = shot(5), later = shot(200);
  ASSERT_FALSE(early.empty());
  ASSERT_FALSE(later.empty());
  const char* turning = "150x210+570+148";
  const char* brick = "170x245+315+135";
  EXPECT_NE(region(early, turning), region(later, turning)) << "the block turned";
  EXPECT_EQ(region(early, brick), region(later, brick)) << "nothing else moved";
  EXPECT_NE(region(early, brick), "");
}

}  // namespace
}  // namespace Tarnwick::Test
