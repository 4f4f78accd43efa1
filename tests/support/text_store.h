// A read-only store of named texts held in memory, for tests only: what a
// test or fuzz target mounts in the file manager in place of files on disk.
#pragma once

#include <map>
#include <string>

#include "util/store/file_memory.h"
#include "util/store/store.h"

namespace Tarnwick::Test {

class cTextStore : public Util::cStore {
 public:
  std::map<std::string, std::string> files;

  bool isReadOnly() override { return true; }
  Util::cRefPtr<Util::cFile> open(const char* name, int mode, int) override {
    auto found = files.find(name);
    if (found == files.end() || mode == eOpenWrite) return nullptr;
    return Util::cRefPtr<Util::cFile>(
        new Util::cFileMemory(found->second.data(), unsigned(found->second.size())));
  }
  bool directoryCreate(const char*) override { return false; }
  std::string tempFileName() override { return {}; }
  std::string tempPath() override { return {}; }
  std::string tempNameFor(const char*) override { return {}; }
  bool exists(const char* name) override { return files.count(name) != 0; }
  bool isDirectory(const char*) override { return false; }
  bool remove(const char*) override { return false; }
  bool copy(const char*, const char*) override { return false; }
  bool move(const char*, const char*) override { return false; }
  bool replace(const char*, const char*) override { return false; }
  bool swap(const char*, const char*) override { return false; }
  bool hiddenSet(const char*, bool) override { return false; }
  bool readOnlySet(const char*, bool) override { return false; }
};

}  // namespace Tarnwick::Test
