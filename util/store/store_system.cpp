#include "util/store/store_system.h"

#include <cstdio>
#include <vector>

#include "platform/files/files.h"
#include "util/store/file_mapped.h"
#include "util/store/file_stdio.h"

namespace Tarnwick::Util {

cRefPtr<cStoreSystem> cStoreSystem::create(const char* root, bool readOnly) {
  return cRefPtr<cStoreSystem>(new cStoreSystem(root, readOnly));
}

cStoreSystem::cStoreSystem(const char* root, bool readOnly) : root_(root ? root : ""), readOnly_(readOnly) {}

cStoreSystem::~cStoreSystem() = default;

bool cStoreSystem::isReadOnly() { return readOnly_; }

cRefPtr<cFile> cStoreSystem::open(const char* name, int mode, int offset) {
  if (!name) return nullptr;
  switch (mode) {
    case eOpenRead: return cFileStdio::create(name);
    case eOpenMapped: return cFileMapped::create(name, false, offset);
    case eOpenWrite: return cFileStdioWriteable::create(name);
    default: return nullptr;
  }
}

bool cStoreSystem::directoryCreate(const char* name) {
  return !readOnly_ && Platform::directoryCreate(name);
}

std::string cStoreSystem::tempFileName() {
  if (readOnly_) return {};
  return Platform::tempFileCreate(Platform::tempDirectory(), "_qo");
}

std::string cStoreSystem::tempPath() {
  if (readOnly_) return {};
  return Platform::tempDirectory();
}

std::string cStoreSystem::tempNameFor(const char* path) {
  std::string directory = path ? path : "";
  const size_t cut = directory.find_last_of("/\\:");
  directory.resize(cut == std::string::npos ? 0 : cut + 1);
  for (unsigned i = 0; i < 0x400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "_mobu%03x.tmp", i);
    const std::string candidate = directory + name;
    // Nothing is created: whoever writes the file takes the name then
    // (Platform::fileCreateExclusive). A dangling link holds its name as
    // well as a file does.
    if (!Platform::entryPresent(candidate.c_str())) return candidate;
  }
  return {};
}

bool cStoreSystem::exists(const char* name) { return Platform::entryExists(name); }

bool cStoreSystem::isDirectory(const char* name) { return Platform::entryIsDirectory(name); }

bool cStoreSystem::remove(const char* name) {
  if (readOnly_ || !name) return false;
  const std::string path = Platform::pathResolve(name);
  // lstat, not stat: a link to a folder is removed as a link, so removing a
  // tree never reaches outside it.
  if (!Platform::entryIsRealDirectory(path.c_str())) return Platform::fileRemove(path.c_str());
  std::vector<std::string> entries;
  Platform::directoryList(path.c_str(), entries);
  for (const std::string& entry : entries) remove((path + "/" + entry).c_str());
  return Platform::directoryRemove(path.c_str());
}

bool cStoreSystem::copy(const char* source, const char* target) { return Platform::fileCopy(source, target); }

bool cStoreSystem::move(const char* source, const char* target) {
  if (!source || !target) return false;
  if (exists(target)) {
    // The target would have to be removed first, which this store refuses.
    if (readOnly_) return false;
    if (!Platform::entryExists(source)) return false;
    if (Platform::entrySame(source, target)) return true;
    // A rename replaces a file in one step; only a folder in the way, or a
    // file in the way of a folder, has to go first.
    if (Platform::entryIsRealDirectory(target) || Platform::entryIsRealDirectory(source)) {
      if (!remove(target)) return false;
    }
  }
  return Platform::fileRename(source, target);
}

bool cStoreSystem::replace(const char* replacement, const char* replaced) {
  if (!replacement || !replaced) return false;
  if (Platform::entryIsRealDirectory(replaced)) return false;
  return Platform::fileRename(replacement, replaced);
}

bool cStoreSystem::swap(const char* first, const char* second) {
  if (!first || !second) return false;
  const std::string third = std::string(first) + "_swap";
  // The three steps are plain moves, which never replace anything: an entry
  // that already holds the third name is left alone and nothing is swapped.
  if (exists(third.c_str())) return false;
  return move(second, third.c_str()) && move(first, second) && move(third.c_str(), first);
}

bool cStoreSystem::hiddenSet(const char* name, bool hidden) {
  return !readOnly_ && Platform::hiddenSet(name, hidden);
}

bool cStoreSystem::readOnlySet(const char* name, bool readOnly) { return Platform::readOnlySet(name, readOnly); }

}  // namespace Tarnwick::Util
