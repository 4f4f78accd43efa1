/*
 * Locates the running module through the address of one of its own objects, and reads a product's
 * installation folder from the registry, trying the user hive before the machine hive.
 */
#include "util/system/module.h"

#include "platform/system/registry.h"

namespace Tarnwick::Util {

namespace {
// Any object of this module locates it.
const char kAnchor = 0;

constexpr size_t kValueRoom = 260;

// The result tells whether the key exists, not whether a path was read; out changes only when a
// usable value was found. A user key without one therefore still ends the search in installPath().
bool readInstallPath(Platform::eRegistryHive hive, const std::string& key, std::string& out) {
  if (!Platform::registryKeyExists(hive, key.c_str())) return false;
  std::string value;
  if (Platform::registryValueGet(hive, key.c_str(), "InstallPath", value) && value.size() < kValueRoom)
    out = value;
  return true;
}
}  // namespace

tModule moduleHandle() noexcept { return Platform::moduleOf(&kAnchor); }

std::string moduleDirectory(tModule module) {
  if (!module) module = moduleHandle();
  std::string file = Platform::moduleFileName(module);
  // The operating system's file names use '/' only; '\' and ':' are
  // ordinary characters in them.
  size_t slash = file.rfind('/');
  // The slash is kept: "/opt/tw/a.so" has its last one at 7, so 8 characters remain, "/opt/tw/".
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string installPath(const char* productKey) {
  if (!productKey) return {};
  std::string key = std::string("SOFTWARE\\Tarnwick\\") + productKey;
  std::string path;
  if (readInstallPath(Platform::eRegistryHive::user, key, path)) return path;
  readInstallPath(Platform::eRegistryHive::machine, key, path);
  return path;
}

}  // namespace Tarnwick::Util
