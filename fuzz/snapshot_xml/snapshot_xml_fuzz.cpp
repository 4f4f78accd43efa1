// Reads arbitrary text as a snapshot's XML element, as a snapshot export is
// imported into a fresh snapshot under World: its name, description,
// transform and camera settings. Then the snapshot writes itself out again,
// a frame updates the tree, and everything goes with the scene.
#include <tinyxml.h>

#include <cstdint>
#include <string_view>

#include "scene/clip/xml_attributes.h"
#include "scene/core/scene.h"
#include "scene/node/node_snapshot.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As every import reads outside text: through the engine's own entry,
  // which hands TinyXML nothing it would read past.
  TiXmlDocument document;
  xmlParse(document, std::string_view(reinterpret_cast<const char*>(data), size));
  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    cRefPtr<cNodeSnapshot> snapshot(new cNodeSnapshot);
    snapshot->parentSet(scene->world());
    snapshot->fromXml(document.RootElement());
    TiXmlPrinter printer;
    TiXmlElement* written = snapshot->toXml();
    written->Accept(&printer);
    delete written;
    scene->update();
    snapshot->parentSet(nullptr);
  }
  scene.reset();
  return 0;
}
