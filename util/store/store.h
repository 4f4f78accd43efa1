// cStore: a place that holds named files.
#pragma once

#include <string>

#include "util/base/refcount.h"
#include "util/file/file.h"

namespace Tarnwick::Util {

class cStore : public cRefCount {
 public:
  // Modes of open.
  enum : int { eOpenRead = 0, eOpenMapped = 1, eOpenWrite = 2 };

  ~cStore() override;

  virtual bool isReadOnly() = 0;
  // A new file, or null when the name cannot be opened in that mode. Files
  // of the operating system that exist but cannot be opened raise
  // cFileException (0, 0).
  virtual cRefPtr<cFile> open(const char* name, int mode, int offset) = 0;
  virtual bool directoryCreate(const char* name) = 0;
  virtual std::string tempFileName() = 0;
  virtual std::string tempPath() = 0;
  virtual std::string tempNameFor(const char* path) = 0;
  virtual bool exists(const char* name) = 0;
  virtual bool isDirectory(const char* name) = 0;
  virtual bool remove(const char* name) = 0;
  virtual bool copy(const char* source, const char* target) = 0;
  virtual bool move(const char* source, const char* target) = 0;
  virtual bool replace(const char* replacement, const char* replaced) = 0;
  virtual bool swap(const char* first, const char* second) = 0;
  virtual bool hiddenSet(const char* name, bool hidden) = 0;
  virtual bool readOnlySet(const char* name, bool readOnly) = 0;
};

}  // namespace Tarnwick::Util
