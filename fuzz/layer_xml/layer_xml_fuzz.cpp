// Reads arbitrary text as a layer's XML element, as a layer export is
// imported: child layers, editables under World whose files are merged
// (through a merge that puts a small model with contact points under them)
// and stood on their contact points, tinted by their layers. Then the tree
// writes itself out again, and everything goes with the scene.
#include <tinyxml.h>

#include <cstdint>
#include <string_view>

#include "scene/core/application_services.h"
#include "scene/core/node_merged_scene.h"
#include "scene/clip/xml_attributes.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_geometry.h"
#include "scene/node/layer.h"
#include "scene/node/node_contact_point.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

class cFuzzServices : public cApplicationServices {
 public:
  bool sceneMerge(const cRefPtr<Util::cFile>&, const Base::cMatrix4<float>* transform, const char* source,
                  cRefPtr<cNodeMergedScene>* node) override {
    cRefPtr<cNodeMergedScene> merged(new cNodeMergedScene("Merged", source));
    if (transform) merged->transformSet(*transform);
    if (node) *node = merged;
    for (float x : {-1.0f, 1.0f}) {
      cRefPtr<cNode> contact(new cNodeContactPoint("Foot", 0.5f));
      contact->transformSet(Base::cMatrix4<float>::translation(x, 0.5f, 0));
      contact->parentSet(merged);
    }
    cRefPtr<cNodeGeometry> body(new cNodeGeometry("Body"));
    body->partsSet({{cRefPtr<cMesh>(new cMesh("Mesh")), cRefPtr<cMaterial>(new cMaterial("Paint"))}, {}});
    body->parentSet(merged);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cFuzzServices services;
  cApplicationServices::install(&services);

  // As every import reads outside text: through the engine's own entry,
  // which hands TinyXML nothing it would read past.
  TiXmlDocument document;
  xmlParse(document, std::string_view(reinterpret_cast<const char*>(data), size));
  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    cRefPtr<cLayer> layer(new cLayer);
    layer->fromXml(document.RootElement());
    TiXmlPrinter printer;
    TiXmlElement* written = layer->toXml();
    written->Accept(&printer);
    delete written;
    // A frame: editables follow their layers' enabled state.
    scene->update();
  }
  scene.reset();
  cApplicationServices::install(nullptr);
  return 0;
}
