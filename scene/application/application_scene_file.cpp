// Scene files: loading from a file or a memory block, saving, merging a
// second file into the current scene and taking a node out of it.
#include <climits>
#include <cstring>
#include <memory>

#include "platform/files/files.h"
#include "scene/application/application.h"
#include "scene/application/scene_file.h"
#include "scene/core/node.h"
#include "scene/core/node_merged_scene.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/user_interface.h"
#include "util/store/file_deflate.h"
#include "util/store/file_inflate.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store.h"
#include "util/base/format.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/progress.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {
// The render layer whose bit a load adds to the engine's view.
constexpr uint32_t kLayerHighlight = 9;

// What a pick handler of the application's panel or controller is, if any.
cPicker* pickerOf(cSceneComponent* component) { return dynamic_cast<cPicker*>(component); }

// How many temporary applications are reading a file to merge. Meanwhile
// the viewer answers that it has no content root: a controller made for
// the file would hang its proxy there, in the content, for good.
int mergeReads = 0;
class cMergeRead {
 public:
  cMergeRead() { ++mergeReads; }
  ~cMergeRead() { --mergeReads; }
  cMergeRead(const cMergeRead&) = delete;
  cMergeRead& operator=(const cMergeRead&) = delete;
};
}  // namespace

cNode* cApplication::contentRootNode() { return mergeReads ? nullptr : contentRoot_.get(); }

// --- the header and the properties ------------------------------------------------

cRefPtr<cFile> sceneFileOpen(const cRefPtr<cFile>& file, std::string* reason) {
  auto refuse = [reason](std::string why) -> cRefPtr<cFile> {
    if (reason) *reason = std::move(why);
    return nullptr;
  };
  if (!file) return refuse("there is no file");
  char tag[4];
  uint32_t version = 0;
  try {
    file->readExact(tag, sizeof tag);
    file->read(version);
  } catch (const cFileException&) {
    return refuse(file->tell() == 0 ? "the file is empty" : "the file ends inside its header");
  }
  const bool compressed = std::memcmp(tag, kSceneFileTagCompressed, 4) == 0;
  if (!compressed && std::memcmp(tag, kSceneFileTagPlain, 4) != 0) return refuse("not a scene file (unknown tag)");
  if (version != kSceneFileVersion)
    return refuse(formatString("scene file version %u, not %u", version, kSceneFileVersion));
  return compressed ? cFileInflate::create(file) : file;
}

cRefPtr<cFile> sceneFileCreate(const cRefPtr<cFile>& file, bool compressed) {
  file->tagWrite(compressed ? kSceneFileTagCompressed : kSceneFileTagPlain);
  file->write(kSceneFileVersion);
  return compressed ? cFileDeflate::create(file) : file;
}

cStream& serializeProperties(cStream& stream, std::map<std::string, std::string>& properties) {
  if (!stream.isLoading()) {
    stream.countWrite(int(properties.size()));
    for (const auto& [key, value] : properties) {
      std::string k = key, v = value;
      stream.serialize(k);
      stream.serialize(v);
    }
    stream.blockEnd();
    return stream;
  }
  properties.clear();
  const int count = stream.countRead();
  for (int i = 0; i < count; ++i) {
    std::string key, value;
    stream.serialize(key);
    stream.serialize(value);
    properties.insert_or_assign(std::move(key), std::move(value));
  }
  stream.blockEnd();
  return stream;
}

// --- the application's stream -----------------------------------------------------

