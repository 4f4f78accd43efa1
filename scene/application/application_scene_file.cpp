// Scene files: loading from a file or a memory block, saving, merging a
// second file into the current scene and taking a node out of it.
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "scene/application/application.h"
#include "scene/application/scene_file.h"
#include "scene/clip/clip.h"
#include "scene/core/node.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/stored_actions.h"
#include "scene/material/material.h"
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
#include "util/event/event.h"
#include "util/file/read_budget.h"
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

// How many scene files are being read, one inside another when a clip box
// of a file merges its gizmo file. Meanwhile the viewer answers that it has
// no content root: a controller made for a file would hang its proxy there,
// in the open content, for good. Only the outermost read starts the scene.
// A read counts as a firing: a load asked for meanwhile (by a timeline's
// event that the start fires) waits.
int sceneReads = 0;
class cSceneRead {
 public:
  cSceneRead() { ++sceneReads; }
  ~cSceneRead() { --sceneReads; }
  cSceneRead(const cSceneRead&) = delete;
  cSceneRead& operator=(const cSceneRead&) = delete;
  bool outermost() const { return sceneReads == 1; }

 private:
  const cFiringScope firing_;
};

// The application's fields after the scene, by their kinds of stream item.
template <class T>
void streamField(cStream& stream, cRefPtr<T>& member) {
  serializeRef(stream, member);
}
template <class E>
  requires std::is_enum_v<E>
void streamField(cStream& stream, E& member) {
  serializeEnum(stream, member);
}
template <class T>
void streamField(cStream& stream, T& member) {
  stream.serialize(member);
}
void streamField(cStream& stream, int32_t (&values)[3]) {
  for (int32_t& value : values) stream.serialize(value);
}
}  // namespace

cNode* cApplication::contentRootNode() { return sceneReads ? nullptr : contentRoot_.get(); }

// Items 3 to 67 of the application's stream, in file order.
template <class F>
void cApplication::sceneFileFields(F&& field) {
  field(&cApplication::contentRoot_);
  field(&cApplication::vantiroWidgets_);
  field(&cApplication::retained_);
  field(&cApplication::grid_);
  field(&cApplication::background_);
  field(&cApplication::environment_);
  field(&cApplication::panel_);
  field(&cApplication::body_);
  field(&cApplication::camera_);
  field(&cApplication::label_);
  field(&cApplication::startPoint_);
  field(&cApplication::view_);
  field(&cApplication::controller_);
  field(&cApplication::publishFileType_);
  field(&cApplication::publishFilename_);
  field(&cApplication::publishFileCompressed_);
  field(&cApplication::publishWindowFullscreen_);
  field(&cApplication::publishWindowCameraPaused_);
  field(&cApplication::publishWindowSizeable_);
  field(&cApplication::publishWindowWidth_);
  field(&cApplication::publishWindowHeight_);
  field(&cApplication::publishWindowKeepAspectRatio_);
  field(&cApplication::publishWindowTitle_);
  field(&cApplication::publishPassword_);
  field(&cApplication::publishConfirmPassword_);
  field(&cApplication::streamReserved_);
  field(&cApplication::publishAuthor_);
  field(&cApplication::publishAddress1_);
  field(&cApplication::publishAddress2_);
  field(&cApplication::publishAddress3_);
  field(&cApplication::publishAddress4_);
  field(&cApplication::publishAddress5_);
  field(&cApplication::publishPhone_);
  field(&cApplication::publishFax_);
  field(&cApplication::publishEmail_);
  field(&cApplication::publishCopyright_);
  field(&cApplication::publishLayerEnable_);
  field(&cApplication::publishClippingEnable_);
  field(&cApplication::publishImportEnable_);
  field(&cApplication::publishTransformEnable_);
  field(&cApplication::publishMeasuringEnable_);
  field(&cApplication::publishViewsEnable_);
  field(&cApplication::publishLabelsEnable_);
  field(&cApplication::antialiasing_);
  field(&cApplication::viewsType_);
  field(&cApplication::cameraSelected_);
  field(&cApplication::startpointSelected_);
  field(&cApplication::captureFileType_);
  field(&cApplication::captureFilename_);
  field(&cApplication::captureImageKeepAspectRatio_);
  field(&cApplication::captureImageWidth_);
  field(&cApplication::captureImageHeight_);
  field(&cApplication::captureMovieKeepAspectRatio_);
  field(&cApplication::captureMovieWidth_);
  field(&cApplication::captureMovieHeight_);
  field(&cApplication::captureMovieFPS_);
  field(&cApplication::captureMovieType_);
  field(&cApplication::captureMovieBegin_);
  field(&cApplication::captureMovieEnd_);
  field(&cApplication::captureMovieView_);
  field(&cApplication::captureMovieRecordSound_);
  field(&cApplication::captureMovieCamera_);
  field(&cApplication::mReady_);
}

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
    sceneFileFields([&](auto member) { streamField(stream, this->*member); });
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

