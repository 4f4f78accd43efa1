// The default scene's surroundings as a user sees them: the application
// singleton with its support archive draws its default scene through the
// GL plug-in on Mesa, and the pixels read back say what the grid covers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/support/gl_view.h"
#include "tests/support/temp_registry.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/renderer/renderer.h"
#include "util/system/gate.h"
#include "util/system/module.h"
#include "util/event/builtin.h"
#include "util/event/context.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Platform::eRegistryHive;
using Util::cRefPtr;

constexpr int kWidth = 800, kHeight = 600;

// One frame's pixels, top row first, three bytes each (blue, green, red).
struct tPicture {
  std::vector<uint8_t> bytes;
  const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * kWidth + size_t(x)) * 3; }
};

// The singleton as the viewer starts it (its support archive mounted), its
// default scene at a metre of 1.0, drawing through the GL plug-in found in
// the install folder of a temporary registry.
class DefaultSceneLook : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    ASSERT_TRUE(registry_.make("tw_surroundings", TW_RENDERER_GL_DIR));
    app.init(Util::moduleHandle(), "Viewer");
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    ASSERT_NO_FATAL_FAILURE(glRendererLoad(app, TW_RENDERER_GL_DIR));
  }
  void TearDown() override {
    if (!registry_.made()) return;
    {
      Util::cGateLock lock(*app.rendererGate());
      app.sceneDestroy();
    }
    app.supportUnmount();
    cScene::currentSet(nullptr);
    registry_.release();
  }

  // One update and one frame of the application's view, read back.
  tPicture frame() {
    Util::cGateLock lock(*app.rendererGate());
    app.update();
    tPicture picture;
    picture.bytes = glViewRead(app, kWidth, kHeight);
    return picture;
  }

  cApplication& app = cApplication::instance();
  cTempRegistry registry_;
};

bool differs(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > 3) return true;
  return false;
}

// The grid's widths are pixels on screen: drawn over the ground of the
// default scene (the camera at eye height over the origin, looking along
// the line through the origin), it covers a thin line, not a band that
// widens towards the viewer.
TEST_F(DefaultSceneLook, TheGridCoversOnlyASmallShareOfTheGround) {
  const tPicture withGrid = frame();
  ASSERT_TRUE(app.grid());
  app.grid()->enabledSet(false);
  const tPicture without = frame();
  ASSERT_FALSE(without.bytes.empty());

  // The ground is what the background shades grey below the horizon; the
  // sky above it is blue.
  int ground = 0, covered = 0, widest = 0, horizon = kHeight;
  for (int y = 0; y < kHeight; ++y) {
    int rowCovered = 0;
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = without.at(x, y);
      if (p[0] != p[1] || p[1] != p[2]) continue;
      horizon = std::min(horizon, y);
      ++ground;
      if (differs(p, withGrid.at(x, y))) ++rowCovered;
    }
    covered += rowCovered;
    // Past the first rows below the horizon, where the far lines across
    // the view gather, each row crosses only the line through the origin.
    if (horizon < kHeight && y > horizon + 20) widest = std::max(widest, rowCovered);
  }
  ASSERT_GT(ground, kWidth * kHeight / 4) << "the ground fills the lower half";
  EXPECT_GT(covered, 0) << "the grid shows";
  EXPECT_LT(double(covered) / double(ground), 0.05) << covered << " of " << ground << " ground pixels";
  // Four pixels wide, with a pixel of smoothing on each side.
  EXPECT_LE(widest, 6);
}

// What the default scene shows (its sky and ground, its grid) comes back
// from the scene file the viewer writes, read over the scene it shows.
TEST_F(DefaultSceneLook, ASavedAndReloadedDefaultSceneDrawsAsTheUnsavedOne) {
  const tPicture unsaved = frame();
  ASSERT_FALSE(unsaved.bytes.empty());
  const std::string file = registry_.dir() + "/default.vexa";
  ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
  {
    Util::cGateLock lock(*app.rendererGate());
    ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  }
  const tPicture reloaded = frame();
  ASSERT_EQ(reloaded.bytes.size(), unsaved.bytes.size());
  int different = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (std::memcmp(unsaved.at(x, y), reloaded.at(x, y), 3) != 0 && different++ < 3)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
  EXPECT_EQ(different, 0);
}

// A node a metre wide: the label hangs from its middle.
class cCube : public cNodeDummy {
 public:
  explicit cCube(const char* name) : cNodeDummy(name) {
    bounds_ = Base::cBounds3<float>({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  }
};

// "highlight" hangs the label under the highlighted node: a light grey box
// with the product's text, over the scene, which shows everywhere else
// (the text's picture is transparent around its box).
TEST_F(DefaultSceneLook, AHighlightLabelIsItsBoxAlone) {
  const cRefPtr<cNode> cube(new cCube("Chair"));
  cube->transformSet(Base::cMatrix4<float>::translation(0.0f, 0.0f, -5.0f));
  cube->parentSet(app.camera());
  frame();  // the first frame after a change of the scene is not settled yet
  const tPicture plain = frame();
  ASSERT_FALSE(plain.bytes.empty());

  registerApplicationCommands();
  const cRefPtr<Util::cActionBuiltin> highlight = Util::cActionBuiltin::find("highlight");
  ASSERT_TRUE(highlight);
  cRefPtr<Util::cContext> context(new Util::cContext(
      {Util::cValueOf<Util::kValueString>::create(std::string("CH-1")),
       Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(cube.get()))}));
  highlight->execute(context, nullptr);
  ASSERT_FALSE(context->error());
  const tPicture labelled = frame();

  int changed = 0, box = 0, black = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = labelled.at(x, y);
      if (!differs(p, plain.at(x, y))) continue;
      ++changed;
      if (p[0] == 220 && p[1] == 220 && p[2] == 220) ++box;
      if (p[0] < 8 && p[1] < 8 && p[2] < 8) ++black;
    }
  // The box of one line of text ("No description": there are no product
  // files), about 100 by 28 pixels: the 512 by 512 picture spans half the
  // view's width.
  EXPECT_GT(box, 1000) << "the label's box shows";
  EXPECT_LT(changed, 4000) << "only the box covers the scene (" << changed << " pixels changed)";
  EXPECT_EQ(black, 0) << "nothing black is drawn";
}

}  // namespace
}  // namespace Tarnwick::Test