cStream& cApplication::serialize(cStream& stream) {
  const bool loading = stream.isLoading();
  // Only an application with a scene has a stream (one made by type name
  // inside a stream has none).
  if (!scene_) throw cFileException{loading ? cFileException::eRead : cFileException::eWrite, 0};
  serializeProperties(stream, properties_);
  // The panel and the controller are about to be replaced: the handler list
  // must not point at them once they are gone, whatever happens below.
  if (loading) {
    pickHandlerRemove(pickerOf(panel_.get()));
    pickHandlerRemove(pickerOf(controller_.get()));
  }
  try {
    scene_->serialize(stream);
    serializeRef(stream, contentRoot_);
    serializeRef(stream, vantiroWidgets_);
    serializeRef(stream, retained_);
    serializeRef(stream, grid_);
    serializeRef(stream, background_);
    serializeRef(stream, environment_);
    serializeRef(stream, panel_);
    serializeRef(stream, body_);
    serializeRef(stream, camera_);
    serializeRef(stream, label_);
    serializeRef(stream, startPoint_);
    serializeRef(stream, view_);
    serializeRef(stream, controller_);
    serializeEnum(stream, publishFileType_);
    stream.serialize(publishFilename_);
    stream.serialize(publishFileCompressed_);
    stream.serialize(publishWindowFullscreen_);
    stream.serialize(publishWindowCameraPaused_);
    stream.serialize(publishWindowSizeable_);
    stream.serialize(publishWindowWidth_);
    stream.serialize(publishWindowHeight_);
    stream.serialize(publishWindowKeepAspectRatio_);
    stream.serialize(publishWindowTitle_);
    stream.serialize(publishPassword_);
    stream.serialize(publishConfirmPassword_);
    for (int32_t& reserved : streamReserved_) stream.serialize(reserved);
    stream.serialize(publishAuthor_);
    stream.serialize(publishAddress1_);
    stream.serialize(publishAddress2_);
    stream.serialize(publishAddress3_);
    stream.serialize(publishAddress4_);
    stream.serialize(publishAddress5_);
    stream.serialize(publishPhone_);
    stream.serialize(publishFax_);
    stream.serialize(publishEmail_);
    stream.serialize(publishCopyright_);
    stream.serialize(publishLayerEnable_);
    stream.serialize(publishClippingEnable_);
    stream.serialize(publishImportEnable_);
    stream.serialize(publishTransformEnable_);
    stream.serialize(publishMeasuringEnable_);
    stream.serialize(publishViewsEnable_);
    stream.serialize(publishLabelsEnable_);
    serializeEnum(stream, antialiasing_);
    serializeEnum(stream, viewsType_);
    stream.serialize(cameraSelected_);
    stream.serialize(startpointSelected_);
    serializeEnum(stream, captureFileType_);
    stream.serialize(captureFilename_);
    stream.serialize(captureImageKeepAspectRatio_);
    stream.serialize(captureImageWidth_);
    stream.serialize(captureImageHeight_);
    stream.serialize(captureMovieKeepAspectRatio_);
    stream.serialize(captureMovieWidth_);
    stream.serialize(captureMovieHeight_);
    stream.serialize(captureMovieFPS_);
    serializeEnum(stream, captureMovieType_);
    stream.serialize(captureMovieBegin_);
    stream.serialize(captureMovieEnd_);
    serializeEnum(stream, captureMovieView_);
    stream.serialize(captureMovieRecordSound_);
    serializeRef(stream, captureMovieCamera_);
    stream.serialize(mReady_);
  } catch (...) {
    if (loading) {
      pickHandlerAdd(pickerOf(controller_.get()));
      pickHandlerAdd(pickerOf(panel_.get()));
    }
    throw;
  }
  // The order of the default scene: the panel is asked first.
  if (loading) {
    pickHandlerAdd(pickerOf(controller_.get()));
    pickHandlerAdd(pickerOf(panel_.get()));
  }
  return stream;
}

// --- loading ----------------------------------------------------------------------

namespace {
// Says why a scene was not loaded, in the log and to the progress object.
bool sceneLoadRefused(cProgress* progress, const std::string& name, const std::string& reason) {
  if (name.empty())
    logError("Cannot load the scene: %s\n", reason.c_str());
  else
    logError("Cannot load the scene '%s': %s\n", name.c_str(), reason.c_str());
  if (progress) progress->failed(reason.c_str());
  return false;
}
}  // namespace

bool cApplication::sceneLoadFile(const char* fileName, cProgress* progress) {
  const char* name = fileName ? fileName : "";
  logInfo("Loading scene from '%s'\n", name);
  loadedFile_ = name;
  if (progress) progress->total = 0;
  // A store opens regular files only: a folder, a device or a pipe (which
  // would hold the viewer until something writes to it) is refused unread,
  // and only then is asked what it is.
  cFileManager* files = cFileManager::instance();
  std::string found;
  cStore* store = nullptr;
  if (!*name || !files->find(name, nullptr, found, store)) return sceneLoadRefused(progress, name, "not found");
  cRefPtr<cFile> file;
  try {
    file = store->open(found.c_str(), cStore::eOpenRead, 0);
  } catch (const cFileException&) {
  }
  if (!file) {
    const bool special = store->isDirectory(found.c_str()) ||
                         (Platform::entryExists(found.c_str()) && !Platform::entryIsFile(found.c_str()));
    return sceneLoadRefused(progress, name, special ? "not a regular file" : "the file cannot be read");
  }
  return sceneLoad(std::move(file), progress);
}

bool cApplication::sceneLoadMemory(const void* data, size_t size, cProgress* progress) {
  logInfo("Loading scene from memory %p %zu bytes\n", data, size);
  loadedFile_.clear();
  if (!data || size > UINT_MAX) {
    if (progress) progress->total = 0;
    return false;
  }
  return sceneLoad(cRefPtr<cFile>(new cFileMemory(data, unsigned(size))), progress);
}

