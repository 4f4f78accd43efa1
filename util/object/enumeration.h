// Enumerations with names: settings stored as plain integers but shown and
// written as texts.
//
// An enumeration is declared once, as a list of rows, with TW_ENUMERATION;
// that makes the enum class and its constant row table. cEnumTraits<E> then
// answers the conversions between names and values over that table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Tarnwick::Util {

// One row of an enumeration's table. `description` is null for a row
// without one.
struct tEnumRow {
  int32_t value;
  const char* name;
  bool flag;
  const char* description;
};

// Conversions over the table of one enumeration.
class cEnumeration {
 public:
  // The value of the first row whose name equals `name` ignoring ASCII case;
  // -1 when none does.
  virtual int valueFromName(const char* name) const = 0;
  // The name of the first row of that value; the empty text when none has it.
  virtual std::string nameFromValue(int value) const = 0;
  // The description of the first row of that value; empty when none.
  virtual std::string descriptionFromValue(int value) const = 0;
  virtual int count() const = 0;
  // Row operations: 0 <= row < count().
  virtual std::string name(int row) const = 0;
  virtual std::string description(int row) const = 0;
  virtual bool flag(int row) const = 0;
  virtual int value(int row) const = 0;
  virtual ~cEnumeration() = default;

  // Whether some row has this value.
  bool contains(int value) const;
};

// The operations, written once over any row table.
namespace EnumTable {
int valueFromName(std::span<const tEnumRow> rows, const char* name);
const tEnumRow* rowOfValue(std::span<const tEnumRow> rows, int value);
const tEnumRow* row(std::span<const tEnumRow> rows, int row);
}  // namespace EnumTable

// The traits of one enumeration E. E's table is found through enumRows(E),
// which TW_ENUMERATION defines beside E.
template <class E>
class cEnumTraits final : public cEnumeration {
 public:
  using enum_type = E;

  static constexpr std::span<const tEnumRow> rows() { return enumRows(E{}); }

  int valueFromName(const char* name) const override { return EnumTable::valueFromName(rows(), name); }
  std::string nameFromValue(int value) const override {
    const tEnumRow* r = EnumTable::rowOfValue(rows(), value);
    return r ? r->name : "";
  }
  std::string descriptionFromValue(int value) const override {
    const tEnumRow* r = EnumTable::rowOfValue(rows(), value);
    return r && r->description ? r->description : "";
  }
  int count() const override { return static_cast<int>(rows().size()); }
  std::string name(int row) const override {
    const tEnumRow* r = EnumTable::row(rows(), row);
    return r ? r->name : "";
  }
  std::string description(int row) const override {
    const tEnumRow* r = EnumTable::row(rows(), row);
    return r && r->description ? r->description : "";
  }
  bool flag(int row) const override {
    const tEnumRow* r = EnumTable::row(rows(), row);
    return r && r->flag;
  }
  int value(int row) const override {
    const tEnumRow* r = EnumTable::row(rows(), row);
    return r ? r->value : 0;
  }
};

}  // namespace Tarnwick::Util

// Row lists are X-macros of X(enumerator, value, "name", flag).
#define TW_ENUM_ENUMERATOR(ident, value, text, flag) ident = value,
#define TW_ENUM_ROW(ident, value, text, flag) ::Tarnwick::Util::tEnumRow{value, text, flag != 0, nullptr},

// Declares `enum class E` from a row list, its table, and enumRows(E) for
// cEnumTraits<E>. Usable in any namespace.
#define TW_ENUMERATION(E, ROWS)                                                    \
  enum class E : int32_t { ROWS(TW_ENUM_ENUMERATOR) };                             \
  inline constexpr ::Tarnwick::Util::tEnumRow E##Rows_[] = {ROWS(TW_ENUM_ROW)};    \
  constexpr std::span<const ::Tarnwick::Util::tEnumRow> enumRows(E) { return E##Rows_; }
