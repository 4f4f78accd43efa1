#include "scene/core/stored_actions.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "platform/files/files.h"
#include "platform/system/process.h"
#include "scene/core/scene_ledger.h"
#include "util/base/format.h"
#include "util/event/action_origin.h"
#include "util/file/file.h"
#include "util/store/file_manager.h"
#include "util/store/file_stdio.h"
#include "util/system/log.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;
namespace fs = std::filesystem;

namespace {

// Stored saves the quota refused since the user or the host opened a
// scene: a scene's own loads do not count them anew.
uint64_t savesRefused = 0;

// Merges and node loads run in the present frame update, whatever scene
// they went to: a load among them gives the update no more.
int addedThisUpdate = 0;

// What the actions of the scene loaded last did.
struct tStoredActions {
  // Merges and node loads, by file; those refused.
  std::map<std::string, int> added;
  uint64_t addsRefused = 0;
};
tStoredActions stored;
// While a load waits for the frame's end: the merges and node loads asked
// for after it, by file, which land in the scene it brings and count for
// that scene.
std::optional<std::map<std::string, int>> addsBehindLoad;

// The counts a merge or node load asked for now goes to.
std::map<std::string, int>& addsCounted() { return addsBehindLoad ? *addsBehindLoad : stored.added; }

// The counts a scene starts from: those of what waited behind a load that
// lands, else none.
tStoredActions storedAnew() {
  tStoredActions anew;
  if (addsBehindLoad) anew.added = std::move(*addsBehindLoad);
  addsBehindLoad.reset();
  return anew;
}

// Whether the open scene holds all its allowance lets it.
bool allowanceSpent() { return sceneLedger()->held() >= sceneAllowance(); }

// Whether `path` is the folder `base` or lies inside it (both absolute,
// links resolved): the base's components, then any more.
bool within(const fs::path& base, const fs::path& path) {
  return !base.empty() && std::mismatch(base.begin(), base.end(), path.begin(), path.end()).first == base.end();
}

// Whether `file` (links resolved, as fileKey gives it) lies in the viewer's
// folder for stored saves.
bool inSaveFolder(const std::string& file) {
  std::error_code error;
  const fs::path folder = fs::canonical(storedSaveFolder(), error);
  return !error && within(folder, file);
}

// The file in the viewer's folder that a stored action's `name` stands
// for: its last component, less the dots and spaces that end it (which
// the system the scenes were made on drops from file names); empty when
// that leaves nothing, as it does for "." and "..".
std::string storedFileName(const char* name) {
  const std::string asked = name;
  std::string file = asked.substr(asked.find_last_of("/\\:") + 1);
  file.erase(file.find_last_not_of(". ") + 1);
  return file.empty() ? std::string() : storedSaveFolder() + file;
}

// What the viewer's folder holds: its entries and the bytes of its
// regular files, less `target`'s present file when that is a regular file
// (which a save to it replaces). Links are not followed.
struct tFolderUse {
  size_t files = 0;
  uint64_t bytes = 0;
};
tFolderUse savesFolderUse(const std::string& target) {
  tFolderUse use;
  std::error_code error;
  for (fs::directory_iterator at(storedSaveFolder(), error), end; !error && at != end; at.increment(error)) {
    const fs::file_type type = at->symlink_status(error).type();
    if (error) break;
    if (type == fs::file_type::regular && at->path().filename() == fs::path(target).filename()) continue;
    ++use.files;
    if (type == fs::file_type::regular) use.bytes += at->file_size(error);
    if (error) break;
  }
  // What cannot be read is taken as full.
  if (error && error != std::errc::no_such_file_or_directory) use.files = kStoredSavesFilesMax;
  return use;
}

// A refusal of the quota: logged the first time and then at each power of
// two, naming the folder the user can empty.
void savesRefusedLog(const char* name, const char* why) {
  if (logThinned(++savesRefused))
    logError("A scene's action may not save \"%s\": %s; the saves of scenes' actions may make the folder \"%s\" "
             "hold %zu files, %" PRIu64 " bytes (%" PRIu64 " saves refused)\n",
             name, why, storedSaveFolder().c_str(), kStoredSavesFilesMax, kStoredSavesBytesMax, savesRefused);
}

// The room the folder's quota leaves a save to `target`: the bytes the new
// file may hold, 0 when it leaves none.
uint64_t storedSaveRoom(const char* name, const std::string& target) {
  const tFolderUse use = savesFolderUse(target);
  if (use.files < kStoredSavesFilesMax && use.bytes < kStoredSavesBytesMax) return kStoredSavesBytesMax - use.bytes;
  char why[160];
  std::snprintf(why, sizeof why, "the folder holds %zu other files, %" PRIu64 " bytes", use.files, use.bytes);
  savesRefusedLog(name, why);
  return 0;
}

// The stored actions' save of `name`: its file in the viewer's folder
// (made), and its room there; empty when refused.
std::string storedSaveTarget(const char* name, uint64_t& room) {
  // The system the scenes were made on takes no control character in a
  // file name; nor does the viewer's folder.
  if (std::any_of(name, name + std::strlen(name), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    logError("A scene's action may not save \"%s\": its name holds a control character\n", name);
    return {};
  }
  const std::string target = storedFileName(name);
  if (target.empty()) {
    logError("A scene's action may not save \"%s\": it names no file\n", name);
    return {};
  }
  room = storedSaveRoom(name, target);
  if (room == 0) return {};
  const std::string folder = storedSaveFolder();
  if (!Platform::directoryCreatePrivate(folder.c_str())) {
    logError("A scene's action cannot save \"%s\": the folder \"%s\" cannot be made\n", name, folder.c_str());
    return {};
  }
  return target;
}

// The file of a stored save: what is written reaches the file while the
// file stays within its room; the first write that would take it past is
// refused, and so is every one after.
class cFileRoom final : public cFile {
 public:
  cFileRoom(cRefPtr<cFile> file, uint64_t room) : file_(std::move(file)), room_(room) {}

  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override { return nullptr; }
  unsigned read(void* dst, unsigned n) override { return file_->read(dst, n); }
  bool write(const void* src, unsigned n) override {
    if (!passed_ && uint64_t(file_->tell()) + n <= room_) return file_->write(src, n);
    passed_ = true;
    return false;
  }
  bool seek(int offset, int whence) override { return file_->seek(offset, whence); }
  bool flush() override { return !passed_ && file_->flush(); }
  unsigned tell() override { return file_->tell(); }
  unsigned size() override { return file_->size(); }
  bool eof() override { return file_->eof(); }

  // Whether a write was refused for the room.
  bool passed() const { return passed_; }

 private:
  cRefPtr<cFile> file_;
  uint64_t room_;
  bool passed_ = false;
};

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
  if (const auto at = addsCounted().find(key); at != addsCounted().end() && at->second >= sameFileMax)
    return at->second == 1 ? "the file was added already" : "the file was added too many times";
  if (allowanceSpent()) return "the scene's allowance is spent";
  return nullptr;
}

// A merge or node load refused: said the first time and at each power of
// two.
void storedAddRefusedLog(const char* command, const std::string& name, const char* refusal) {
  if (logThinned(++stored.addsRefused))
    logError("%s \"%s\" refused: %s (%" PRIu64 " merges and node loads refused since the scene was loaded)\n",
             command, name.c_str(), refusal, stored.addsRefused);
}

}  // namespace

