// A small registry: keys with named text values in two hives, the user's and
// the machine's, kept as text files.
//
//   user hive:    $XDG_CONFIG_HOME/Tarnwick/registry  (default ~/.config/Tarnwick/)
//   machine hive: /etc/Tarnwick/registry
//
// A hive file is UTF-8 text:
//
//   [SOFTWARE\Tarnwick\Viewer]
//   "InstallPath"="/opt/tarnwick/"
//   @="the key's default value"
//
// Key paths use '\' between components and compare without regard to ASCII
// case, as value names do. Within quotes, \\ \" \n \r and \t are escapes.
// Lines that do not parse are ignored. A key exists when it was created or
// when any key below it exists. Every change rewrites the whole hive into a
// temporary file beside it and renames that over the old one, so a reader
// never sees half a hive.
#pragma once

#include <string>
#include <vector>

namespace Tarnwick::Platform {

enum class eRegistryHive { user, machine };

// The folder of a hive, with a trailing '/'.
std::string registryRoot(eRegistryHive hive);
// Moves a hive to another folder (tests use temporary ones); null or empty
// restores the default. Affects this module only.
void registryRootSet(eRegistryHive hive, const char* folder);

bool registryKeyExists(eRegistryHive hive, const char* key);
// False when the key or the value does not exist or the hive is unreadable.
// An empty or null name is the key's default value.
bool registryValueGet(eRegistryHive hive, const char* key, const char* name, std::string& value);
// The value names of a key, in stored order; empty when the key has none.
std::vector<std::string> registryValueNames(eRegistryHive hive, const char* key);
// The names of the keys directly below a key (also those that exist only
// because keys lie below them), in stored order.
std::vector<std::string> registryKeyNames(eRegistryHive hive, const char* key);

// Changes; each creates the hive's folder when needed and answers false
// when the hive cannot be written or the key path is not valid.
bool registryKeyCreate(eRegistryHive hive, const char* key);
bool registryValueSet(eRegistryHive hive, const char* key, const char* name, const char* value);
// True when the value existed and was removed.
bool registryValueDelete(eRegistryHive hive, const char* key, const char* name);
// Removes the key and every key below it; true when anything was removed.
bool registryKeyDelete(eRegistryHive hive, const char* key);

// Hive text as every change writes it back: what parses, keys merged in
// first-seen order, each value name once (the last one read wins).
std::string registryHiveRewrite(const std::string& text);

}  // namespace Tarnwick::Platform
