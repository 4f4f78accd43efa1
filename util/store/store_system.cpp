#include "util/store/store_system.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/files/files.h"
#include "util/store/file_mapped.h"
#include "util/store/file_stdio.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

// The store's own temporary names, "_mobu000.tmp" to "_mobu3ff.tmp", in any
// folder.
bool isTemporaryName(const char* name) {
  const char* file = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') file = p + 1;
  if (std::strlen(file) != 12 || std::strncmp(file, "_mobu", 5) != 0 || std::strcmp(file + 8, ".tmp") != 0)
    return false;
  for (int i = 5; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(file[i])) || std::isupper(static_cast<unsigned char>(file[i])))
      return false;
  return true;
}

}  // namespace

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
    case eOpenWrite:
      // A save's temporary is made anew, for its owner alone, and never
      // through a link someone put in its place.
      if (isTemporaryName(name)) return cFileStdioWriteable::createNew(name);
      if (!Platform::fileWritable(name)) {
        logError("Cannot write \"%s\": the file is read-only\n", name);
        throw cFileException{0, 0};
      }
      return cFileStdioWriteable::create(name);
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
  // Beside the file a save of the path lands in: the rename that puts the
  // temporary in its place stays in one folder, also through a link.
  const std::string target = Platform::saveTargetResolve(path);
  std::string directory = !target.empty() ? target : path ? path : "";
  const size_t cut = directory.find_last_of("/\\:");
  directory.resize(cut == std::string::npos ? 0 : cut + 1);
  for (unsigned i = 0; i < Platform::kTemporaryNames; ++i) {
    const std::string candidate = directory + Platform::temporaryName(i);
    // Nothing is created: opening the name for writing takes it then, and
    // only when it is still free. A dangling link holds its name as well as
    // a file does.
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
  const Platform::eReplace placed = Platform::fileReplace(replacement, replaced);
  if (const std::string reason = Platform::replaceRefusal(placed); !reason.empty())
    logError("Cannot save \"%s\": %s\n", replaced, reason.c_str());
  return placed == Platform::eReplace::done;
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