std::unique_ptr<Platform::cFileSave> saveBegin(const char* name, Platform::eSaveRule rule, uint64_t& room) {
  room = UINT64_MAX;
  if (!name) name = "";
  const bool stored = cActionOrigin::current() != nullptr;
  // Files are written only where the file manager writes files.
  if (!cFileManager::instance()->writable()) {
    logError("Cannot save \"%s\": the file manager has no store to write to\n", name);
    return nullptr;
  }
  const std::string target = stored ? storedSaveTarget(name, room) : name;
  if (target.empty()) return nullptr;
  auto save = std::make_unique<Platform::cFileSave>(target.c_str(), stored ? Platform::eSaveRule::own : rule);
  if (save->state() != Platform::eReplace::done) {
    saveFailed(name, *save, save->state());
    return nullptr;
  }
  if (stored) logInfo("A scene's action saves \"%s\" as \"%s\"\n", name, target.c_str());
  return save;
}

void saveFailed(const char* name, const Platform::cFileSave& save, Platform::eReplace why) {
  const std::string reason = Platform::replaceRefusal(why);
  if (cActionOrigin::current())
    logError("A scene's action could not save \"%s\" as \"%s\"%s%s\n", name, save.target().c_str(),
             reason.empty() ? "" : ": ", reason.c_str());
  else if (!reason.empty())
    logError("Cannot save \"%s\": %s\n", name, reason.c_str());
}

void saveRoomPassed(const char* name) { savesRefusedLog(name ? name : "", "it would take the folder past its quota"); }

std::string storedSaveFolder() { return Platform::userProductFolder("XDG_DATA_HOME", ".local/share") + "Saves/"; }

