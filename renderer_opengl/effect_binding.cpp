/*
 * Sorts the parameters of Cg programs into what a pass has to feed: vertex streams for varying
 * inputs, and shared parameter records for uniform ones. passParameterAdd is called with one
 * parameter at a time, follows its connections to the source, and uses the name tables here to
 * turn type, semantic and stream names into codes. The parameter list is shared between passes,
 * while each pass holds indices into it with a texture unit beside each. The string helpers at the
 * end trim text and split it at commas.
 */
#include "renderer_opengl/effect_binding.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "util/renderer/renderer.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {

using Platform::cCgParameter;
using Platform::eCgDirection;
using Platform::eCgVariability;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `a` need not end in a NUL, as its length is given. Comparing the lengths first also keeps b[i]
// inside `b`.
bool equalNoCase(const char* a, size_t length, const char* b) {
  if (std::strlen(b) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
bool equalNoCase(const std::string& a, const char* b) { return equalNoCase(a.data(), a.size(), b); }

struct tNamedCode {
  const char* name;
  int code;
};

constexpr tNamedCode kCgValueTypes[] = {
    {"bool", Util::kValueBool},        {"int", Util::kValueInt},
    {"string", Util::kValueString},    {"float", Util::kValueFloat},
    {"float2", Util::kValueVector2f},  {"float3", Util::kValueVector3f},
    {"float4", Util::kValueVector4f},  {"float4x4", Util::kValueMatrix4f},
    {"float2x3", Util::kValueMatrix32f}, {"texture", Util::kValueRef},
    {"sampler1D", Util::kValueRef},    {"sampler2D", Util::kValueRef},
    {"sampler3D", Util::kValueRef},    {"samplerCUBE", Util::kValueRef},
    {"samplerRECT", Util::kValueRef},
};
static_assert(std::size(kCgValueTypes) == 15);

// Several names may share a code: "Position" and "Attribute0" are both 0, "Colour", "Color" and
// "Color0" all 3.
constexpr tNamedCode kAttributeSemantics[] = {
    {"Position", 0},     {"Normal", 2},       {"Weights", 1},      {"Colour", 3},       {"SecondaryColour", 4},
    {"Fog", 5},          {"TEXCOORD0", 8},    {"TEXCOORD1", 9},    {"TEXCOORD2", 10},   {"TEXCOORD3", 11},
    {"TEXCOORD4", 12},   {"TEXCOORD5", 13},   {"TEXCOORD6", 14},   {"TEXCOORD7", 15},   {"Attribute0", 0},
    {"Attribute1", 1},   {"Attribute2", 2},   {"Attribute3", 3},   {"Attribute4", 4},   {"Attribute5", 5},
    {"Attribute6", 6},   {"Attribute7", 7},   {"Attribute8", 8},   {"Attribute9", 9},   {"Attribute10", 10},
    {"Attribute11", 11}, {"Attribute12", 12}, {"Attribute13", 13}, {"Attribute14", 14}, {"Attribute15", 15},
    {"Color", 3},        {"Color0", 3},       {"Color1", 4},
};
static_assert(std::size(kAttributeSemantics) == 33);

// A name's place in this list is the code parameterSemantic returns, so reordering the list
// changes the codes.
constexpr const char* kParameterSemantics[] = {
#define TW_AUTOMATIC_NAME(name) #name,
    TW_AUTOMATIC_PARAMETERS(TW_AUTOMATIC_NAME)
#undef TW_AUTOMATIC_NAME
};

constexpr tNamedCode kComponentKinds[] = {
#define TW_COMPONENT_KIND(code, name) {#name, code},
    TW_VERTEX_COMPONENTS(TW_COMPONENT_KIND)
#undef TW_COMPONENT_KIND
};

template <size_t N>
int codeOf(const tNamedCode (&table)[N], const std::string& name, int none) {
  for (const tNamedCode& row : table)
    if (equalNoCase(name, row.name)) return row.code;
  return none;
}

// The name a varying input streams from: its "Bind" annotation, else its
// own name; without the enclosing structures and a leading "in_".
std::string streamName(const cCgParameter& parameter) {
  // An empty annotation, or one that is no string, falls back to the parameter's own name. The
  // structure is cut off before the "in_" test, so "IN.in_Normal" becomes "in_Normal" and then
  // "Normal".
  std::string name;
  if (const Platform::cCgAnnotation* bind = parameter.annotation("Bind")) {
    if (const char* text = bind->stringValue())
      name = text;
    else
      Util::logError("Expecting 'string' for annotation %s\n", bind->name().c_str());
  }
  if (name.empty()) name = parameter.name();
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  if (name.compare(0, 3, "in_") == 0) name.erase(0, 3);
  return name;
}

}  // namespace

int cgValueType(const std::string& typeName) { return codeOf(kCgValueTypes, typeName, Util::kValueVoid); }

int attributeSemantic(const std::string& semantic) { return codeOf(kAttributeSemantics, semantic, kAttributeNone); }

int parameterSemantic(const std::string& semantic) {
  for (int code = 0; code < kAutomaticCount; ++code)
    if (equalNoCase(semantic, kParameterSemantics[code])) return code;
  return kAutomaticNone;
}

void passParameterAdd(std::vector<tEffectParameter>& parameters, tEffectPass& pass, int passIndex,
                      cCgParameter* parameter, bool vertexProgram, int textureUnit) {
  if (!parameter) return;
  // The parameter at the far end of the connections stands for all those connected to it, so they
  // share one record.
  cCgParameter* root = parameter;
  while (cCgParameter* source = root->connectedSource()) root = source;

  const int type = cgValueType(root->namedTypeName());
  if (root->direction() == eCgDirection::out) return;

  switch (root->variability()) {
    case eCgVariability::varying: {
      // Varying inputs of other programs are not fed from vertex streams.
      if (!vertexProgram) return;
      const std::string name = streamName(*root);
      const int attribute = attributeSemantic(root->semantic());
      // A semantic missing from the table drops the stream. An unknown component name does not: it
      // is added with component 0.
      if (!name.empty() && attribute != kAttributeNone)
        pass.streams.push_back({attribute, vertexComponentFromName(name.c_str())});
      return;
    }
    case eCgVariability::uniform:
      break;
    default:
      return;  // literal and constant parameters are folded into the programs
  }
  if (type == Util::kValueVoid) return;

  // Matched by handle and not by name, so equal names on different parameters keep separate
  // records.
  auto record = std::find_if(parameters.begin(), parameters.end(),
                             [&](const tEffectParameter& p) { return p.handle == root; });
  if (record == parameters.end()) {
    tEffectParameter added;
    added.handle = root;
    added.name = root->name().c_str();
    added.semantic = root->semantic().c_str();
    added.type = type;
    added.code = parameterSemantic(root->semantic());
    parameters.push_back(added);
    // push_back may move the array, which makes the iterator from the search invalid.
    record = parameters.end() - 1;
  }
  // An index stays good when the list grows later; a pointer to the record would not.
  const int index = int(record - parameters.begin());
  // A parameter met again in the same pass keeps the unit it got first. The two lists grow
  // together, so that units[i] belongs to parameters[i].
  if (std::find(pass.parameters.begin(), pass.parameters.end(), index) == pass.parameters.end()) {
    int unit = 0;
    // A nonzero unit from the caller wins; with 0 the parameter itself is asked, not its root, and
    // a negative answer gives 0. Types other than references get 0.
    if (type == Util::kValueRef)
      unit = textureUnit                       ? textureUnit
             : parameter->textureUnit() < 0    ? 0
                                               : int(parameter->effect()->context()->gl().textureUnit(parameter));
    pass.parameters.push_back(index);
    pass.units.push_back(unit);
  }
  // One bit per pass: pass 3 sets 0x8. The range check keeps the shift within 32 bits. Parameters
  // with an automatic semantic are not marked.
  if (record->code == kAutomaticNone && passIndex >= 0 && passIndex < 32) record->passMask |= 1u << passIndex;
}

// Splits the text into a name and trailing digits, and adds the number to the code of the first
// kind whose name begins with that name. Kinds are tried in table order, so a shortened name that
// fits several takes the earliest. No match gives 0.
int vertexComponentFromName(const char* text) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  size_t prefix = length;
  while (prefix > 0 && text[prefix - 1] >= '0' && text[prefix - 1] <= '9') --prefix;
  int index = 0;
  for (size_t i = prefix; i < length; ++i) {
    index = index * 10 + (text[i] - '0');
    // Tested after each digit, so a long run of digits returns here before the int can overflow.
    if (index > 0xff) return 0;  // would spill into the kind byte
  }
  for (const tNamedCode& kind : kComponentKinds) {
    // A kind shorter than the name cannot match, and skipping it keeps the comparison inside its
    // text.
    if (std::strlen(kind.name) < prefix) continue;
    size_t i = 0;
    while (i < prefix && lower(text[i]) == lower(kind.name[i])) ++i;
    if (i == prefix) return kind.code + index;
  }
  return 0;
}

std::string stringTrim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Empty pieces are kept: "a, b,,c" gives "a", "b", "" and "c", and returns 4. A text without
// commas is one piece, so even an empty text returns 1.
int stringSplit(const std::string& text, std::vector<std::string>& pieces) {
  pieces.clear();
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    pieces.push_back(stringTrim(text.substr(start, comma - start)));
  // After a trailing comma `start` equals the size, which substr accepts, giving a last empty
  // piece.
  pieces.push_back(stringTrim(text.substr(start)));
  return int(pieces.size());
}

}  // namespace Tarnwick::Renderer_OpenGL
