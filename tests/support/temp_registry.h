// Registry hives in a temporary folder in place of the user's, with the
// viewer's install folder set as a test wants it. `release` (or the
// destructor) points the hives back at their usual places and removes the
// folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/system/registry.h"

namespace Tarnwick::Test {

class cTempRegistry {
 public:
  cTempRegistry() = default;
  cTempRegistry(const cTempRegistry&) = delete;
  cTempRegistry& operator=(const cTempRegistry&) = delete;
  ~cTempRegistry() { release(); }

  // Makes the folder /tmp/STEM_XXXXXX, points both hives into it and has
  // the user hive name `installPath` as the viewer's install folder. False
  // when either fails.
  bool make(const char* stem, const char* installPath) {
    std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    dir_ = pattern;
    Platform::registryRootSet(Platform::eRegistryHive::user, (dir_ + "/user").c_str());
    Platform::registryRootSet(Platform::eRegistryHive::machine, (dir_ + "/machine").c_str());
    return Platform::registryValueSet(Platform::eRegistryHive::user, "SOFTWARE\\Tarnwick\\Viewer", "InstallPath",
                                      installPath);
  }

  void release() {
    if (dir_.empty()) return;
    Platform::registryRootSet(Platform::eRegistryHive::user, nullptr);
    Platform::registryRootSet(Platform::eRegistryHive::machine, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }

  bool made() const { return !dir_.empty(); }
  // The folder, which a test may also use for its own files.
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace Tarnwick::Test