bool fileSave(const char* name, const std::function<bool(cRefPtr<cFile>&)>& write) {
  uint64_t room = 0;
  const std::unique_ptr<Platform::cFileSave> save = saveBegin(name, Platform::eSaveRule::replace, room);
  if (!save) return false;
  cRefPtr<cFile> file;
  try {
    file = cFileStdioWriteable::create(save->path().c_str());
  } catch (const cFileException&) {
  }
  cRefPtr<cFileRoom> bounded(file && room != UINT64_MAX ? new cFileRoom(file, room) : nullptr);
  if (bounded) file = bounded.get();
  const bool written = file && write(file) && file->flush();
  const bool passed = bounded && bounded->passed();
  // Closed before it takes the name.
  file.reset();
  bounded.reset();
  if (passed) {
    saveRoomPassed(name);
    return false;
  }
  const Platform::eReplace placed = written ? save->finish() : Platform::eReplace::failed;
  if (placed != Platform::eReplace::done) saveFailed(name, *save, placed);
  return placed == Platform::eReplace::done;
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
  if (error || !within(base, wanted)) {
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
  if (!origin) return true;
  // A name that finds no file adds nothing: it neither counts nor waits
  // for a turn, so that asking for missing files queues nothing.
  if (!cFileManager::instance()->exists(name.c_str(), nullptr, found)) return false;
  const std::string key = fileKey(found);
  if (const char* refusal = storedAddRefusal(*origin, key, sameFileMax)) {
    storedAddRefusedLog(command, name, refusal);
    return false;
  }
  ++addsCounted()[key];
  return true;
}

bool storedAddTurn() {
  if (addedThisUpdate >= kStoredAddsPerUpdateMax) return false;
  ++addedThisUpdate;
  return true;
}

void storedAddWithdrawn(const std::string& name) {
  std::string found;
  if (!cFileManager::instance()->exists(name.c_str(), nullptr, found)) return;
  std::map<std::string, int>& counted = addsCounted();
  if (const auto at = counted.find(fileKey(found)); at != counted.end() && at->second > 0) --at->second;
}

void storedLoadAsked() { addsBehindLoad.emplace(); }

bool storedLoadWaiting() { return addsBehindLoad.has_value(); }

void storedLoadGone() { addsBehindLoad.reset(); }

cStoredAddRead::cStoredAddRead(const char* command, std::string name) : command_(command), name_(std::move(name)) {
  if (!cActionOrigin::current()) return;
  ledger_ = sceneLedger();
  const uint64_t held = ledger_->held(), allowance = sceneAllowance();
  if (held >= allowance) {
    allowed_ = false;
    storedAddRefusedLog(command_, name_, "the scene's allowance is spent");
    return;
  }
  budget_.emplace(taken_, allowance - held, ledger_);
}

cStoredAddRead::~cStoredAddRead() {
  if (!budget_) return;
  const bool stopped = budget_->stopped();
  budget_.reset();
  ledger_->add(taken_);
  if (!stopped) return;
  // A read held to the allowance spends what was left.
  const uint64_t allowance = sceneAllowance(), held = ledger_->held();
  if (held < allowance) ledger_->add(allowance - held);
  if (!logThinned(++stored.addsRefused)) return;
  logError("%s \"%s\" stopped: it would take the scene past its allowance of %" PRIu64 " bytes (%" PRIu64
           " merges and node loads refused or stopped since the scene was loaded)\n",
           command_, name_.c_str(), allowance, stored.addsRefused);
}

cSceneLoadRead::cSceneLoadRead(const std::string& file)
    : withinAllowance_(cActionOrigin::current() && !file.empty() && inSaveFolder(file)) {
  if (withinAllowance_)
    logInfo("A scene's action loads \"%s\" within its scene's allowance of %" PRIu64 " bytes\n", file.c_str(),
            sceneAllowance());
  budget_.emplace(taken_, withinAllowance_ ? sceneAllowance() : sceneCeiling(), ledger_);
}

void cSceneLoadRead::landed() {
  budget_.reset();
  ledger_->add(taken_);
  // What the scene holds as it lands: what the read took in, less what its
  // content gave back meanwhile (a movie that sets its real size, one that
  // cannot be opened).
  const uint64_t held = ledger_->held();
  const uint64_t max = withinAllowance_ ? sceneAllowance()
                       : held > UINT64_MAX - kStoredAddBytesMax ? UINT64_MAX
                                                                : held + kStoredAddBytesMax;
  storedActionsReset();
  sceneLedgerSet(ledger_, max);
}

std::string cSceneLoadRead::refusal() const {
  if (!budget_ || !budget_->stopped()) return {};
  if (!withinAllowance_)
    return formatString("it would take in more than one scene may hold, %" PRIu64 " bytes", sceneCeiling());
  return formatString("it would take in more than its scene's allowance of %" PRIu64 " bytes", sceneAllowance());
}

void storedAddsFrameStart() { addedThisUpdate = 0; }

void storedActionsReset() {
  stored = storedAnew();
  sceneLedgerSet(nullptr, kStoredAddBytesMax);
  // The log of refused saves starts anew with a scene the user or the host
  // opens, not with one a scene's action loads.
  if (!cActionOrigin::current()) savesRefused = 0;
}

}  // namespace Tarnwick::Scene
