// A renderer plug-in for the loader tests. Its renderer is the null
// renderer under another name, built into this module, and its description
// tells what it was created with. Compile definitions choose what the
// plug-in gets wrong.
#include <string>

#include "util/base/export.h"
#include "util/renderer/renderer_null.h"

using namespace Tarnwick::Renderer;

namespace {

class cTestPluginRenderer : public cRendererNull {
 public:
  cTestPluginRenderer(int layerCount, const char* const* layerNames, int a, int b)
      : layerCount_(layerCount), layerNames_(layerNames), a_(a), b_(b) {}

  const char* name() override { return "TestPlugin " TW_TEST_NAME; }
  // "count:name,name,...;a,b", read from the layer names kept by pointer.
  const char* description() override {
    text_ = std::to_string(layerCount_) + ":";
    for (int i = 0; i < layerCount_; ++i) text_ += (i ? "," : "") + std::string(layerNames_[i]);
    text_ += ";" + std::to_string(a_) + "," + std::to_string(b_);
    return text_.c_str();
  }

 private:
  int layerCount_;
  const char* const* layerNames_;
  int a_, b_;
  std::string text_;
};

}  // namespace

#ifndef TW_TEST_NO_INTERFACE
TW_EXPORT int Tarnwick_RendererInterface() { return TW_TEST_VERSION; }
#endif

#ifndef TW_TEST_NO_CREATE
TW_EXPORT cRenderer* Tarnwick_RendererCreate(int layerCount, const char* const* layerNames, int a, int b) {
#ifdef TW_TEST_CREATE_NULL
  (void)layerCount, (void)layerNames, (void)a, (void)b;
  return nullptr;
#else
  return new cTestPluginRenderer(layerCount, layerNames, a, b);
#endif
}
#endif

TW_EXPORT const char* Tarnwick_RendererName() { return TW_TEST_NAME; }

// Drops one reference from the plug-in's own code, as a plug-in does with
// objects it holds internally.
TW_EXPORT void TestPlugin_Release(cRenderer* renderer) { renderer->release(); }
