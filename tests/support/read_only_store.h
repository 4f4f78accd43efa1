// The part every read-only store of the tests and fuzz targets shares: a
// store held in memory that refuses every change. A store that derives from
// it answers `open` and `exists`, and `isDirectory` where it has folders.
#pragma once

#include <string>

#include "util/store/store.h"

namespace Tarnwick::Test {

class cReadOnlyStore : public Util::cStore {
 public:
  bool isReadOnly() override { return true; }
  bool directoryCreate(const char*) override { return false; }
  std::string tempFileName() override { return {}; }
  std::string tempPath() override { return {}; }
  std::string tempNameFor(const char*) override { return {}; }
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
