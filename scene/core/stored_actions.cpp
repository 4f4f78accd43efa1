#include "scene/core/stored_actions.h"

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "platform/files/files.h"
#include "platform/system/process.h"
#include "util/event/action_origin.h"
#include "util/file/file.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;
namespace fs = std::filesystem;

namespace {

// What the actions of the scene loaded last did.
struct tStoredActions {
  // Names written in the viewer's folder, and bytes in all.
  std::set<std::string> savedFiles;
  uint64_t savedBytes = 0;
  uint64_t savesRefused = 0;
  // Merges and node loads, by file and in the present update; the bytes
  // they read.
  std::map<std::string, int> added;
  int addedThisUpdate = 0;
  uint64_t addedBytes = 0;
  uint64_t addsRefused = 0;
};
tStoredActions stored;

// A refusal is logged the first time and then at each power of two: an
// action asking every frame leaves a line now and then.
bool refusalLogged(uint64_t& refusals) {
  ++refusals;
  return (refusals & (refusals - 1)) == 0;
}

// The file in the viewer's folder that a stored action's `name` stands
// for: its file name and extension there; empty when it names no file.
std::string storedFileName(const char* name) {
  const std::string stem = pathName(name), extension = pathExtension(name);
  if (stem.empty()) return {};
  return storedSaveFolder() + stem + (extension.empty() ? "" : "." + extension);
}

// Whether a save to `target` stays within the scene's bounds.
bool storedSaveAllowed(const char* name, const std::string& target) {
  const bool known = stored.savedFiles.count(target) > 0;
  if (stored.savedBytes < kStoredSaveBytesMax && (known || stored.savedFiles.size() < kStoredSaveFilesMax))
    return true;
  if (refusalLogged(stored.savesRefused))
    logError(
        "A scene's action may not save \"%s\": the scene's actions have saved %zu files, %" PRIu64
        " bytes since it was loaded (%" PRIu64 " saves refused)\n",
        name, stored.savedFiles.size(), stored.savedBytes, stored.savesRefused);
  return false;
}

// The stored actions' save of `name`: its file name and extension in the
// viewer's folder; empty when refused.
std::string storedSaveTarget(const char* name) {
  if (!name) name = "";
  const std::string target = storedFileName(name);
  if (target.empty()) {
    logError("A scene's action may not save \"%s\": it names no file\n", name);
    return {};
  }
  if (!storedSaveAllowed(name, target)) return {};
  const std::string folder = storedSaveFolder();
  if (!Platform::directoryCreatePrivate(folder.c_str())) {
    logError("A scene's action cannot save \"%s\": the folder \"%s\" cannot be made\n", name, folder.c_str());
    return {};
  }
  logInfo("A scene's action saves \"%s\" as \"%s\"\n", name, target.c_str());
  return target;
}

// Saves made by stored actions: a new file beside the target that takes
// its name only where nothing but a file of this user holds it.
bool storedSave(const char* name, const std::function<bool(cRefPtr<cFile>&)>& write) {
  const std::string target = storedSaveTarget(name);
  if (target.empty()) return false;
  const std::string made = Platform::fileCreateBeside(target.c_str());
  cRefPtr<cFile> file;
  if (!made.empty()) file = cFileManager::instance()->open(made.c_str(), cStore::eOpenWrite, 0);
  bool saved = file && write(file);
  file.reset();
  savedCount(target, made);
  saved = saved && Platform::fileRenameOntoOwn(made.c_str(), target.c_str());
  if (!made.empty() && !saved) Platform::fileRemove(made.c_str());
  if (!saved) logError("A scene's action could not save \"%s\" as \"%s\"\n", name, target.c_str());
  return saved;
}

// One name for every name of a file found: its path with links resolved.
std::string fileKey(const std::string& foundName) {
  std::error_code error;
  const fs::path path = fs::canonical(Platform::pathResolve(foundName.c_str()), error);
  return error ? foundName : path.string();
}

// Why a stored action may not merge or load the file `key` (`sameFileMax`
// times at most); null when it may.
const char* storedAddRefusal(const cActionOrigin& origin, const std::string& key, int sameFileMax) {
  for (const cActionOrigin* from = &origin; from; from = from->by())
    if (from->file() == key) return from == &origin ? "the action came from that file" : "that file brought the action";
  if (const auto at = stored.added.find(key); at != stored.added.end() && at->second >= sameFileMax)
    return at->second == 1 ? "the file was added already" : "the file was added too many times";
  if (stored.addedBytes >= kStoredAddBytesMax) return "the scene's merges and node loads have read all they may";
  return nullptr;
}

// A merge or node load refused: said the first time and at each power of
// two.
void storedAddRefusedLog(const char* command, const std::string& name, const char* refusal) {
  if (refusalLogged(stored.addsRefused))
    logError("%s \"%s\" refused: %s (%" PRIu64 " merges and node loads refused since the scene was loaded)\n",
             command, name.c_str(), refusal, stored.addsRefused);
}

}  // namespace

std::string saveName(const char* name) {
  if (cActionOrigin::current()) return storedSaveTarget(name);
  return name ? name : "";
}

void savedCount(const std::string& target, const std::string& made) {
  if (!cActionOrigin::current() || made.empty()) return;
  std::error_code error;
  const uintmax_t size = fs::file_size(made, error);
  if (!error) stored.savedBytes += size;
  stored.savedFiles.insert(target);
}

