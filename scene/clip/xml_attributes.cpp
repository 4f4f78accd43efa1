/*
 * Turns values into attribute text and back. Writers format a value and hand it to TinyXML;
 * strings first pass through xmlText, which makes them UTF-8 and drops what XML cannot hold.
 * Readers give the attribute's text, null when it is missing, to fromString, which settles the
 * defaults. Whole documents are converted to UTF-8 in the same way before they are parsed.
 */
#include "scene/clip/xml_attributes.h"

#include <tinyxml.h>

#include "util/base/format.h"
#include "util/system/log.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// Windows-1252 bytes 0x80..0x9F; the five the code page leaves undefined
// map to the control characters of the same value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The length of the well-formed UTF-8 sequence at text[i]; 0 when there is
// none (a stray continuation byte, a cut or overlong sequence, a surrogate,
// beyond U+10FFFF).
size_t utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t n;
  char32_t cp, min;
  // Leads 0xC0 and 0xC1 could only begin overlong forms and those from 0xF5 lie beyond U+10FFFF,
  // so they give 0, as do stray continuation bytes. `min` is the smallest code point that needs n
  // bytes.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, cp = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, cp = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, cp = lead & 0x07, min = 0x10000;
  else return 0;
  // Must come before the loop, which reads up to text[i + n - 1].
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80
  // to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Has no four-byte form, so it holds up to U+FFFF; the largest value textToUtf8 passes is 0x2122,
// from the table.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// What an XML 1.0 document can hold of a UTF-8 text: the control
// characters other than tab, line feed and carriage return cannot appear
// even as character references, so they are left out.
std::string xmlText(std::string_view value) {
  std::string text = textToUtf8(value);
  // Filtering byte by byte cannot break a character, because every byte of a multi-byte UTF-8
  // sequence is 0x80 or above.
  std::erase_if(text, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
  });
  return text;
}

}  // namespace

std::string textToUtf8(std::string_view text) {
  // All or nothing: one malformed sequence makes the whole text Windows-1252. A lone 0xE9 then
  // becomes C3 A9, and 0x80 becomes U+20AC, written E2 82 AC.
  if (validUtf8(text)) return std::string(text);
  std::string out;
  // An estimate only: bytes below 0x80 take one byte, most others two, and some from the table
  // three.
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? char32_t(kCp1252High[b - 0x80]) : char32_t(b));
  }
  return out;
}

void xmlWriteString(TiXmlElement& element, const char* name, std::string_view value) {
  element.SetAttribute(name, xmlText(value));
}

void xmlWriteFloat(TiXmlElement& element, const char* name, float value) {
  // "%g" keeps six significant digits, so 1234.5678 is written as 1234.57 and reads back as that.
  element.SetAttribute(name, formatString("%g", double(value)));
}

void xmlWriteVector(TiXmlElement& element, const char* name, const Base::cVector3<float>& value) {
  element.SetAttribute(name, formatString("(%g,%g,%g)", double(value.x), double(value.y), double(value.z)));
}

void xmlWriteColour(TiXmlElement& element, const char* name, const Base::cColour& value) {
  element.SetAttribute(name, formatString("(%d,%d,%d,%d)", int(value.blue), int(value.green), int(value.red),
                                          int(value.alpha)));
}

void xmlWriteBool(TiXmlElement& element, const char* name, bool value) { element.SetAttribute(name, value ? 1 : 0); }

std::string xmlReadString(const TiXmlElement& element, const char* name) {
  return fromString<std::string>(element.Attribute(name));
}

float xmlReadFloat(const TiXmlElement& element, const char* name) {
  return fromString<float>(element.Attribute(name));
}

Base::cVector3<float> xmlReadVector(const TiXmlElement& element, const char* name) {
  return fromString<Base::cVector3<float>>(element.Attribute(name));
}

Base::cColour xmlReadColour(const TiXmlElement& element, const char* name) {
  return fromString<Base::cColour>(element.Attribute(name));
}

bool xmlReadBool(const TiXmlElement& element, const char* name) { return fromString<bool>(element.Attribute(name)); }

bool xmlParse(TiXmlDocument& document, std::string_view text) {
  const std::string utf8 = textToUtf8(text);
  // Drops what an earlier parse left, so a document can be used again.
  document.Clear();
  // The encoding is stated because the text is UTF-8 by now, whatever its declaration says.
  document.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error()) {
    logError("XML: %s (row %d, column %d)\n", document.ErrorDesc(), document.ErrorRow(), document.ErrorCol());
    return false;
  }
  return true;
}

std::string xmlPrint(const TiXmlElement& element) {
  TiXmlPrinter printer;
  element.Accept(&printer);
  return printer.Str();
}

}  // namespace Tarnwick::Scene
