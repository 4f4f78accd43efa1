// Selecting the renderer by name: test plug-ins built by the suite (see
// tests/renderer/test_plugin.cpp) in a folder that a temporary registry
// names as the install folder, the fallback to the null renderer, the
// initialisation flags, the offscreen and window targets, and what happens
// to the renderer that is replaced.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/system/registry.h"
#include "platform/window/window_headless.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/support/debug_capture.h"
#include "tests/support/temp_registry.h"
#include "util/event/member_action.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Platform::eRegistryHive;
using Renderer::cRenderer;
using Renderer::cTarget;
using Util::cRefPtr;
using tRect = cApplication::tRect;
using tPoint = cApplication::tPoint;

const std::string kPlugins = TW_RENDERER_PLUGINS;

bool isLoaded(const std::string& name) {
  const std::string path = kPlugins + "mobuRenderer" + name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

std::string layerList() {
  std::string names;
  for (int i = 0; i < Renderer::kRenderLayerCount; ++i) names += (i ? "," : "") + std::string(Renderer::kRenderLayerNames[i]);
  return names;
}

class RendererSelection : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.make("tw_rendersel", kPlugins.c_str()));
    app = new cApplication;
  }
  void TearDown() override {
    app = nullptr;
    registry_.release();
  }

  cTempRegistry registry_;
  cRefPtr<cApplication> app;
};

TEST_F(RendererSelection, NamesGiveThePlugInOrTheNullRendererWithAnEightByEightTarget) {
  const struct {
    const char* name;
    const char* renderer;  // the name the renderer reports
    bool logged;           // "Could not load renderer" was written
  } cases[] = {
      {"V6", "TestPlugin V6", false},      {"v6", "TestPlugin V6", false}, {"V5", "Null", true},
      {"Missing", "Null", true},           {"CreateNull", "Null", true},   {"none", "Null", false},
      {"", "Null", false},                 {"../V6", "Null", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cDebugCapture log;
    app->rendererLoad(c.name, true);
    ASSERT_TRUE(app->renderer());
    EXPECT_STREQ(app->renderer()->name(), c.renderer);
    EXPECT_EQ(log.has("Could not load renderer \"" + std::string(c.name) + "\"\n"), c.logged) << log.text();
    ASSERT_TRUE(app->target());
    EXPECT_EQ(app->target()->rect(), tRect(tPoint(0, 0), tPoint(8, 8)));
    EXPECT_EQ(app->renderer()->flags(), 0x63);
    const bool plugin = std::string(c.renderer) != "Null";
    if (plugin) {
      // Created with the 21 layer names, which it reads back by pointer.
      EXPECT_EQ(app->renderer()->description(), "21:" + layerList() + ";0,0");
      // Never the null device context, which would tell it to let go.
      auto* drawable = static_cast<const Platform::tWindowDrawable*>(app->renderer()->deviceContext());
      ASSERT_TRUE(drawable);
      EXPECT_EQ(drawable->kind, Platform::eDrawableKind::Headless);
      EXPECT_EQ(drawable->width, 8);
      EXPECT_EQ(drawable->height, 8);
      EXPECT_EQ(app->target()->deviceContext(), drawable);
    } else {
      EXPECT_EQ(app->renderer()->deviceContext(), nullptr);
    }
  }
}

TEST_F(RendererSelection, AntialiasingChoosesTheInitialisationFlags) {
  const struct {
    Util::eAntialiasing setting;
    int flags;
  } cases[] = {{Util::eAntialiasing::None, 0x23}, {Util::eAntialiasing::Low, 0x63}, {Util::eAntialiasing::High, 0xA3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    app->antialiasingSet(c.setting);
    app->rendererLoad("V6", true);
    EXPECT_EQ(app->renderer()->flags(), c.flags);
    app->rendererLoad("none", true);
    EXPECT_EQ(app->renderer()->flags(), c.flags);
  }
}

// Counts "Renderer.Invalidate" events.
struct cInvalidations {
  void count(cRefPtr<Util::cContext>&, Util::cEvent*) { ++n; }
  int n = 0;
  Util::cActionMember<cInvalidations> action{"Renderer.Invalidate", this, &cInvalidations::count};
};

TEST_F(RendererSelection, TheOldRendererIsInvalidatedAndDroppedAndTheViewDrawsWithTheNewOne) {
  cRefPtr<cScene> scene(new cScene("Selection-Scene"));
  cRefPtr<cView> view(new cView("Selection-View"));
  cApplicationAccess::view(*app) = view;

  app->rendererLoad("V6", true);
  EXPECT_EQ(view->renderer(), app->renderer());
  ASSERT_TRUE(isLoaded("V6"));
  cRefPtr<cTarget> oldTarget = app->target();
  const cRenderer* oldRenderer = app->renderer();

  cInvalidations invalidations;
  app->rendererLoad("none", true);
  EXPECT_EQ(invalidations.n, 1);
  EXPECT_NE(app->renderer(), oldRenderer);
  EXPECT_EQ(view->renderer(), app->renderer());
  EXPECT_NE(app->target(), oldTarget);
  // Only this test still holds the old target, which keeps the plug-in.
  EXPECT_EQ(oldTarget->count(), 1);
  oldTarget = nullptr;
  EXPECT_FALSE(isLoaded("V6"));

  cApplicationAccess::view(*app) = nullptr;
  view = nullptr;
  scene = nullptr;
  cScene::currentSet(nullptr);
}

TEST_F(RendererSelection, OnTheEngineWindowTheRendererTakesItsDrawableAndTheTargetRegion) {
  Platform::cWindowHeadless window(640, 480);
  cApplicationAccess::window(*app) = &window;
  cApplicationAccess::targetRegion(*app) = tRect(tPoint(10, 20), tPoint(650, 500));
  app->rendererLoad("V6", false);
  EXPECT_EQ(app->renderer()->deviceContext(), window.drawable());
  EXPECT_EQ(app->target()->deviceContext(), window.drawable());
  EXPECT_EQ(app->target()->rect(), tRect(tPoint(10, 20), tPoint(650, 500)));
  // Offscreen again, as when the window goes.
  app->rendererLoad("none", true);
  EXPECT_EQ(app->target()->rect(), tRect(tPoint(0, 0), tPoint(8, 8)));
  cApplicationAccess::window(*app) = nullptr;
}

}  // namespace
}  // namespace Tarnwick::Test
