// Reads arbitrary bytes as a ".layers" text and as a material from a scene
// file's object stream, then validates the material the way the first frame
// does: effect text or effect name, binding its values, applying them.
#include <cstdint>
#include <string>

#include "fuzz/support/object_read.h"
#include "fuzz/support/shade_links.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "tests/support/recording_renderer.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)layerMaskParse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.layers");

  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    const Fuzz::cObjectHeld object = Fuzz::objectRead(data, size);
    if (auto* material = dynamic_cast<cMaterial*>(object.get())) {
      cRefPtr<Test::cRecordingRenderer> renderer = new Test::cRecordingRenderer;
      Test::tEffectScript script;
      for (const cRefPtr<cParameterValueBase>& value : material->parameters())
        script.parameters.push_back({"p", value->nameString(), value->typeId(), 1, {}});
      renderer->effectScriptDefaultSet(script);
      // Trees that refer to themselves are refused by the generator.
      material->validate(renderer.get());
      for (const cRefPtr<cParameterValueBase>& value : material->parameters()) (void)value->describe();
      material->invalidate(renderer.get());
    }
  }
  Fuzz::shadeLinksCut(*scene);
  return 0;
}
