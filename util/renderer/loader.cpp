#include "util/renderer/loader.h"

#include <mutex>
#include <vector>

#include "platform/files/files.h"
#include "platform/system/module.h"
#include "util/base/format.h"
#include "util/renderer/renderer_null.h"
#include "util/system/log.h"
#include "util/system/module.h"
#include "util/base/text.h"

namespace Tarnwick::Renderer {

using namespace Tarnwick::Util;

// The loader's access to what only it may set.
class cRendererLoader {
 public:
  static cRendererModule* moduleCreate(void* library, const void* base, int layerCount,
                                       const char* const* layerNames) {
    return new cRendererModule(library, base, layerCount, layerNames);
  }
  static void moduleAttach(cRenderer& renderer, cRendererModule* module) { renderer.module_ = module; }
};

namespace {

constexpr const char* kExportInterface = "Tarnwick_RendererInterface";
constexpr const char* kExportCreate = "Tarnwick_RendererCreate";

// Libraries whose last object was released by the plug-in's own code: they
// cannot be unloaded under it, so they go at the next safe moment.
std::mutex& pendingMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<void*>& pending() {
  static std::vector<void*> libraries;
  return libraries;
}

void pendingFlush() {
  std::vector<void*> libraries;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    libraries.swap(pending());
  }
  for (void* library : libraries) Platform::libraryClose(library);
}

// The name as it may appear in a log line: control characters and bytes
// outside ASCII become '?', and long names are cut.
std::string printable(const std::string& name) {
  constexpr size_t kRoom = 80;
  std::string out;
  for (size_t i = 0; i < name.size() && i < kRoom; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    out += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
  }
  if (name.size() > kRoom) out += "...";
  return out;
}

// The folders a plug-in may come from: this module's own, then the install
// folder. Only absolute folders count, so that the working folder never
// decides what is loaded.
std::vector<std::string> pluginFolders() {
  std::vector<std::string> folders;
  auto add = [&folders](std::string folder) {
    if (folder.empty() || folder[0] != '/') return;
    if (folder.back() != '/') folder += '/';
    for (const std::string& f : folders)
      if (f == folder) return;
    folders.push_back(folder);
  };
  add(moduleDirectory());
  add(installPath(kRendererProductKey));
  return folders;
}

// The full name of the plug-in file in the first folder that has it: an
// exact match first, else the first entry equal to it in any letter case.
std::string pluginFind(const std::string& fileName) {
  for (const std::string& folder : pluginFolders()) {
    std::vector<std::string> entries;
    if (!Platform::directoryList(folder.c_str(), entries)) continue;
    const std::string* found = nullptr;
    for (const std::string& entry : entries) {
      if (entry == fileName) {
        found = &entry;
        break;
      }
      if (!found && asciiEqualNoCase(entry, fileName)) found = &entry;
    }
    if (!found) continue;
    const std::string path = folder + *found;
    if (Platform::entryExists(path.c_str()) && !Platform::entryIsDirectory(path.c_str())) return path;
  }
  return {};
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

cRendererModule::cRendererModule(void* library, const void* base, int layerCount, const char* const* layerNames)
    : library_(library), base_(base) {
  if (layerNames && layerCount > 0) {
    layers_.reserve(size_t(layerCount));
    for (int i = 0; i < layerCount; ++i) layers_.emplace_back(layerNames[i] ? layerNames[i] : "");
    for (const std::string& layer : layers_) layerPointers_.push_back(layer.c_str());
  }
}

cRendererModule::~cRendererModule() = default;

void cRendererModule::destroy() {
  // Unloading returns into whoever released the last object. When that is
  // the plug-in itself (an object it held internally), its code must stay
  // until it has returned.
  const void* caller = __builtin_return_address(0);
  void* library = library_;
  const void* base = base_;
  delete this;
  if (base && Platform::moduleOf(caller) == base) {
    std::lock_guard<std::mutex> lock(pendingMutex());
    pending().push_back(library);
    return;
  }
  Platform::libraryClose(library);
  pendingFlush();
}

bool rendererNameIsPlain(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

void loadRenderer(cRefPtr<cRenderer>& out, const std::string& name, int layerCount, const char* const* layerNames,
                  int a, int b) {
  out = nullptr;
  pendingFlush();

  if (name.empty() || name == "none") {
    out = new cRendererNull;
    return;
  }
  if (!rendererNameIsPlain(name)) {
    logError("Invalid renderer name \"%s\"\n", printable(name).c_str());
    return;
  }

  const std::string fileName = "mobuRenderer" + name + ".so";
  const std::string path = pluginFind(fileName);
  if (path.empty()) {
    logError("Failed to load renderer: \"%s\"\n",
             (fileName + ": not found in the module or install folder").c_str());
    return;
  }

  logInfo("Loading renderer from \"%s\"\n", path.c_str());
  Platform::tLibrary library = Platform::libraryOpen(path.c_str());
  if (!library) {
    logError("Failed to load renderer: \"%s\"\n", trimmed(lastErrorText()).c_str());
    return;
  }

  auto version = reinterpret_cast<tRendererInterfaceFunction>(Platform::librarySymbol(library, kExportInterface));
  if (!version) {
    logError("Renderer \"%s\" has no entry point %s\n", path.c_str(), kExportInterface);
    Platform::libraryClose(library);
    return;
  }
  const int found = version();
  if (found != kRendererInterfaceVersion) {
    logError("Renderer \"%s\" implements interface version %d, not %d\n", path.c_str(), found,
             kRendererInterfaceVersion);
    Platform::libraryClose(library);
    return;
  }
  auto create = reinterpret_cast<tRendererCreateFunction>(Platform::librarySymbol(library, kExportCreate));
  if (!create) {
    logError("Renderer \"%s\" has no entry point %s\n", path.c_str(), kExportCreate);
    Platform::libraryClose(library);
    return;
  }

  // From here the token owns the library: its last release unloads it.
  cRefPtr<cRendererModule> module(cRendererLoader::moduleCreate(
      library, Platform::moduleOf(reinterpret_cast<const void*>(version)), layerCount, layerNames));
  cRenderer* renderer = create(module->layerCount(), module->layerCount() ? module->layerNames() : nullptr, a, b);
  if (!renderer) {
    logError("Renderer \"%s\" could not create its renderer\n", path.c_str());
    return;
  }
  cRendererLoader::moduleAttach(*renderer, module.get());
  out = renderer;
}

}  // namespace Tarnwick::Renderer
