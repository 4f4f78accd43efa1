// Text forms of every payload type, and the few parsers the XML readers use.
//
// Every form is made in the C locale, whatever the process locale is.
//   integers      "0x" + hex digits of the type's width + " (decimal)"; Char and
//                 Short are widened with their sign first (so Char -1 is
//                 "0xffffffff (-1)"), LongLong prints its decimal unsigned,
//                 ULongLong has no "0x"
//   Float, Double "%g"; Time "%u"; TimeDelta "%d"; Bool "true" / "false"
//   aggregates    "(e,e,...)" or, for several rows, "((e,e),(e,e))", elements in
//                 storage order: "%d" for signed and byte elements, "%u" for
//                 other unsigned ones, "%g" for floats
//   references    "0x<address>(<class>)", then " [<name>]" for a component
#pragma once

#include <string>

#include "util/value/value_types.h"

namespace Tarnwick::Util {

#define TW_VALUE_DECLARE_TO_STRING(id, name, T, ...) std::string toString(tValueArg<T> value);
TW_VALUE_TYPES(TW_VALUE_DECLARE_TO_STRING)
#undef TW_VALUE_DECLARE_TO_STRING

// "(" + the n elements, each printed with `format`, separated by "," + ")".
// Integer elements are passed as int (signed and byte elements) or unsigned,
// floats as double.
template <class E>
std::string tupleToString(const E* elements, int n, const char* format);
// "(" + `rows` tuples of `columns` elements separated by "," + ")".
template <class E>
std::string rowsToString(const E* elements, int rows, int columns, const char* format);

// Components are named in object texts by the object layer, which the value
// layer does not know: it installs a function answering whether an object is
// a component and, if so, its name.
using tComponentNameFunction = bool (*)(cRefCount* object, std::string& name);
void componentNameFunctionSet(tComponentNameFunction function);

// Parsers; a null text is allowed and none of them fails: what cannot be
// read takes the defaults below.
//   bool          false for null, "false", "f" and "0" in any case; else true
//   float         "%g"; 0 when nothing is read
//   std::string   the text; empty for null
//   cColour       "(%d,%d,%d,%d)" into blue, green, red, alpha (low 8 bits);
//                 numbers not read are 0, alpha 255; null gives all 255
//   cVector3<float>  "(%g,%g,%g)"; components not read are 0
//   cMatrix4<float>  16 "%g" in rows "((a,b,c,d),(...),(...),(...))";
//                 elements not read keep the identity's
template <class T>
T fromString(const char* text);
template <>
bool fromString<bool>(const char* text);
template <>
float fromString<float>(const char* text);
template <>
std::string fromString<std::string>(const char* text);
template <>
Base::cColour fromString<Base::cColour>(const char* text);
template <>
Base::cVector3<float> fromString<Base::cVector3<float>>(const char* text);
template <>
Base::cMatrix4<float> fromString<Base::cMatrix4<float>>(const char* text);

}  // namespace Tarnwick::Util
