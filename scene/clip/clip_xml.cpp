// The clips' XML elements: one element per clip, every value an attribute
// in the value layer's text forms (floats "%g", vectors "(x,y,z)", colours
// "(b,g,r,a)", flags as the integers 1 and 0). Only what a user edits
// travels: the name, the geometry and the plane's flags, not the companion
// nodes and not the enabled state. Reading stores into the members without
// telling observers; an attribute that is missing reads as the value
// layer's default for no text.
#include <tinyxml.h>

#include "scene/clip/clip.h"
#include "scene/clip/clip_box.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cColour;
using Base::cVector3;

namespace {

void write(TiXmlElement& element, const char* name, const cVector3<float>& value) {
  element.SetAttribute(name, toString(value));
}
void write(TiXmlElement& element, const char* name, float value) { element.SetAttribute(name, toString(value)); }
void write(TiXmlElement& element, const char* name, bool value) { element.SetAttribute(name, value ? 1 : 0); }
void write(TiXmlElement& element, const char* name, cColour value) { element.SetAttribute(name, toString(value)); }

template <class T>
void read(const TiXmlElement& element, const char* name, T& value) {
  value = fromString<T>(element.Attribute(name));
}

TiXmlElement* elementNamed(const char* type, const std::string& name) {
  auto* element = new TiXmlElement(type);
  element->SetAttribute("name", name);
  return element;
}

}  // namespace

TiXmlElement* cClipBox::toXml() {
  TiXmlElement* element = elementNamed("ClipBox", name_);
  write(*element, "centre", centre_);
  write(*element, "size", size_);
  write(*element, "rotation", rotation_);
  return element;
}

void cClipBox::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(fromString<std::string>(element->Attribute("name")));
  read(*element, "centre", centre_);
  read(*element, "size", size_);
  read(*element, "rotation", rotation_);
  handlesUpdate();
}

TiXmlElement* cClipCylinder::toXml() {
  TiXmlElement* element = elementNamed("ClipCylinder", name_);
  write(*element, "centre", centre_);
  write(*element, "radius", radius_);
  return element;
}

void cClipCylinder::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(fromString<std::string>(element->Attribute("name")));
  read(*element, "centre", centre_);
  read(*element, "radius", radius_);
}

TiXmlElement* cClipFog::toXml() {
  TiXmlElement* element = elementNamed("ClipFog", name_);
  write(*element, "centre", centre_);
  write(*element, "hither", hither_);
  write(*element, "yon", yon_);
  write(*element, "hitherDensity", hitherDensity_);
  write(*element, "yonDensity", yonDensity_);
  write(*element, "colour", colour_);
  return element;
}

void cClipFog::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(fromString<std::string>(element->Attribute("name")));
  read(*element, "centre", centre_);
  read(*element, "hither", hither_);
  read(*element, "yon", yon_);
  read(*element, "hitherDensity", hitherDensity_);
  read(*element, "yonDensity", yonDensity_);
  read(*element, "colour", colour_);
}

TiXmlElement* cClipPlane::toXml() {
  TiXmlElement* element = elementNamed("ClipPlane", name_);
  write(*element, "point1", point1_);
  write(*element, "point2", point2_);
  write(*element, "point3", point3_);
  write(*element, "showReverse", showReverse_);
  write(*element, "showGuide", showGuide_);
  return element;
}

void cClipPlane::fromXml(TiXmlElement* element) {
  if (!element) return;
  nameSet(fromString<std::string>(element->Attribute("name")));
  read(*element, "point1", point1_);
  read(*element, "point2", point2_);
  read(*element, "point3", point3_);
  // The guide keeps its enabled state whatever the element says.
  read(*element, "showReverse", showReverse_);
  read(*element, "showGuide", showGuide_);
}

}  // namespace Tarnwick::Scene