std::string storedSaveFolder() { return Platform::userProductFolder("XDG_DATA_HOME", ".local/share") + "Saves/"; }

bool fileSave(const char* name, const std::function<bool(cRefPtr<cFile>&)>& write) {
  if (cActionOrigin::current()) return storedSave(name ? name : "", write);
  if (!name || !*name) return false;
  cFileManager* files = cFileManager::instance();
  const std::string temporary = files->tempNameFor(name);
  cRefPtr<cFile> file;
  if (!temporary.empty()) file = files->open(temporary.c_str(), cStore::eOpenWrite, 0);
  if (!file) return false;
  bool saved = write(file);
  // Closed before it takes the target's place.
  file.reset();
  saved = saved && files->replace(temporary.c_str(), name);
  if (!saved) files->remove(temporary.c_str());
  return saved;
}

std::string loadName(const char* name) {
  std::string asked = name ? name : "";
  if (!cActionOrigin::current() || asked.empty() || !pathDirectory(asked.c_str()).empty()) return asked;
  if (std::string found; cFileManager::instance()->exists(asked.c_str(), nullptr, found)) return asked;
  const std::string saved = storedFileName(asked.c_str());
  return !saved.empty() && Platform::entryPresent(saved.c_str()) ? saved : asked;
}

std::string fileFolder(const std::string& foundName) {
  std::error_code error;
  const fs::path path = fs::absolute(Platform::pathResolve(foundName.c_str()), error);
  if (error) return {};
  std::string folder = path.parent_path().lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

tActionOriginPtr fileOrigin(const std::string& foundName, bool added) {
  return std::make_shared<const cActionOrigin>(fileFolder(foundName), fileKey(foundName),
                                               added ? cActionOrigin::currentHeld() : nullptr);
}

bool storedRefused(const char* command) {
  if (!cActionOrigin::current()) return false;
  logError("A scene's action may not run \"%s\"\n", command);
  return true;
}

bool storedFolderAllowed(const std::string& folder, std::string& added) {
  const cActionOrigin* origin = cActionOrigin::current();
  if (!origin || origin->folder().empty()) {
    logError("A scene's action may not add \"%s\" to the search path: its file has no folder\n", folder.c_str());
    return false;
  }
  std::error_code error;
  const fs::path base = fs::canonical(origin->folder(), error);
  const fs::path asked = fs::path(Platform::pathResolve(folder.c_str()));
  const fs::path wanted = error ? fs::path() : fs::canonical(asked.is_absolute() ? asked : base / asked, error);
  // Inside: the base's components, then at least as many more.
  const auto [end, at] = std::mismatch(base.begin(), base.end(), wanted.begin(), wanted.end());
  if (error || base.empty() || end != base.end()) {
    logError("A scene's action may not add \"%s\" to the search path: only folders inside \"%s\"\n",
             folder.c_str(), origin->folder().c_str());
    return false;
  }
  added = wanted.string() + "/";
  return true;
}

bool storedAddAllowed(const char* command, const std::string& name, int sameFileMax) {
  const cActionOrigin* origin = cActionOrigin::current();
  std::string found;
  if (!origin || !cFileManager::instance()->exists(name.c_str(), nullptr, found)) return true;
  const std::string key = fileKey(found);
  if (const char* refusal = storedAddRefusal(*origin, key, sameFileMax)) {
    storedAddRefusedLog(command, name, refusal);
    return false;
  }
  ++stored.added[key];
  return true;
}

bool storedAddTurn() {
  if (stored.addedThisUpdate >= kStoredAddsPerUpdateMax) return false;
  ++stored.addedThisUpdate;
  return true;
}

void storedAddWithdrawn(const std::string& name) {
  std::string found;
  if (!cFileManager::instance()->exists(name.c_str(), nullptr, found)) return;
  if (const auto at = stored.added.find(fileKey(found)); at != stored.added.end() && at->second > 0) --at->second;
}

cStoredAddRead::cStoredAddRead(const char* command, std::string name) : command_(command), name_(std::move(name)) {
  if (!cActionOrigin::current()) return;
  if (stored.addedBytes >= kStoredAddBytesMax) {
    allowed_ = false;
    storedAddRefusedLog(command_, name_, "the scene's merges and node loads have read all they may");
    return;
  }
  budget_.emplace(stored.addedBytes, kStoredAddBytesMax);
}

cStoredAddRead::~cStoredAddRead() {
  if (!budget_ || !budget_->stopped()) return;
  // A read held to the bound spends what was left.
  stored.addedBytes = std::max(stored.addedBytes, kStoredAddBytesMax);
  if (!refusalLogged(stored.addsRefused)) return;
  logError("%s \"%s\" stopped: it reads more than the %" PRIu64
           " bytes the scene's merges and node loads may take in (%" PRIu64 " taken in, %" PRIu64
           " merges and node loads refused or stopped since the scene was loaded)\n",
           command_, name_.c_str(), kStoredAddBytesMax, stored.addedBytes, stored.addsRefused);
}

void storedAddsFrameStart() { stored.addedThisUpdate = 0; }

void storedActionsReset() { stored = {}; }

}  // namespace Tarnwick::Scene
