#include "scene/core/stored_actions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files/files.h"
#include "platform/system/process.h"
#include "scene/core/scene.h"
#include "util/event/action_origin.h"
#include "util/file/file.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;
namespace fs = std::filesystem;

namespace {

// The stored actions' save of `name`: its file name and extension in the
// viewer's folder; empty when refused.
std::string storedSaveTarget(const char* name) {
  if (!name) name = "";
  const std::string stem = pathName(name), extension = pathExtension(name);
  if (stem.empty()) {
    logError("A scene's action may not save \"%s\": it names no file\n", name);
    return {};
  }
  const std::string folder = storedSaveFolder();
  if (!Platform::directoryCreatePrivate(folder.c_str())) {
    logError("A scene's action cannot save \"%s\": the folder \"%s\" cannot be made\n", name, folder.c_str());
    return {};
  }
  const std::string target = folder + stem + (extension.empty() ? "" : "." + extension);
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
  saved = saved && Platform::fileRenameOntoOwn(made.c_str(), target.c_str());
  if (!made.empty() && !saved) Platform::fileRemove(made.c_str());
  if (!saved) logError("A scene's action could not save \"%s\" as \"%s\"\n", name, target.c_str());
  return saved;
}

const cScene* addsScene = nullptr;
int adds = 0;

}  // namespace

std::string saveName(const char* name) {
  if (cActionOrigin::current()) return storedSaveTarget(name);
  return name ? name : "";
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

std::string fileFolder(const std::string& foundName) {
  std::error_code error;
  const fs::path path = fs::absolute(Platform::pathResolve(foundName.c_str()), error);
  if (error) return {};
  std::string folder = path.parent_path().lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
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

bool storedAddAllowed(const char* command, const std::string& name) {
  if (!cActionOrigin::current()) return true;
  const cScene* scene = cScene::current();
  if (scene != addsScene) {
    addsScene = scene;
    adds = 0;
  }
  if (adds >= kStoredAddsMax) {
    logError("%s \"%s\" refused: the scene's actions have added %d files since it was loaded\n", command,
             name.c_str(), adds);
    return false;
  }
  ++adds;
  return true;
}

void storedAddsReset() {
  addsScene = cScene::current();
  adds = 0;
}

}  // namespace Tarnwick::Scene
