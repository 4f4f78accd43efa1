// The attribute forms of the clip and measure XML elements, written and read
// through TinyXML. Every number is formatted and parsed in the C locale.
//
//   string   as it is; text that is not UTF-8 is taken as Windows-1252 and
//            written as UTF-8. Missing: empty.
//   float    "%g". Missing or unreadable: 0.
//   vector   "(x,y,z)", each "%g". Components not read: 0.
//   colour   "(b,g,r,a)", the bytes in memory order, each "%d". Missing:
//            (255, 255, 255, 255); bytes not read: 0, alpha 255.
//   bool     "1" or "0". Read: false for a missing text and for "false",
//            "f" or "0" in any case; true for anything else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/math/colour.h"
#include "util/math/vector.h"

class TiXmlDocument;
class TiXmlElement;

namespace Tarnwick::Scene {

void xmlWriteString(TiXmlElement& element, const char* name, std::string_view value);
void xmlWriteFloat(TiXmlElement& element, const char* name, float value);
void xmlWriteVector(TiXmlElement& element, const char* name, const Base::cVector3<float>& value);
void xmlWriteColour(TiXmlElement& element, const char* name, const Base::cColour& value);
void xmlWriteBool(TiXmlElement& element, const char* name, bool value);

std::string xmlReadString(const TiXmlElement& element, const char* name);
float xmlReadFloat(const TiXmlElement& element, const char* name);
Base::cVector3<float> xmlReadVector(const TiXmlElement& element, const char* name);
Base::cColour xmlReadColour(const TiXmlElement& element, const char* name);
bool xmlReadBool(const TiXmlElement& element, const char* name);

// The text unchanged when it is valid UTF-8; otherwise every byte read as
// Windows-1252 and encoded as UTF-8.
std::string textToUtf8(std::string_view text);

// Parses a document from bytes after textToUtf8. False, with a log line
// naming TinyXML's error, when the text is not well-formed XML.
bool xmlParse(TiXmlDocument& document, std::string_view text);

// The element as XML text.
std::string xmlPrint(const TiXmlElement& element);

}  // namespace Tarnwick::Scene