namespace {
// Finds a scene file by name and opens it for reading, as a load does: a
// store opens regular files only, so a folder, a device or a pipe (which
// would hold the viewer until something writes to it) is refused unread,
// and only then is asked what it is. Null, with why, when it cannot.
cRefPtr<cFile> sceneFileFind(const char* name, std::string& found, std::string& reason) {
  cFileManager* files = cFileManager::instance();
  cStore* store = nullptr;
  if (!*name || !files->find(loadName(name).c_str(), nullptr, found, store)) {
    reason = "not found";
    return nullptr;
  }
  cRefPtr<cFile> file;
  try {
    file = store->open(found.c_str(), cStore::eOpenRead, 0);
  } catch (const cFileException&) {
  }
  if (!file) {
    const bool special = store->isDirectory(found.c_str()) ||
                         (Platform::entryExists(found.c_str()) && !Platform::entryIsFile(found.c_str()));
    reason = special ? "not a regular file" : "the file cannot be read";
  }
  return file;
}

// The progress object of a load that waited: it keeps why the load
// failed for the one who asked.
class cLoadFailureKept final : public cProgress {
 public:
  void failed(const char* reason) override { failure = reason ? reason : ""; }
  std::string failure;
};
}  // namespace

bool cApplication::sceneLoadFile(const char* fileName, cProgress* progress) {
  return sceneLoadFile(fileName, progress, nullptr) != eSceneLoad::Failed;
}

cApplication::eSceneLoad cApplication::sceneLoadFile(const char* fileName, cProgress* progress,
                                                     tSceneLoadEnd landed) {
  const char* name = fileName ? fileName : "";
  std::string found, refused;
  // Asked for inside a frame or a firing, the load waits for the frame's
  // end: the scene is not replaced under the code that asked. What fails
  // before a byte of the scene is taken fails now, as it would outside:
  // the file is found, opened and its header checked by the reader's own
  // check; the file is let go again, and found anew when the load lands.
  if (changesWait()) {
    cRefPtr<cFile> file = sceneFileFind(name, found, refused);
    if (file && sceneFileOpen(file, &refused)) {
      changeRun(eChange::Load, name, [this, later = std::string(name), landed = std::move(landed)] {
        cLoadFailureKept kept;
        const eSceneLoad ended = sceneLoadFile(later.c_str(), &kept, landed);
        if (landed && ended != eSceneLoad::Waits) landed(ended == eSceneLoad::Loaded, kept.failure);
      });
      return eSceneLoad::Waits;
    }
    logInfo("Loading scene from '%s'\n", name);
    if (progress) progress->total = 0;
    sceneLoadRefused(progress, name, refused);
    return eSceneLoad::Failed;
  }
  logInfo("Loading scene from '%s'\n", name);
  if (progress) progress->total = 0;
  cRefPtr<cFile> file = sceneFileFind(name, found, refused);
  if (!file) {
    sceneLoadRefused(progress, name, refused);
    return eSceneLoad::Failed;
  }
  // Named while it loads; a load that fails leaves the name of the last
  // file loaded.
  std::string previous = std::exchange(loadedFile_, name);
  readOrigin_ = fileOrigin(found, false);
  const bool loaded = sceneLoad(std::move(file), progress);
  readOrigin_ = nullptr;
  if (!loaded) loadedFile_ = std::move(previous);
  return loaded ? eSceneLoad::Loaded : eSceneLoad::Failed;
}

