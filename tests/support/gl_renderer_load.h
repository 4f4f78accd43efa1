// Loads the GL renderer into a test's application, from the plug-in of this
// build (TW_RENDERER_GL_DIR, which a temporary registry names as the install
// folder), and checks that it is that plug-in which answered.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "scene/application/application.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {

// Call through ASSERT_NO_FATAL_FAILURE.
inline void glRendererLoad(Scene::cApplication& app, const std::string& pluginDir) {
  Util::cGateLock lock(*app.rendererGate());
  app.rendererLoad("GL", true);
  void* plugin = dlopen((pluginDir + "mobuRendererGL.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_TRUE(plugin) << "the GL plug-in did not load";
  dlclose(plugin);
}

}  // namespace Tarnwick::Test
