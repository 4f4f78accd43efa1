// A read-only store of named texts held in memory, for tests only: what a
// test or fuzz target mounts in the file manager in place of files on disk.
#pragma once

#include <map>
#include <string>

#include "tests/support/read_only_store.h"
#include "util/store/file_memory.h"
#include "util/store/store.h"

namespace Tarnwick::Test {

class cTextStore : public cReadOnlyStore {
 public:
  std::map<std::string, std::string> files;

  Util::cRefPtr<Util::cFile> open(const char* name, int mode, int) override {
    auto found = files.find(name);
    if (found == files.end() || mode == eOpenWrite) return nullptr;
    return Util::cRefPtr<Util::cFile>(
        new Util::cFileMemory(found->second.data(), unsigned(found->second.size())));
  }
  bool exists(const char* name) override { return files.count(name) != 0; }
};

}  // namespace Tarnwick::Test
