/*
 * Searches enumeration tables row by row, so the first match wins where names or values repeat.
 */
#include "util/object/enumeration.h"

#include "util/base/debug.h"

namespace Tarnwick::Util {

namespace {
// ASCII only, so that no locale decides which names match.
bool equalsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    // Both bytes are equal here, so a zero ends both texts together; "Fly" against "Flying" has
    // already failed at the fourth byte.
    if (!x) return true;
  }
}
}  // namespace

bool cEnumeration::contains(int v) const {
  for (int r = 0, n = count(); r < n; ++r)
    if (value(r) == v) return true;
  return false;
}

namespace EnumTable {

int valueFromName(std::span<const tEnumRow> rows, const char* name) {
  // A table with a row of value -1 could not tell it from a miss.
  if (!name) return -1;
  for (const tEnumRow& r : rows)
    if (equalsIgnoringCase(r.name, name)) return r.value;
  return -1;
}

const tEnumRow* rowOfValue(std::span<const tEnumRow> rows, int value) {
  for (const tEnumRow& r : rows)
    if (r.value == value) return &r;
  return nullptr;
}

const tEnumRow* row(std::span<const tEnumRow> rows, int row) {
  // A failed check also returns null, which cEnumTraits turns into an empty text, false or 0.
  if (!TW_ASSERT(row >= 0 && static_cast<size_t>(row) < rows.size())) return nullptr;
  return &rows[static_cast<size_t>(row)];
}

}  // namespace EnumTable

}  // namespace Tarnwick::Util
