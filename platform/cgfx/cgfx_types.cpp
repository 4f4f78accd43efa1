// Types, profiles and the names the runtime gives its enumerations.
#include <cstring>

#include "platform/cgfx/cgfx.h"

namespace Tarnwick::Platform {

namespace {

// Pairs a base with its spelling. One table serves both directions: baseText() turns a base into
// text and tCgType::named() turns text into a type.
struct tBaseName {
  eCgBase base;
  const char* name;
};
// Some names begin with another entry's name, as sampler2D does with sampler, so named() must not
// treat a prefix hit as final.
constexpr tBaseName kBaseNames[] = {
    {eCgBase::boolean, "bool"},         {eCgBase::integer, "int"},          {eCgBase::floating, "float"},
    {eCgBase::half, "half"},            {eCgBase::fixed, "fixed"},          {eCgBase::sampler, "sampler"},
    {eCgBase::sampler1D, "sampler1D"},  {eCgBase::sampler2D, "sampler2D"},  {eCgBase::sampler3D, "sampler3D"},
    {eCgBase::samplerCUBE, "samplerCUBE"}, {eCgBase::samplerRECT, "samplerRECT"}, {eCgBase::texture, "texture"},
    {eCgBase::string, "string"},        {eCgBase::structure, "struct"},     {eCgBase::program, "program"},
};

// A base without a table entry reads as "void".
const char* baseText(eCgBase base) {
  for (const auto& b : kBaseNames)
    if (b.base == base) return b.name;
  return "void";
}

// These are the bases that named() lets carry a vector or matrix suffix and for which name()
// prints one.
bool numericBase(eCgBase base) {
  return base == eCgBase::boolean || base == eCgBase::integer || base == eCgBase::floating ||
         base == eCgBase::half || base == eCgBase::fixed;
}

// The vertex flag is what cgProfileIsVertex() answers.
struct tProfileName {
  eCgProfile profile;
  const char* name;
  bool vertex;
};
constexpr tProfileName kProfiles[] = {
    {eCgProfile::vp20, "vp20", true},     {eCgProfile::fp20, "fp20", false},   {eCgProfile::vp30, "vp30", true},
    {eCgProfile::fp30, "fp30", false},    {eCgProfile::arbvp1, "arbvp1", true}, {eCgProfile::fp40, "fp40", false},
    {eCgProfile::arbfp1, "arbfp1", false}, {eCgProfile::vp40, "vp40", true},  {eCgProfile::glslv, "glslv", true},
    {eCgProfile::glslf, "glslf", false},
};

}  // namespace

// Splits a type name into a base from the table and an optional size suffix. "float4x3" matches
// "float", leaves "4x3" and passes 4, then 3, to matrixOf(). Sizes run from 1 to 4, so "float5"
// matches no form and the loop ends in a default-constructed type.
tCgType tCgType::named(std::string_view name) {
  for (const auto& b : kBaseNames) {
    size_t n = std::strlen(b.name);
    if (name.substr(0, n) != b.name) continue;
    std::string_view rest = name.substr(n);
    if (!numericBase(b.base)) {
      // "struct" and "program" are in the table for printing; as type names they are refused here.
      if (rest.empty() && b.base != eCgBase::structure && b.base != eCgBase::program) return of(b.base);
      // "sampler2D" first meets the entry "sampler" with "2D" left over, and has to go on to reach
      // its own entry.
      continue;
    }
    if (rest.empty()) return scalar(b.base);
    auto digit = [](char c) { return c >= '1' && c <= '4'; };
    // A suffix of 1 gives the same scalar as no suffix, so "float1" and "float" name one type.
    if (rest.size() == 1 && digit(rest[0])) return rest[0] == '1' ? scalar(b.base) : vector(b.base, rest[0] - '0');
    if (rest.size() == 3 && digit(rest[0]) && rest[1] == 'x' && digit(rest[2]))
      return matrixOf(b.base, rest[0] - '0', rest[2] - '0');
  }
  return {};
}

// An array of numbers is not numeric itself; take element() or scalarPart() first to ask about
// what it holds.
bool tCgType::isNumeric() const { return dimCount == 0 && numericBase(base); }

// As with isNumeric(), an array of samplers answers false.
bool tCgType::isSampler() const {
  return dimCount == 0 && (base == eCgBase::sampler || base == eCgBase::sampler1D || base == eCgBase::sampler2D ||
                           base == eCgBase::sampler3D || base == eCgBase::samplerCUBE || base == eCgBase::samplerRECT);
}

// Strips the outermost array dimension: dims {3, 2} become {2}, the type of one of the three rows.
// A type that is not an array comes back unchanged.
tCgType tCgType::element() const {
  tCgType t = *this;
  if (!dimCount) return t;
  for (int i = 1; i < dimCount; ++i) t.dims[size_t(i - 1)] = dims[size_t(i)];
  // The vacated slot goes back to zero because operator== compares the whole dims array, including
  // slots past dimCount.
  t.dims[size_t(--t.dimCount)] = 0;
  return t;
}

// Drops all array dimensions at once but keeps rows and columns, so float4[3][2] gives float4. The
// dims are cleared as well as the count, for the sake of operator==.
tCgType tCgType::scalarPart() const {
  tCgType t = *this;
  t.dimCount = 0;
  t.dims = {};
  return t;
}

// Spells the type as source text with the outermost dimension first, such as float4x4[2]. A
// structure type with no definition attached prints as "struct".
std::string tCgType::name() const {
  std::string text;
  if (base == eCgBase::structure)
    text = structure ? structure->name : "struct";
  else
    text = baseText(base);
  // A matrix prints both sizes even when they are 1, while a single column that is not a matrix
  // prints as the bare base.
  if (numericBase(base)) {
    if (matrix)
      text += std::to_string(rows) + "x" + std::to_string(columns);
    else if (columns > 1)
      text += std::to_string(columns);
  }
  for (int i = 0; i < dimCount; ++i) text += "[" + std::to_string(dims[size_t(i)]) + "]";
  return text;
}

// The array test comes first, so an array of structs answers "array" and name() is reached just
// for types without brackets.
std::string tCgType::typeName() const {
  if (dimCount) return "array";
  if (base == eCgBase::structure) return "struct";
  return name();
}

std::string tCgType::baseName() const { return baseText(base); }

// Structures compare by identity, not by members: two separate definitions with equal members are
// different types.
bool tCgType::operator==(const tCgType& o) const {
  return base == o.base && rows == o.rows && columns == o.columns && matrix == o.matrix && dimCount == o.dimCount &&
         dims == o.dims && structure == o.structure;
}

const char* cgProfileName(eCgProfile profile) {
  for (const auto& p : kProfiles)
    if (p.profile == profile) return p.name;
  return "unknown";
}

// The match is exact, including case. Text not in the table gives eCgProfile::unknown.
eCgProfile cgProfileFromName(std::string_view name) {
  for (const auto& p : kProfiles)
    if (name == p.name) return p.profile;
  return eCgProfile::unknown;
}

// False also covers a profile missing from the table, so it does not prove a fragment profile.
bool cgProfileIsVertex(eCgProfile profile) {
  for (const auto& p : kProfiles)
    if (p.profile == profile) return p.vertex;
  return false;
}

// A value outside the listed cases falls through to the error text after the switch;
// cgVariabilityName() works the same way.
const char* cgDirectionName(eCgDirection direction) {
  switch (direction) {
    case eCgDirection::in: return "CG_IN";
    case eCgDirection::out: return "CG_OUT";
    case eCgDirection::inout: return "CG_INOUT";
  }
  return "CG_ERROR";
}

const char* cgVariabilityName(eCgVariability variability) {
  switch (variability) {
    case eCgVariability::varying: return "CG_VARYING";
    case eCgVariability::uniform: return "CG_UNIFORM";
    case eCgVariability::literal: return "CG_LITERAL";
    case eCgVariability::constant: return "CG_CONSTANT";
  }
  return "CG_ERROR";
}

const char* cgErrorText(eCgError error) {
  switch (error) {
    case eCgError::none: return "No error has occurred.";
    case eCgError::compiler: return "The compile returned an error.";
    case eCgError::invalidHandle: return "Invalid handle.";
    case eCgError::invalidValue: return "Invalid value.";
    case eCgError::invalidState: return "Invalid state.";
    case eCgError::invalidProgram: return "invalid program handle";
    case eCgError::noContext: return "no GL context is current";
  }
  return "Unknown error.";
}

// The first annotation of that name wins. The list keeps ownership, so the pointer is good while
// the list holds that annotation.
const cCgAnnotation* cgAnnotationFind(const tCgAnnotations& list, std::string_view name) {
  for (const auto& a : list)
    if (a->name() == name) return a.get();
  return nullptr;
}

}  // namespace Tarnwick::Platform