bool cApplication::sceneLoadMemory(const void* data, size_t size, cProgress* progress) {
  logInfo("Loading scene from memory %p %zu bytes\n", data, size);
  if (!data || size > UINT_MAX) {
    if (progress) progress->total = 0;
    return false;
  }
  std::string previous = std::exchange(loadedFile_, std::string());
  const bool loaded = sceneLoad(cRefPtr<cFile>(new cFileMemory(data, unsigned(size))), progress);
  if (!loaded) loadedFile_ = std::move(previous);
  return loaded;
}

bool cApplication::sceneLoad(cRefPtr<cFile> file, cProgress* progress) {
  if (progress) progress->total = 0;
  std::string refused;
  // A scene that is to take this one's place counts what it takes in
  // against its allowance until it lands; a merge's read counts against
  // the budget in force, if any (a stored action's merge, or the file that
  // a merging clip box is read from).
  std::optional<cSceneLoadRead> counted;
  if (!temporary_) counted.emplace(readOrigin_ ? readOrigin_->file() : std::string());
  const cRefPtr<cFile> source = cReadBudget::file(sceneFileOpen(file, &refused));
  if (!source) return sceneLoadRefused(progress, loadedFile_, refused);
  if (!scene_) {
    logError("No scene to load into\n");
    return false;
  }

  const cSceneRead reading;
  bool whole = false;
  if (temporary_) {
    // A temporary application reads for a merge: what it makes joins the
    // current scene at once.
    whole = sceneRead(*source);
  } else {
    // The file is read into an application of its own whose scene is
    // current meanwhile, so that everything the file makes, and all that
    // its objects do as they are made, stays with that scene. It takes the
    // place of this application's content only once the whole file was
    // read; a file that fails goes with it, and the scene stays as it was.
    cScene* const previous = cScene::current();
    const struct tRestore {
      cScene* previous;
      ~tRestore() { cScene::currentSet(previous); }
    } restore{previous};
    cScene::currentSet(nullptr);
    cRefPtr<cApplication> loaded(new cApplication(eModeTemporary));
    loaded->readOrigin_ = readOrigin_;
    loaded->scene_->readApartSet(true);
    scene_->dispatcherSwap(*loaded->scene_);
    whole = loaded->sceneRead(*source);
    scene_->dispatcherSwap(*loaded->scene_);
    // Taken over, this application's former content goes with `loaded`,
    // before the new starts, and so do the loops of counted references
    // among it that nothing else holds; failed, what was read goes with the
    // scene it registered with, still current.
    if (whole) {
      cScene::currentSet(previous);
      scene_->earlierMark();
      sceneTake(*loaded);
      counted->landed();
    }
    loaded = nullptr;
    if (whole) {
      scene_->earlierLoopsRelease();
      effectsUnusedRelease();
    }
  }
  if (!whole) {
    const std::string overAllowance = counted ? counted->refusal() : std::string();
    sceneLoadRefused(progress, loadedFile_, overAllowance.empty() ? "damaged or cut short" : overAllowance);
  }
  if (progress) progress->finished(whole);
  if (!whole) return false;
  // A file read while another is (a gizmo merged by a clip box) leaves the
  // start to the outer one.
  if (!reading.outermost()) return true;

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
  if (!temporary_ && controller_ && controller_->startPointEnabled() && controller_->startPoint())
    controller_->startPointJump(controller_->defaultCamera(), controller_->startPoint());
  return true;
}