bool cApplication::sceneLoad(cRefPtr<cFile> file, cProgress* progress) {
  if (progress) progress->total = 0;
  std::string refused;
  const cRefPtr<cFile> source = sceneFileOpen(file, &refused);
  if (!source) return sceneLoadRefused(progress, loadedFile_, refused);
  if (!scene_) {
    logError("No scene to load into\n");
    return false;
  }

  bool complete = true;
  const cRefPtr<cController> previousController = controller_;
  try {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, source.get()));
    serialize(*stream);
  } catch (const cFileException&) {
    sceneLoadRefused(progress, loadedFile_, "damaged or cut short");
    complete = false;
  }
  if (progress) progress->finished(complete);

  // What was read is the scene now, whole or not: it starts as a loaded
  // scene does.
  cApplication& singleton = instance();
  if (singleton.view_) singleton.view_->layerMaskSet(singleton.view_->layerMask() | (1u << kLayerHighlight));
  if (cScene* current = cScene::current()) {
    current->reset();
    current->start();
  }
  if (const auto paused = properties_.find("WindowCameraPaused"); paused != properties_.end())
    publishWindowCameraPausedSet(paused->second != "0");
  if (singleton.scene_) singleton.scene_->rewind();
  sceneStarted = 0;

  // The controller read takes the viewer over: the keys and mouse drive it
  // and the commands address it. A temporary application's controller only
  // carries content and never touches the viewer.
  if (!temporary_ && controller_ != previousController) {
    if (previousController) previousController->controlReaderSet(nullptr);
    if (controller_) {
      controller_->controlReaderSet(controlReader_.get());
      cController::currentSet(controller_.get());
    }
  }
  if (!temporary_ && controller_ && controller_->startPointEnabled() && controller_->startPoint())
    controller_->startPointJump(controller_->defaultCamera(), controller_->startPoint());
  return complete;
}

// --- saving -----------------------------------------------------------------------

bool cApplication::sceneSave(const char* fileName, cProgress* progress) {
  const char* name = fileName ? fileName : "";
  logInfo("Saving scene to '%s'\n", name);
  cFileManager* files = cFileManager::instance();
  const std::string temporary = files->tempNameFor(name);
  cRefPtr<cFile> file;
  if (*name && !temporary.empty()) file = files->open(temporary.c_str(), cStore::eOpenWrite, 0);
  if (!file) {
    logError("Cannot write \"%s\"\n", name);
    return false;
  }
  bool saved = sceneWrite(file, progress);
  // Closed before it takes the target's place.
  file.reset();
  saved = saved && files->replace(temporary.c_str(), name);
  if (!saved) {
    logError("Cannot write \"%s\"\n", name);
    files->remove(temporary.c_str());
  }
  return saved;
}

bool cApplication::sceneWrite(cRefPtr<cFile> file, cProgress* progress) {
  if (progress) progress->total = 0;
  if (!file || !scene_) return false;
  try {
    const cRefPtr<cFile> target = sceneFileCreate(file, publishFileCompressed_);
    {
      std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, target.get()));
      serialize(*stream);
    }
    if (progress) progress->finished(true);
    // A compressor hands on everything it holds; neither it nor the file
    // may keep back a refusal until it is closed.
    if (!target->flush() || (target != file && !file->flush())) return false;
  } catch (const cFileException&) {
    return false;
  }
  return true;
}

// --- merging and removing ---------------------------------------------------------

bool cApplication::sceneMerge(const cRefPtr<cFile>& file, const Base::cMatrix4<float>* transform, const char* source,
                              cRefPtr<cNodeMergedScene>* node) {
  // The scene the content goes to: a temporary application's scene becomes
  // current while it is made when none is.
  const cRefPtr<cScene> current(cScene::current());
  cRefPtr<cApplication> temporary(new cApplication(eModeTemporary));
  bool loaded = false;
  if (file) {
    const cMergeRead reading;
    loaded = temporary->sceneLoad(file, nullptr);
  }

  std::string name = "Merged";
  if (const auto named = temporary->properties_.find("Name"); named != temporary->properties_.end())
    name = named->second;
  cRefPtr<cNodeMergedScene> merged = node && *node ? *node : new cNodeMergedScene(name.c_str(), source);
  merged->transformSet(transform ? *transform : Base::cMatrix4<float>());

  cRefPtr<cNode> root = temporary->scene_ ? temporary->scene_->world() : nullptr;
  if (root) {
    for (const cRefPtr<cNode>& child : root->children()) {
      if (child && std::strcmp(child->name(), "Content-Root") == 0) {
        root = child;
        break;
      }
    }
    const cRefPtr<cNode> target(merged);
    for (const cRefPtr<cNode>& child : root->children()) {
      if (!child) continue;
      child->parentSet(nullptr);
      if (dynamic_cast<cNodeGrid*>(child.get()) || dynamic_cast<cNodeUserInterface*>(child.get()) ||
          dynamic_cast<cNodeLabel*>(child.get()))
        continue;
      child->parentSet(target);
    }
  }

  if (current && current->world()) merged->parentSet(current->world());
  if (node) *node = merged;
  return loaded;
}

bool cApplication::sceneRemove(const char* name) {
  cScene* scene = cScene::current();
  const cRefPtr<cNode> node = scene && name ? scene->componentFind(name) : nullptr;
  if (!node || !node->parent()) return false;
  node->parentSet(nullptr);
  return true;
}

}  // namespace Tarnwick::Scene
