/*
 * Turns value payloads into readable text and parses a few of those texts back. Single numbers go
 * straight to one format call. Aggregates are copied into a flat element array and built up piece
 * by piece, with the print format picked from the element type at compile time. An object
 * reference prints its address and class, plus a name when an installed callback supplies one;
 * that callback is the only state kept between calls. The parsers set up their defaults first and
 * let the scan overwrite what it can read, so a partial text gives a partly default result.
 */
#include "util/value/value_text.h"

#include <cxxabi.h>

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "util/base/format.h"

namespace Tarnwick::Util {

namespace {

// Appends one short formatted piece (an element, a number); a small buffer
// keeps the aggregate forms cheap.
__attribute__((format(printf, 2, 3))) void append(std::string& text, const char* format, ...) {
  // A piece longer than 63 characters is cut, because the count passed on is limited to what fits
  // before the terminator; a negative result appends nothing.
  char piece[64];
  va_list args;
  va_start(args, format);
  int n = formatC(piece, sizeof piece, format, args);
  va_end(args);
  if (n > 0) text.append(piece, std::min<size_t>(size_t(n), sizeof piece - 1));
}

// Elements reach printf as int (signed and byte elements), unsigned or double.
template <class E>
void appendElement(std::string& text, const char* format, E e) {
  // These branches must stay the same as those in elementFormat, since the cast has to match the
  // conversion printf finds in the format. A uint8_t of 200 goes as int 200 and prints with "%d".
  if constexpr (std::is_floating_point_v<E>)
    append(text, format, static_cast<double>(e));
  else if constexpr (std::is_signed_v<E> || sizeof(E) == 1)
    append(text, format, static_cast<int>(e));
  else
    append(text, format, static_cast<unsigned>(e));
}

template <class E>
constexpr const char* elementFormat() {
  if constexpr (std::is_floating_point_v<E>)
    return "%g";
  else if constexpr (std::is_signed_v<E> || sizeof(E) == 1)
    return "%d";
  else
    return "%u";
}

// Null until a function is installed, and then object texts carry no name. Atomic, so that
// installing may overlap with formatting on another thread.
std::atomic<tComponentNameFunction> componentName{nullptr};

// The dynamic class of an object as the compiler's type information names
// it, demangled where possible.
std::string className(cRefCount* object) {
  // The object must not be null: typeid of a dereferenced null pointer throws.
  const char* raw = typeid(*object).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  // Copied before the free below, as the demangled buffer comes from malloc. If demangling fails,
  // the raw name is used and the free gets null, which does nothing.
  std::string name = status == 0 && readable ? readable : raw;
  std::free(readable);
  return name;
}

// The text of one aggregate payload: its elements, copied out in storage
// order, as a tuple or as rows.
template <int Id>
std::string aggregateText(const tValuePayload<Id>& payload) {
  using E = typename tValueTraits<Id>::element;
  constexpr int rows = tValueTraits<Id>::rows;
  constexpr int columns = tValueTraits<Id>::columns;
  // The copy relies on the layout check in value_types.h: the payload is trivially copyable and
  // exactly rows * columns elements in size. A Rayf gives 2 * 3 floats.
  E elements[rows * columns];
  std::memcpy(elements, static_cast<const void*>(&payload), sizeof elements);
  if constexpr (rows == 1)
    return tupleToString(elements, columns, elementFormat<E>());
  else
    return rowsToString(elements, rows, columns, elementFormat<E>());
}

}  // namespace

template <class E>
std::string tupleToString(const E* elements, int n, const char* format) {
  std::string text("(");
  for (int i = 0; i < n; ++i) {
    appendElement(text, format, elements[i]);
    // The last element brings the closing bracket with it, so an empty tuple needs the separate
    // one below to become "()".
    text += i + 1 < n ? ',' : ')';
  }
  if (n <= 0) text += ')';
  return text;
}

template <class E>
std::string rowsToString(const E* elements, int rows, int columns, const char* format) {
  std::string text("(");
  for (int r = 0; r < rows; ++r) {
    if (r) text += ',';
    // Rows lie one after another: with 3 columns, row 1 starts at element 3.
    text += tupleToString(elements + r * columns, columns, format);
  }
  text += ')';
  return text;
}

#define TW_VALUE_INSTANTIATE_ROWS(E)                                                  \
  template std::string tupleToString<E>(const E*, int, const char*);                  \
  template std::string rowsToString<E>(const E*, int, int, const char*);
// The templates are only declared in the header, so each element type the aggregates use needs its
// instantiation here. A table row with a new element type needs a line too.
TW_VALUE_INSTANTIATE_ROWS(int8_t)
TW_VALUE_INSTANTIATE_ROWS(int16_t)
TW_VALUE_INSTANTIATE_ROWS(int32_t)
TW_VALUE_INSTANTIATE_ROWS(uint8_t)
TW_VALUE_INSTANTIATE_ROWS(uint16_t)
TW_VALUE_INSTANTIATE_ROWS(uint32_t)
TW_VALUE_INSTANTIATE_ROWS(float)
#undef TW_VALUE_INSTANTIATE_ROWS

// --- primitives ---------------------------------------------------------------

std::string toString(bool value) { return value ? "true" : "false"; }

// The width is a minimum: 5 prints as "0x05 (5)", while a negative value shows all eight digits of
// the widened int.
std::string toString(int8_t value) {
  const int v = value;
  return formatString("0x%02x (%d)", static_cast<unsigned>(v), v);
}

std::string toString(int16_t value) {
  const int v = value;
  return formatString("0x%04x (%d)", static_cast<unsigned>(v), v);
}

std::string toString(int32_t value) { return formatString("0x%08x (%d)", static_cast<unsigned>(value), value); }

std::string toString(Base::tLong value) {
  const int32_t v = value.raw();
  return formatString("0x%08x (%d)", static_cast<unsigned>(v), v);
}

// Both parts print the same unsigned bits, so -1 ends in "(18446744073709551615)".
std::string toString(int64_t value) {
  const uint64_t v = static_cast<uint64_t>(value);
  return formatString("0x%016" PRIx64 " (%" PRIu64 ")", v, v);
}

std::string toString(uint8_t value) { return formatString("0x%02x (%u)", unsigned(value), unsigned(value)); }

std::string toString(uint16_t value) { return formatString("0x%04x (%u)", unsigned(value), unsigned(value)); }

std::string toString(uint32_t value) { return formatString("0x%08x (%u)", value, value); }

std::string toString(Base::tULong value) { return formatString("0x%08x (%u)", value.raw(), value.raw()); }

std::string toString(uint64_t value) { return formatString("%016" PRIx64 " (%" PRIu64 ")", value, value); }

std::string toString(float value) { return formatString("%g", static_cast<double>(value)); }

std::string toString(double value) { return formatString("%g", value); }

std::string toString(Base::tTime value) { return formatString("%u", value.raw()); }

std::string toString(Base::tTimeDelta value) { return formatString("%d", value.raw()); }

std::string toString(const std::string& value) { return value; }

// --- aggregates -------------------------------------------------------------------

#define TW_VALUE_AGGREGATE_TO_STRING(id, name, T, ...) \
  std::string toString(const T& value) { return aggregateText<id>(value); }
// Makes one overload for each id from 17 to 55, each passing its id on because the traits are
// looked up by id.
TW_VALUE_TYPES_AGGREGATE(TW_VALUE_AGGREGATE_TO_STRING)
#undef TW_VALUE_AGGREGATE_TO_STRING

// --- object references ----------------------------------------------------------

void componentNameFunctionSet(tComponentNameFunction function) { componentName.store(function); }

std::string toString(const cRefPtr<cRefCount>& value) {
  cRefCount* object = value.get();
  if (!object) return "<No Value>";
  // The full address: a 64-bit pointer cut to 32 bits would name another
  // object.
  std::string text = formatString("0x%016" PRIxPTR "(%s)", reinterpret_cast<uintptr_t>(object),
                                  className(object).c_str());
  std::string name;
  // Loaded once into a local, so the pointer tested is the one called even if another is installed
  // meanwhile. The name is used only when the function answers true.
  if (tComponentNameFunction f = componentName.load(); f && f(object, name))
    text += formatString(" [%s]", name.c_str());
  return text;
}

// --- parsers ----------------------------------------------------------------------

template <>
bool fromString<bool>(const char* text) {
  if (!text) return false;
  // ASCII letters only: the result must not depend on the locale.
  auto same = [](const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
      if ((*a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : *a) != *b) return false;
    // Both texts must end together, so "falsehood" does not match "false" and reads as true.
    return *a == *b;
  };
  for (const char* no : {"false", "f", "0"})
    if (same(text, no)) return false;
  return true;
}

template <>
float fromString<float>(const char* text) {
  float v = 0;
  if (scanC(text, "%g", &v) != 1) return 0;
  return v;
}

template <>
std::string fromString<std::string>(const char* text) {
  return text ? std::string(text) : std::string();
}

template <>
Base::cColour fromString<Base::cColour>(const char* text) {
  if (!text) return Base::cColour(255, 255, 255, 255);
  // Alpha starts at 255, so "(10,20,30)" gives an opaque colour. The casts below wrap instead of
  // clamping: 300 becomes 44.
  int v[4] = {0, 0, 0, 255};
  scanC(text, "(%d,%d,%d,%d)", &v[0], &v[1], &v[2], &v[3]);
  return Base::cColour(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
}

template <>
Base::cVector3<float> fromString<Base::cVector3<float>>(const char* text) {
  Base::cVector3<float> v(0, 0, 0);
  // Scanning stops at the first mismatch and keeps what came before: "(1,2)" gives 1, 2, 0.
  if (text) scanC(text, "(%g,%g,%g)", &v.x, &v.y, &v.z);
  return v;
}

template <>
Base::cMatrix4<float> fromString<Base::cMatrix4<float>>(const char* text) {
  Base::cMatrix4<float> m;
  // Starts as the identity, so a text that breaks off after its first row leaves the other three
  // rows as identity rows.
  float e[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (text)
    scanC(text, "((%g,%g,%g,%g),(%g,%g,%g,%g),(%g,%g,%g,%g),(%g,%g,%g,%g))", &e[0], &e[1], &e[2], &e[3], &e[4],
          &e[5], &e[6], &e[7], &e[8], &e[9], &e[10], &e[11], &e[12], &e[13], &e[14], &e[15]);
  for (int i = 0; i < 16; ++i) m.m[i] = e[i];
  return m;
}

}  // namespace Tarnwick::Util
