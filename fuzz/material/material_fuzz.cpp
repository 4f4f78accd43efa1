// Reads arbitrary bytes as a ".layers" text and as a material from a scene
// file's object stream, then validates the material the way the first frame
// does: effect text or effect name, binding its values, applying them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

void quiet(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (Platform::debugOutputHookSet(&quiet), true);
  (void)silenced;
  (void)layerMaskParse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.layers");

  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
    std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
    cRefPtr<Util::cSerializable> object;
    try {
      Util::serializeObjectRead(*stream, object);
    } catch (const Util::cFileException&) {
    }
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
  // A file can make shade nodes their own descendants: take the links apart
  // so that every node goes with the scene.
  for (const auto& component : scene->components()) {
    if (auto* shader = dynamic_cast<cShader*>(component.get()))
      for (unsigned i = 0; i < shader->childCount(); ++i) shader->childSet(i, nullptr);
    if (auto* param = dynamic_cast<cShaderParam*>(component.get())) param->valueSet(nullptr);
  }
  return 0;
}