bool cApplication::sceneRead(cFile& source) {
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &source));
  if (!stream) return false;
  cActionOrigin::streamOriginSet(*stream, readOrigin_);
  // Whatever stops the read fails it.
  try {
    serialize(*stream);
  } catch (const cFileException&) {
    return false;
  } catch (const std::exception& e) {
    logError("Scene file cannot be read: %s\n", e.what());
    return false;
  } catch (...) {
    return false;
  }
  // The file's clips cut the scene from now on, in the order it names them.
  clips_.clear();
  serializeObjectsLoaded(*stream, cClip::description_, [this, &stream](cSerializable* object) {
    if (auto* clip = stream->downcast<cClip>(object)) clips_.emplace_back(clip);
  });
  return true;
}

void cApplication::sceneReplacing() {
  ++scenesTaken_;
  scenePathsRemove();
  snapshotsSceneReplaced();
  changesDrop(false);
}

void cApplication::effectsUnusedRelease() {
  if (!renderer_ || !scene_) return;
  std::vector<Renderer::tEffectRequest> kept;
  for (const cRefPtr<cMaterial>& material : scene_->materials()) kept.push_back(material->effectRequest());
  renderer_->effectsUnusedRelease(kept);
}

void cApplication::sceneTake(cApplication& loaded) {
  sceneReplacing();
  // The panel and the controller give their picking up with their places.
  pickHandlerRemove(pickerOf(panel_.get()));
  pickHandlerRemove(pickerOf(controller_.get()));
  std::swap(properties_, loaded.properties_);
  sceneFileFields([&](auto member) { std::swap(this->*member, loaded.*member); });
  clips_.swap(loaded.clips_);

  // The view draws with the application's renderer, the old one no more.
  if (loaded.view_ && loaded.view_ != view_) loaded.view_->rendererSet(nullptr);
  if (view_) view_->rendererSet(renderer_);
  // The controller read takes the viewer over: the keys and mouse drive it
  // and the commands address it.
  if (loaded.controller_ && loaded.controller_ != controller_) loaded.controller_->controlReaderSet(nullptr);
  if (controller_) {
    controller_->controlReaderSet(controlReader_.get());
    cController::currentSet(controller_.get());
  } else if (cController::current() == loaded.controller_.get()) {
    cController::currentSet(nullptr);
  }

  // With what the file names current, what it made binds to it.
  scene_->contentTake(*loaded.scene_);
  pickHandlerAdd(pickerOf(controller_.get()));
  pickHandlerAdd(pickerOf(panel_.get()));
}

// --- saving -----------------------------------------------------------------------

bool cApplication::sceneSave(const char* fileName, cProgress* progress) {
  const char* name = fileName ? fileName : "";
  logInfo("Saving scene to '%s'\n", name);
  const bool saved = fileSave(name, [this, progress](cRefPtr<cFile>& file) { return sceneWrite(file, progress); });
  if (!saved) logError("Cannot write \"%s\"\n", name);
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
  if (std::string found; source && cFileManager::instance()->exists(source, nullptr, found))
    temporary->readOrigin_ = fileOrigin(found, true);
  const bool loaded = file && temporary->sceneLoad(file, nullptr);

  // A file that could not be read whole brings nothing, its name included.
  std::string name = "Merged";
  if (const auto named = temporary->properties_.find("Name"); loaded && named != temporary->properties_.end())
    name = named->second;
  cRefPtr<cNodeMergedScene> merged = node && *node ? *node : new cNodeMergedScene(name.c_str(), source);
  merged->transformSet(transform ? *transform : Base::cMatrix4<float>());

  cRefPtr<cNode> root = loaded && temporary->scene_ ? temporary->scene_->world() : nullptr;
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
