// The registrar: writes and removes a server's entries in the classes root
// of the registry, "Software\Classes\" of the user's hive (per-user
// registration; lookups read the machine's hive second, as the platform
// merges the two).
//
// A server describes its entries as a table of rows, parents before
// children:
//
//   { "CLSID", nullptr, nullptr, eRegistrarFlag::noRemove },
//   { "CLSID\\%CLSID%", nullptr, "Viewer Control", eRegistrarFlag::forceRemove },
//   { "CLSID\\%CLSID%\\InprocServer32", nullptr, "%MODULE%" },
//   { "CLSID\\%CLSID%\\InprocServer32", "ThreadingModel", "Apartment" },
//
// A row names a key, optionally with a value (no name: the key's default
// value). %NAME% in keys and values is replaced from the substitutions,
// %MODULE% always being the server's own file; %% is a plain '%'.
//
// Registration creates every key and value; a forceRemove key is deleted
// first with everything below it, so no stale entry survives. Removal walks
// the keys deepest first: forceRemove keys go with everything below them,
// plain keys go when nothing foreign remains below them, noRemove keys stay
// (only the named values the table wrote are taken out of them).
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/types.h"

namespace Tarnwick::Platform {

enum class eRegistrarFlag : uint8_t { none, forceRemove, noRemove };

struct tRegistrarRow {
  const char* key;
  const char* valueName = nullptr;  // null: the default value
  const char* value = nullptr;      // null: the key alone
  eRegistrarFlag flag = eRegistrarFlag::none;
};

using tRegistrarSubstitutions = std::vector<std::pair<std::string, std::string>>;

// The key below which classes are registered, and the hive order of lookups.
constexpr const char* kClassesRoot = "Software\\Classes\\";

// S_OK, or SELFREG_E_CLASS after undoing what was written when a key or
// value could not be written or a row names an unknown substitution.
HRESULT registrarRegister(std::span<const tRegistrarRow> rows, const tRegistrarSubstitutions& substitutions);
// S_OK, or SELFREG_E_CLASS when the registry could not be changed.
HRESULT registrarUnregister(std::span<const tRegistrarRow> rows, const tRegistrarSubstitutions& substitutions);

// Reads a value below the classes root: the user's hive first, then the
// machine's. Null or empty name: the default value.
bool classesValueGet(const std::string& key, const char* name, std::string& value);

}  // namespace Tarnwick::Platform
