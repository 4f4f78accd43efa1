// Reads arbitrary text as a clip or measure element: the document is
// parsed (text that is not UTF-8 taken as Windows-1252), the element's name
// picks the kind, which is made by its type name and reads the element;
// then it writes itself out again, a frame updates the tree, and
// everything goes with the scene.
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/clip/xml_attributes.h"
#include "scene/core/scene.h"
#include "scene/core/scene_component.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

constexpr struct {
  const char* element;
  const char* type;
} kKinds[] = {
    {"ClipBox", "Serializable.Component.SceneComponent.Clip.Box"},
    {"ClipCylinder", "Serializable.Component.SceneComponent.Clip.Cylinder"},
    {"ClipFog", "Serializable.Component.SceneComponent.Clip.Fog"},
    {"ClipPlane", "Serializable.Component.SceneComponent.Clip.Plane"},
    {"MeasureDistance", "Serializable.Component.SceneComponent.Measure.Distance"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument document;
  if (!xmlParse(document, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  TiXmlElement* root = document.RootElement();
  if (!root) return 0;
  cRefPtr<cScene> scene = new cScene("Fuzz");
  for (const auto& kind : kKinds) {
    if (root->ValueStr() != kind.element) continue;
    const cRefPtr<Util::cSerializable> made = Util::cSerializable::create(kind.type);
    auto* component = dynamic_cast<cSceneComponent*>(made.get());
    if (!component) break;
    component->fromXml(root);
    if (TiXmlElement* written = component->toXml()) {
      xmlPrint(*written);
      delete written;
    }
    scene->update();
  }
  scene.reset();
  return 0;
}
