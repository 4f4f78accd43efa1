/*
 * Turns a server's table of rows into registry changes below the classes root of the user's hive,
 * and undoes them. Both directions expand the whole table in memory first, so a bad substitution
 * is reported before the registry is touched. Registration then follows the rows in table order
 * and, when a write fails, hands the same expanded rows to removal. Removal works on distinct keys
 * instead of rows. Lookups stand apart and read the user's hive before the machine's.
 */
#include "platform/com/registrar.h"

#include <algorithm>

#include "platform/system/registry.h"

namespace Tarnwick::Platform {

namespace {

constexpr auto kUser = eRegistryHive::user;

// Replaces %NAME% from the substitutions; false on an unknown name or an
// unclosed '%'.
bool substitute(const char* text, const tRegistrarSubstitutions& subs, std::string& out) {
  out.clear();
  for (const char* p = text; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char* close = p + 1;
    while (*close && *close != '%') ++close;
    // An unclosed '%' fails here, so close points at a real '%' below and the loop's ++p cannot
    // step past the terminator.
    if (!*close) return false;
    std::string name(p + 1, close);
    if (name.empty()) {
      out += '%';
    } else {
      // The match is case-sensitive. The replacement text is not scanned again, so a '%' inside a
      // file name stays as it is.
      auto found = std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.first == name; });
      if (found == subs.end()) return false;
      out += found->second;
    }
    p = close;
  }
  return true;
}

struct tRow {
  std::string key;  // below the classes root
  // Borrowed from the caller's row, so the expanded rows must not outlive the table.
  const char* valueName;
  std::string value;
  bool hasValue;
  eRegistrarFlag flag;
};

bool expand(std::span<const tRegistrarRow> rows, const tRegistrarSubstitutions& subs, std::vector<tRow>& out) {
  for (const tRegistrarRow& r : rows) {
    tRow row{{}, r.valueName, {}, r.value != nullptr, r.flag};
    std::string key;
    if (!r.key || !substitute(r.key, subs, key)) return false;
    row.key = kClassesRoot + key;
    if (r.value && !substitute(r.value, subs, row.value)) return false;
    out.push_back(std::move(row));
  }
  return true;
}

bool sameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The keys of the table in first-mention order with the flag of their
// first row.
std::vector<std::pair<std::string, eRegistrarFlag>> keysOf(const std::vector<tRow>& rows) {
  std::vector<std::pair<std::string, eRegistrarFlag>> keys;
  for (const tRow& r : rows) {
    bool seen = false;
    for (const auto& k : keys) seen = seen || sameKey(k.first, r.key);
    if (!seen) keys.emplace_back(r.key, r.flag);
  }
  return keys;
}

bool removeAll(const std::vector<tRow>& rows) {
  bool ok = true;
  auto keys = keysOf(rows);
  // Deepest first, so children are gone before their parents are judged.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    // Depth is the number of backslashes: Software\Classes\CLSID has 2, while a key two levels
    // below it has 4 and comes earlier. The stable sort keeps table order among keys of equal
    // depth.
    return std::count(a.first.begin(), a.first.end(), '\\') > std::count(b.first.begin(), b.first.end(), '\\');
  });
  for (const auto& [key, flag] : keys) {
    // An absent key counts as removed, which lets a half-finished registration be undone with the
    // full table.
    if (!registryKeyExists(kUser, key.c_str())) continue;
    switch (flag) {
      case eRegistrarFlag::forceRemove:
        // The delete stands left of the && so that it runs even after an earlier failure.
        ok = registryKeyDelete(kUser, key.c_str()) && ok;
        break;
      case eRegistrarFlag::none:
        // The table's deeper keys have been handled by now, so a name found here is foreign or was
        // kept; the key then gets the noRemove treatment.
        if (registryKeyNames(kUser, key.c_str()).empty()) {
          ok = registryKeyDelete(kUser, key.c_str()) && ok;
          break;
        }
        [[fallthrough]];
      case eRegistrarFlag::noRemove:
        for (const tRow& r : rows)
          if (sameKey(r.key, key) && r.hasValue && r.valueName)
            registryValueDelete(kUser, key.c_str(), r.valueName);
        break;
    }
  }
  return ok;
}

}  // namespace

HRESULT registrarRegister(std::span<const tRegistrarRow> rows, const tRegistrarSubstitutions& substitutions) {
  std::vector<tRow> expanded;
  if (!expand(rows, substitutions, expanded)) return SELFREG_E_CLASS;
  std::vector<std::string> cleared;
  bool ok = true;
  for (const tRow& r : expanded) {
    // The cleared list limits the delete to the first forceRemove row of a key; a second such row
    // would otherwise wipe the values just written.
    if (r.flag == eRegistrarFlag::forceRemove &&
        std::none_of(cleared.begin(), cleared.end(), [&](const std::string& k) { return sameKey(k, r.key); })) {
      registryKeyDelete(kUser, r.key.c_str());
      cleared.push_back(r.key);
    }
    ok = registryKeyCreate(kUser, r.key.c_str());
    if (ok && r.hasValue) ok = registryValueSet(kUser, r.key.c_str(), r.valueName, r.value.c_str());
    if (!ok) break;
  }
  if (ok) return S_OK;
  removeAll(expanded);
  return SELFREG_E_CLASS;
}

HRESULT registrarUnregister(std::span<const tRegistrarRow> rows, const tRegistrarSubstitutions& substitutions) {
  std::vector<tRow> expanded;
  if (!expand(rows, substitutions, expanded)) return SELFREG_E_CLASS;
  return removeAll(expanded) ? S_OK : SELFREG_E_CLASS;
}

bool classesValueGet(const std::string& key, const char* name, std::string& value) {
  const std::string path = kClassesRoot + key;
  return registryValueGet(eRegistryHive::user, path.c_str(), name, value) ||
         registryValueGet(eRegistryHive::machine, path.c_str(), name, value);
}

}  // namespace Tarnwick::Platform
