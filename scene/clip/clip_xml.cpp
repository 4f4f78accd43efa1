// The clips' XML elements: one element per clip, every value an attribute
// in the shared clip and measure attribute forms. Only what a user edits
// travels: the name, the geometry and the plane's flags, not the companion
// nodes and not the enabled state. Reading stores into the members without
// telling observers.
#include <tinyxml.h>

#include "scene/clip/clip.h"
#include "scene/clip/clip_box.h"
#include "scene/clip/xml_attributes.h"

namespace Tarnwick::Scene {

namespace {

TiXmlElement* elementNamed(const char* type, const std::string& name) {
  auto* element = new TiXmlElement(type);
  xmlWriteString(*element, "name", name);
  return element;
}

}  // namespace

TiXmlElement* cClipBox::toXml() {
  TiXmlElement* element = elementNamed("ClipBox", name_);
  xmlWriteVector(*element, "centre", centre_);
  xmlWriteVector(*element, "size", size_);
  xmlWriteFloat(*element, "rotation", rotation_);
  return element;
}

void cClipBox::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(xmlReadString(*element, "name"));
  centre_ = xmlReadVector(*element, "centre");
  size_ = xmlReadVector(*element, "size");
  rotation_ = xmlReadFloat(*element, "rotation");
  handlesUpdate();
}

TiXmlElement* cClipCylinder::toXml() {
  TiXmlElement* element = elementNamed("ClipCylinder", name_);
  xmlWriteVector(*element, "centre", centre_);
  xmlWriteFloat(*element, "radius", radius_);
  return element;
}

void cClipCylinder::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(xmlReadString(*element, "name"));
  centre_ = xmlReadVector(*element, "centre");
  radius_ = xmlReadFloat(*element, "radius");
}

TiXmlElement* cClipFog::toXml() {
  TiXmlElement* element = elementNamed("ClipFog", name_);
  xmlWriteVector(*element, "centre", centre_);
  xmlWriteFloat(*element, "hither", hither_);
  xmlWriteFloat(*element, "yon", yon_);
  xmlWriteFloat(*element, "hitherDensity", hitherDensity_);
  xmlWriteFloat(*element, "yonDensity", yonDensity_);
  xmlWriteColour(*element, "colour", colour_);
  return element;
}

void cClipFog::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(xmlReadString(*element, "name"));
  centre_ = xmlReadVector(*element, "centre");
  hither_ = xmlReadFloat(*element, "hither");
  yon_ = xmlReadFloat(*element, "yon");
  hitherDensity_ = xmlReadFloat(*element, "hitherDensity");
  yonDensity_ = xmlReadFloat(*element, "yonDensity");
  colour_ = xmlReadColour(*element, "colour");
}

TiXmlElement* cClipPlane::toXml() {
  TiXmlElement* element = elementNamed("ClipPlane", name_);
  xmlWriteVector(*element, "point1", point1_);
  xmlWriteVector(*element, "point2", point2_);
  xmlWriteVector(*element, "point3", point3_);
  xmlWriteBool(*element, "showReverse", showReverse_);
  xmlWriteBool(*element, "showGuide", showGuide_);
  return element;
}

void cClipPlane::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(xmlReadString(*element, "name"));
  point1_ = xmlReadVector(*element, "point1");
  point2_ = xmlReadVector(*element, "point2");
  point3_ = xmlReadVector(*element, "point3");
  // The guide keeps its enabled state whatever the element says.
  showReverse_ = xmlReadBool(*element, "showReverse");
  showGuide_ = xmlReadBool(*element, "showGuide");
}

}  // namespace Tarnwick::Scene
