// The application: the one object that owns a running viewer.
//
// It holds the current scene and its default nodes, the view and the
// navigation controller, the renderer and its target, the engine window,
// and the publishing and capture settings saved with a scene. Every setting
// is an attribute of the "Application" component type, so console commands,
// automation and scene files all reach the same values by name.
//
// One application per process is the singleton (instance()); it lives until
// the module unloads, whatever references others drop. A second, temporary
// kind (mode 1) only reads a scene file that is merged into the current
// scene: it has a scene of its own and no renderer gate or window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/module.h"
#include "platform/window/drawable.h"
#include "platform/window/key_mouse.h"
#include "platform/window/window.h"
#include "scene/application/renderer_gate.h"
#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/core/scene_component.h"
#include "scene/application/node_gizmo_move.h"
#include "scene/navigation/controller.h"
#include "scene/node/layer.h"
#include "scene/node/node_editable.h"
#include "scene/node/node_environment.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/panel.h"
#include "scene/node/scene_snapshot.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "util/event/action_origin.h"
#include "util/math/bounds.h"
#include "util/object/enumerations.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Util {
class cAction;
class cEvent;
class cFile;
class cProgress;
class cStoreZip;
class cStream;
}  // namespace Tarnwick::Util

namespace Tarnwick::Scene {

class cApplicationViewWatcher;
class cClip;
class cControlReader;
class cNodeMergedScene;
class cPicker;

// The attribute table, in numbering order: the position of a row is the
// number its setter notifies. Four kinds of row:
//   ACTION(enumerator, "name", method)                 a member action
//   READ(enumerator, "name", type, member, default)    stored, read-only
//   WRITE(enumerator, "name", type, member, default)   stored; the setter
//                                                      notifies its number
//   OWN(enumerator, "name", getter, setter)            accessors written by hand
//   GET(enumerator, "name", getter)                    the same, read-only
// References are held as the kinds they name: a node of another kind, from
// a scene file or an attribute set, is kept as none.
// clang-format off
#define TW_APPLICATION_ATTRIBUTES(ACTION, READ, WRITE, OWN, GET)                                                  \
  ACTION(AnimationStart, "animationStart", animationStart)                                                      \
  ACTION(AnimationPlay, "animationPlay", animationPlay)                                                          \
  ACTION(AnimationStop, "animationStop", animationStop)                                                          \
  ACTION(AnimationRewind, "animationRewind", animationRewind)                                                    \
  ACTION(AnimationReverse, "animationReverse", animationReverse)                                                 \
  ACTION(AnimationFrameForward, "animationFrameForward", animationFrameForward)                                  \
  ACTION(AnimationFrameBackwards, "animationFrameBackwards", animationFrameBackwards)                             \
  READ(ApplicationName, "applicationName", std::string, applicationName, "")                                     \
  READ(Temporary, "temporary", bool, temporary, false)                                                           \
  READ(Scene, "scene", cRefPtr<cScene>, scene, nullptr)                                                          \
  READ(ContentRoot, "contentRoot", cRefPtr<cNode>, contentRoot, nullptr)                                         \
  READ(VantiroWidgets, "vantiroWidgets", cRefPtr<cNode>, vantiroWidgets, nullptr)                                \
  READ(Retained, "retained", cRefPtr<cNode>, retained, nullptr)                                                  \
  READ(Grid, "grid", cRefPtr<cNodeGrid>, grid, nullptr)                                                          \
  READ(Background, "background", cRefPtr<cNodeBackground>, background, nullptr)                                 \
  READ(Environment, "environment", cRefPtr<cNodeEnvironment>, environment, nullptr)                             \
  READ(Panel, "panel", cRefPtr<cNodePanel>, panel, nullptr)                                                     \
  READ(Body, "body", cRefPtr<cNode>, body, nullptr)                                                              \
  READ(Camera, "camera", cRefPtr<cNodeCamera>, camera, nullptr)                                                  \
  READ(Label, "label", cRefPtr<cNodeLabel>, label, nullptr)                                                     \
  READ(StartPoint, "startPoint", cRefPtr<cNode>, startPoint, nullptr)                                            \
  READ(View, "view", cRefPtr<cView>, view, nullptr)                                                                \
  READ(Controller, "controller", cRefPtr<cController>, controller, nullptr)                                      \
  READ(GizmoTranslate, "gizmoTranslate", cRefPtr<cNodeGizmoMove>, gizmoTranslate, nullptr)                      \
  READ(GizmoRotate, "gizmoRotate", cRefPtr<cNodeGizmoMove>, gizmoRotate, nullptr)                               \
  OWN(Selected, "selected", selected, selectedSet)                                                               \
  OWN(LastSelected, "lastSelected", lastSelected, lastSelectedSet)                                               \
  READ(TargetRegion, "targetRegion", tRect, targetRegion, tRect(tPoint(0, 0), tPoint(0, 0)))                     \
  GET(Renderer, "renderer", rendererRef)                                                                         \
  READ(Target, "target", cRefPtr<Renderer::cTarget>, target, nullptr)                                            \
  READ(Active, "active", bool, active, false)                                                                    \
  READ(ViewOpen, "viewOpen", bool, viewOpen, false)                                                              \
  READ(Minimized, "minimized", bool, minimized, false)                                                           \
  OWN(Fullscreen, "fullscreen", fullscreen, fullscreenSet)                                                       \
  WRITE(Show, "show", bool, show, false)                                                                         \
  WRITE(PublishFileType, "publishFileType", Util::ePublishFileType, publishFileType, Util::ePublishFileType::EXE) \
  WRITE(PublishFilename, "publishFilename", std::string, publishFilename, "< no filename >")                     \
  WRITE(PublishFileCompressed, "publishFileCompressed", bool, publishFileCompressed, true)                       \
  WRITE(PublishWindowFullscreen, "publishWindowFullscreen", bool, publishWindowFullscreen, false)                \
  WRITE(PublishWindowCameraPaused, "publishWindowCameraPaused", bool, publishWindowCameraPaused, false)          \
  WRITE(PublishWindowSizeable, "publishWindowSizeable", bool, publishWindowSizeable, true)                       \
  WRITE(PublishWindowWidth, "publishWindowWidth", int32_t, publishWindowWidth, 800)                              \
  WRITE(PublishWindowHeight, "publishWindowHeight", int32_t, publishWindowHeight, 600)                           \
  WRITE(PublishWindowKeepAspectRatio, "publishWindowKeepAspectRatio", bool, publishWindowKeepAspectRatio, true)  \
  WRITE(PublishWindowTitle, "publishWindowTitle", std::string, publishWindowTitle, "Vantiro View")               \
  WRITE(PublishPassword, "publishPassword", std::string, publishPassword, "")                                    \
  WRITE(PublishConfirmPassword, "publishConfirmPassword", std::string, publishConfirmPassword, "")               \
  WRITE(PublishAuthor, "publishAuthor", std::string, publishAuthor, "")                                          \
  WRITE(PublishAddress1, "publishAddress1", std::string, publishAddress1, "")                                    \
  WRITE(PublishAddress2, "publishAddress2", std::string, publishAddress2, "")                                    \
  WRITE(PublishAddress3, "publishAddress3", std::string, publishAddress3, "")                                    \
  WRITE(PublishAddress4, "publishAddress4", std::string, publishAddress4, "")                                    \
  WRITE(PublishAddress5, "publishAddress5", std::string, publishAddress5, "")                                    \
  WRITE(PublishPhone, "publishPhone", std::string, publishPhone, "")                                             \
  WRITE(PublishFax, "publishFax", std::string, publishFax, "")                                                   \
  WRITE(PublishEmail, "publishEmail", std::string, publishEmail, "")                                             \
  WRITE(PublishCopyright, "publishCopyright", std::string, publishCopyright, "")                                 \
  WRITE(PublishLayerEnable, "publishLayerEnable", bool, publishLayerEnable, true)                                \
  WRITE(PublishClippingEnable, "publishClippingEnable", bool, publishClippingEnable, true)                       \
  WRITE(PublishImportEnable, "publishImportEnable", bool, publishImportEnable, true)                             \
  WRITE(PublishTransformEnable, "publishTransformEnable", bool, publishTransformEnable, true)                    \
  WRITE(PublishMeasuringEnable, "publishMeasuringEnable", bool, publishMeasuringEnable, true)                    \
  WRITE(PublishViewsEnable, "publishViewsEnable", bool, publishViewsEnable, true)                                \
  WRITE(PublishLabelsEnable, "publishLabelsEnable", bool, publishLabelsEnable, true)                             \
  WRITE(Antialiasing, "antialiasing", Util::eAntialiasing, antialiasing, Util::eAntialiasing::Low)               \
  WRITE(ViewsType, "viewsType", Util::eViewsType, viewsType, Util::eViewsType::Cameras)                          \
  WRITE(CameraSelected, "cameraSelected", std::string, cameraSelected, "Default-Camera")                         \
  WRITE(StartpointSelected, "startpointSelected", std::string, startpointSelected, "Default-StartPoint")         \
  WRITE(CaptureFileType, "captureFileType", Util::eCaptureFileType, captureFileType, Util::eCaptureFileType::Image) \
  WRITE(CaptureFilename, "captureFilename", std::string, captureFilename, "<no filename>")                       \
  WRITE(CaptureImageKeepAspectRatio, "captureImageKeepAspectRatio", bool, captureImageKeepAspectRatio, true)     \
  WRITE(CaptureImageWidth, "captureImageWidth", int32_t, captureImageWidth, 800)                                 \
  WRITE(CaptureImageHeight, "captureImageHeight", int32_t, captureImageHeight, 600)                              \
  WRITE(CaptureMovieKeepAspectRatio, "captureMovieKeepAspectRatio", bool, captureMovieKeepAspectRatio, true)     \
  WRITE(CaptureMovieWidth, "captureMovieWidth", int32_t, captureMovieWidth, 320)                                 \
  WRITE(CaptureMovieHeight, "captureMovieHeight", int32_t, captureMovieHeight, 200)                              \
  WRITE(CaptureMovieFPS, "captureMovieFPS", float, captureMovieFPS, 30.0f)                                       \
  WRITE(CaptureMovieType, "captureMovieType", Util::eCaptureMovieType, captureMovieType,                         \
        Util::eCaptureMovieType::Walkthrough)                                                                    \
  WRITE(CaptureMovieBegin, "captureMovieBegin", int32_t, captureMovieBegin, 0)                                   \
  WRITE(CaptureMovieEnd, "captureMovieEnd", int32_t, captureMovieEnd, 0)                                         \
  WRITE(CaptureMovieView, "captureMovieView", Util::eCaptureMovieView, captureMovieView,                         \
        Util::eCaptureMovieView::Current)                                                                        \
  WRITE(CaptureMovieRecordSound, "captureMovieRecordSound", bool, captureMovieRecordSound, false)                \
  WRITE(CaptureMovieCamera, "captureMovieCamera", cRefPtr<cNodeCamera>, captureMovieCamera, nullptr)             \
  OWN(EditMode, "editMode", editMode, editModeSet)                                                               \
  WRITE(MReady, "mReady", bool, mReady, false)                                                                   \
  WRITE(LinkAction, "linkAction", cRefPtr<Util::cAction>, linkAction, nullptr)                                   \
  READ(LoadedFile, "loadedFile", std::string, loadedFile, "")                                                    \
  WRITE(CurrentLayer, "currentLayer", cRefPtr<cLayer>, currentLayer, nullptr)                                   \
  WRITE(DefaultLayer, "defaultLayer", cRefPtr<cLayer>, defaultLayer, nullptr)
// clang-format on

class cApplication : public cSceneComponent, public cApplicationServices {
  TW_COMPONENT(cApplication)

 public:
  using tPoint = Base::cVector2<int>;
  using tRect = Base::cBounds2<int>;

  // Attribute numbers of the "Application" description.
#define TW_APP_ENUMERATOR(e, ...) eAttr##e,
  enum : int { TW_APPLICATION_ATTRIBUTES(TW_APP_ENUMERATOR, TW_APP_ENUMERATOR, TW_APP_ENUMERATOR, TW_APP_ENUMERATOR,
                                       TW_APP_ENUMERATOR) eAttrCount };
#undef TW_APP_ENUMERATOR

  enum eMode : int { eModeSingleton = 0, eModeTemporary = 1 };

  // Mode 0 makes the renderer gate, mode 1 a scene "Default-Scene" of its
  // own. Neither makes the default nodes or a window.
  explicit cApplication(int mode = eModeSingleton);
  ~cApplication() override;

  // The singleton, made on first use; it also serves the scene graph as
  // its application. Dropping every outside reference never deletes it; it
  // ends with the module, when it holds nothing of a scene any more.
  static cApplication& instance();
  // The create function of the "Application" type: a new application of
  // mode 0 that its last reference deletes.
  static cRefPtr<Util::cSerializable> create();

  // The transport actions over the application's scene; nothing without
  // one. The frame steps move every timeline by one frame of the scene's
  // "fps" (1000 / fps ms, cut towards zero) and do nothing at 0 fps.
  void animationStart();
  void animationPlay();
  void animationStop();
  void animationRewind();
  void animationReverse();
  void animationFrameForward();
  void animationFrameBackwards();

  // Stored attributes: a getter each, and for the writable ones a setter
  // that notifies the attribute's number.
#define TW_APP_GETTER(e, label, T, member, initial) \
  T member() const { return member##_; }
#define TW_APP_SETTER(e, label, T, member, initial) \
  TW_APP_GETTER(e, label, T, member, initial)       \
  void member##Set(T value);
#define TW_APP_NONE(...)
  TW_APPLICATION_ATTRIBUTES(TW_APP_NONE, TW_APP_GETTER, TW_APP_SETTER, TW_APP_NONE, TW_APP_NONE)
#undef TW_APP_GETTER
#undef TW_APP_SETTER

  // "selected": the previous selection moves to "lastSelected"; neither
  // change is notified. Only editable nodes are selected: another node
  // selects none.
  cRefPtr<cNode> selected() override;
  void selectedSet(const cRefPtr<cNode>& node) override;
  cRefPtr<cNode> lastSelected() override;
  void lastSelectedSet(const cRefPtr<cNode>& node) override;
  // Toggled by the engine window; not notified.
  bool fullscreen() const { return fullscreen_; }
  void fullscreenSet(bool fullscreen) { fullscreen_ = fullscreen; }
  // Stored only while the singleton has both gizmos; not notified.
  Util::eEditMode editMode() const { return editMode_; }
  void editModeSet(Util::eEditMode mode);

  // The scene graph's view of the application.
  bool ready() override { return mReady_; }
  cScene* currentScene() override { return scene_.get(); }
  cView* currentView() override { return view_.get(); }
  Renderer::cRenderer* renderer() override { return renderer_.get(); }
  cRefPtr<Renderer::cRenderer> rendererRef() const { return renderer_; }
  bool loadedFromResource() override { return sceneFromResource_; }
  // The "retained" node, when it is the retained-lists node.
  cNodeRetained* retainedLists() override;
  // The current controller's settings and proxy.
  bool navigationAutoHorizon() override;
  // The "H" key: the current view's "showFrameStats" flips.
  void frameStatsToggle() override;
  bool collisionGeometryAll() override;
  cNodeCollision* collideAllProxy() override;
  // None while a file to merge is read.
  cNode* contentRootNode() override;
  cNodeCamera* applicationCamera() override { return camera_.get(); }
  Renderer::cTarget* renderTarget() override { return target_.get(); }

  // Scene properties ("Name", "WindowCameraPaused"), the first item of the
  // application's stream.
  std::map<std::string, std::string>& properties() { return properties_; }
  // Set by the host's resource loader once a scene came from a module
  // resource; never cleared.
  void sceneFromResourceSet() { sceneFromResource_ = true; }
  cApplicationViewWatcher* watcher() const { return watcher_; }
  cControlReader* controlReader() const { return controlReader_.get(); }
  // The renderer lock; null in a temporary application.
  cGateMutexRenderer* rendererGate() const { return rendererGate_.get(); }
  Platform::cWindow* window() const { return window_; }

  // Start-up, once per host before it is first shown: input, the search
  // paths (the module's folder, then the install folder of the product
  // key) and the support archive built into the module, whose files are
  // then also found at the root of every store.
  void init(Platform::tModule module, const char* productKey);
  // The default scene: a camera on a body, the retained lists, the view,
  // the content root and the control reader, drawn by the null renderer.
  // Always true.
  bool defaultSceneCreate(float metre);
  // The node "Content-Root" under the world, where loaded content hangs.
  void contentRootCreate();
  // Lets go of everything the application holds of the scene: the window,
  // the renderer and its target, the scene, its default nodes, view and
  // controller, the nodes a file or an editor named, the layers, the clips,
  // the link action, the pick handlers and the search paths the scene's
  // actions added; a recording stops and its snapshots go. Frames then do
  // nothing until the next defaultSceneCreate.
  void sceneDestroy();
  // Takes the support archive out of the file manager and releases the
  // game controllers.
  void supportUnmount();
  // Adds the folder to the file manager's search path, when it is one. A
  // folder that a scene's stored action adds (`byScene`) is the scene's: it
  // leaves the path again when another scene takes that one's place or the
  // scene is destroyed, unless it was on the path already or the user or
  // the host adds it as well.
  void searchPathAdd(const std::string& folder, bool byScene);
  // The engine window's client rectangle, grown to at least 8 x 8: the
  // target takes it and the view's camera the target's aspect.
  void windowRectSet(const tRect* rect);
  // A key of the engine window (or one the host forwards): the reader gets
  // the slot of the first binding of that virtual key.
  void keyInput(uint32_t virtualKey, bool down);

  // The engine window's class and title.
  static constexpr const char* kWindowClass = "Tarnwick-Vantiro-Application";
  static constexpr const char* kWindowTitle = "Vantiro View";
  // Opens the engine window: mode 0 a child of `parent` at `rect` of its
  // client area, mode 1 a top-level window at `rect` of the screen. The
  // window gets the "gl" renderer (the null one when that cannot be
  // loaded) and input; `watcher` hears of it. A window still closing (its
  // close posted, not yet handled) is ended first. False, with nothing
  // loaded, while a window is open, for another mode, or when no window can
  // be made.
  bool windowCreate(int mode, Platform::cWindow* parent, tRect* rect, cApplicationViewWatcher* watcher);
  // The engine window's procedure: watcher calls, reader keys and renderer
  // switches.
  static intptr_t windowProc(Platform::cWindow& window, const Platform::cWindowMessage& message);
  // Places the engine window at `rect` of its parent's client area, a
  // negative left or top raised to 0 in `rect` itself; false without a
  // window.
  bool windowMove(tRect* rect);
  // Asks the engine window to close. It goes when its close message is
  // handled; with `wait` the messages are handed out here for up to
  // 2000 ms until it went, and an error is logged when it did not.
  void windowClose(bool wait);
  // How long windowClose waits.
  static constexpr int kWindowCloseWaitMs = 2000;

  // Replaces the renderer by the one of that name ("" or "none": the null
  // renderer; a plug-in name that cannot be loaded falls back to it with a
  // log line), initialises it with the flags of "antialiasing", makes its
  // target and gives it to the view. Offscreen (and without an engine
  // window) the target is 8 x 8 and a plug-in draws on a headless drawable
  // of the application's; otherwise target and renderer take the engine
  // window's drawable and "targetRegion". Callers hold the renderer lock.
  void rendererLoad(const std::string& name, bool offscreen);
  // The renderer's initialisation flags for an "antialiasing" setting.
  static int rendererFlags(Util::eAntialiasing antialiasing);

  // Scene files. A load reads the header, then the application's object
  // stream into a temporary application; once the whole file was read,
  // the file's properties, scene content, default nodes, view, controller,
  // clips and settings take the place of the present ones, and the pick
  // handlers become the controller's and the panel's. Then the engine's
  // view shows the Highlight layer, the current scene is reset and
  // started, the singleton's scene rewound, and the next frame starts the
  // timelines. False when the file cannot be opened, its header is short or
  // wrong, or the stream is damaged or ends early: nothing of the file is
  // taken and the scene stays as it was. A progress object gets its total
  // set to 0 first, and is told finished exactly when the header was
  // accepted. Asked for while a frame, an event's firing or a scene read
  // runs (a host's call from inside one of the control's events among
  // them), the load checks at once what it can: a file that cannot be
  // found or opened, or whose header is not a scene file's, fails then, as
  // it would outside, with the same log line and the same word to the
  // progress object. A file that passes waits for the frame's end (see
  // changeRun) and true is returned; until it lands, scene() and
  // "loadedFile" are still the former scene's, and the file is found and
  // read anew when it lands, without the progress object: it may fail then.
  bool sceneLoadFile(const char* fileName, Util::cProgress* progress) override;
  // How a load of a scene file ended for the one who asked: whether the
  // scene was loaded and, when not, why, in the words the progress object
  // is told ("not found", "damaged or cut short"; empty when none was
  // given).
  using tSceneLoadEnd = std::function<void(bool loaded, const std::string& failure)>;
  enum class eSceneLoad { Loaded, Failed, Waits };
  // As above; the answer tells a load that waits from one that was done.
  // A load that waits tells `landed` how it ended once it has run at the
  // frame's end; `landed` goes untold, and is let go, when the waiting
  // load gives way or goes with its scene (changeRun, sceneDestroy).
  eSceneLoad sceneLoadFile(const char* fileName, Util::cProgress* progress, tSceneLoadEnd landed);
  // The caller keeps the block; "loadedFile" becomes empty. Loads at once:
  // a caller inside a frame waits with changeRun itself.
  bool sceneLoadMemory(const void* data, size_t size, Util::cProgress* progress);
  bool sceneLoad(cRefPtr<Util::cFile> file, Util::cProgress* progress);
  // Saves in the form "publishFileCompressed" chooses. The file is written
  // beside the target under a temporary name and takes the target's name
  // only once it is complete, so a failed save leaves the old file as it
  // was.
  bool sceneSave(const char* fileName, Util::cProgress* progress);
  // False when the file refused a write.
  bool sceneWrite(cRefPtr<Util::cFile> file, Util::cProgress* progress);
  // Reads the file into a temporary application and moves what hangs under
  // its "Content-Root" (under its world, without one) into a merged-scene
  // node under the current scene's world: *node when that holds one, else
  // a new node named by the file's "Name" property ("Merged" without) and
  // the source name, handed back through `node`. The file's grids,
  // user-interface nodes and labels are dropped, and so are its clips, view
  // and controller. The node is made, moved to the transform (null: the
  // identity) and attached even when the file cannot be read whole, empty
  // then; the answer tells whether it was read whole.
  bool sceneMerge(const cRefPtr<Util::cFile>& file, const Base::cMatrix4<float>* transform, const char* source,
                  cRefPtr<cNodeMergedScene>* node) override;
  // Detaches the current scene's node of that name (in any case) from its
  // parent; false when there is no such node or it has no parent.
  bool sceneRemove(const char* name);
  // The application's part of a scene file.
  Util::cStream& serialize(Util::cStream& stream) override;

  // One frame's advance of the world: clocks, input, the controller, the
  // pick handlers, queued scene events, the scene, and the timelines' start
  // after a load. Nothing happens, not even a clock tick, without a scene
  // or a target. Called under the renderer lock. The changes that wait for
  // the frame's end and are still waiting land first.
  void update() override;
  // Draws the view into the target when the window is open and shown, not
  // minimised and not inside its window procedure; false when no frame
  // was drawn. Called under the renderer lock, after update. The changes
  // that the frame asked for land after it, drawn or not.
  bool render();

  // What replaces the scene or the renderer under the code that asks for
  // it: a scene load, a merge or a renderer change that a command asks for,
  // and a node load that a stored action asked for past the merges and
  // node loads of one update.
  enum class eChange { Load, Merge, Renderer, NodeLoad };
  // Whether such changes wait: a frame (update or render), an event's
  // firing or a scene file's read runs on this thread. The code running
  // then may hold parts of the scene, the controller, the panel or the
  // renderer without counting them.
  static bool changesWait();
  // Runs `change` now, or, while changes wait, keeps it for the frame's
  // end: it runs when the outermost render ends, or when the next update
  // begins when no render follows, with the origin of the stored action
  // that asked (Util::cActionOrigin), and before any change it asks for in
  // turn. One load counts: a load drops the loads, merges and node loads
  // waiting before it (what they would bring, it replaces), while those
  // asked for after it land in the scene it brings, counted for that scene
  // (storedLoadAsked), and go when it fails; a renderer change
  // drops the one waiting; merges and node loads wait in turn.
  // `what` names it in the log. A merge that a stored action asked for
  // names the file it counted (storedAddAllowed) in `added`: it takes one
  // of the update's turns (storedAddTurn) when it runs, and waits for a
  // later update while other such merges or node loads wait before it or
  // no turn is left; given way to a load, its file counts no more.
  void changeRun(eChange kind, const std::string& what, std::function<void()> change, std::string added = {});
  bool nodeLoadWait(const std::string& name, std::function<void()> load) override;

  // Pick handlers, asked each frame from the last added to the first until
  // one consumes the pointer. Not owned.
  void pickHandlerAdd(cPicker* picker);
  // Takes out every entry of the handler.
  void pickHandlerRemove(cPicker* picker);
  const std::vector<cPicker*>& pickHandlers() const { return pickHandlers_; }
  // Clip volumes offered to the view: the first enabled one cuts each
  // frame.
  std::vector<cRefPtr<cClip>>& clips() { return clips_; }

  // Snapshot recording: from captureStart on, every frame update records
  // a snapshot of the scene; movieCapture replays them one by one into a
  // movie of width x height pixels at `fps` frames a second (cut to a
  // whole number) and ends the recording. The five trailing arguments are
  // the host's capture settings, which the capture does not use. Started
  // by a scene's action, a recording ends by itself after
  // kSceneSnapshotsMax snapshots (a minute at 60 frames a second) or once
  // its snapshots would hold more than kSceneSnapshotBytesMax bytes
  // (cSceneSnapshot::bytes: what they copied, each value once however many
  // snapshots share it). A snapshot holds about 160 bytes for each node
  // the world's time moves and 16 for each other component, so that a
  // scene of 1,500 nodes and 3,000 other components records to the
  // snapshot bound within it, and one of 3,000 nodes half a minute at 60
  // frames a second. Whoever started it, a recording lets go of a scene
  // that is replaced: its snapshots go, and one a scene's action started
  // ends.
  static constexpr size_t kSceneSnapshotsMax = 3600;
  static constexpr size_t kSceneSnapshotBytesMax = size_t(1) << 30;
  void captureStart();
  void movieCapture(Util::cProgress* progress, const char* fileName, int width, int height, float fps, int = 0,
                    int = 0, int = 0, int = 0, int = 0);
  bool snapshotRecording() const { return snapshotRecording_; }
  const std::vector<cRefPtr<cSceneSnapshot>>& snapshots() const { return snapshots_; }
  size_t snapshotBytes() const { return snapshotBytes_; }
  // Update-clock milliseconds when the recording began and when the
  // capture began.
  Base::tTime snapshotStart() const { return snapshotStart_; }
  Base::tTime snapshotEnd() const { return snapshotEnd_; }

  static Util::tAttributeTable attributeTable();

  // Whether the application holds anything of a scene: the scene, a node,
  // the view, the controller, the renderer and its target, a layer, a
  // recorded snapshot or a clip. None after sceneDestroy.
  bool holdsScene() const;

 private:
  friend struct cApplicationAccess;
  struct tSingleton {};
  explicit cApplication(tSingleton);
  class cSingletonPlace;

  // Reads the application's stream from `source` into this application;
  // true when the whole of it was read. The clips the file made become the
  // clip list. The actions read come from readOrigin_.
  bool sceneRead(Util::cFile& source);
  // Takes the place of this application's scene content, references, clips
  // and settings with those `loaded` read; `loaded` gets the present ones,
  // which go with it.
  void sceneTake(cApplication& loaded);
  // Calls `field` with a pointer to each member that the application's
  // stream holds after the scene, in file order.
  template <class F>
  static void sceneFileFields(F&& field);

#define TW_APP_MEMBER(e, label, T, member, initial) T member##_ = initial;
  TW_APPLICATION_ATTRIBUTES(TW_APP_NONE, TW_APP_MEMBER, TW_APP_MEMBER, TW_APP_NONE, TW_APP_NONE)
#undef TW_APP_MEMBER
#undef TW_APP_NONE
  cRefPtr<cNodeEditable> selected_;
  cRefPtr<cNodeEditable> lastSelected_;
  bool fullscreen_ = false;
  Util::eEditMode editMode_ = Util::eEditMode::None;
  cRefPtr<Renderer::cRenderer> renderer_;

  // The normalised pointer position over the target: -1 at the left and
  // top edges, +1 at the right and bottom ones.
  void pointerPosition(float& x, float& y);
  // Installs the engine window's keyboard and mouse for the reader, and
  // takes them out again.
  void keyMouseAttach();
  void keyMouseDetach();
  Renderer::tDeviceContext offscreenDrawable();

  Platform::tModule module_ = nullptr;
  cApplicationViewWatcher* watcher_ = nullptr;
  std::unique_ptr<cGateMutexRenderer> rendererGate_;
  std::unique_ptr<cControlReader> controlReader_;
  std::map<std::string, std::string> properties_;
  bool sceneFromResource_ = false;
  // The changes waiting for the frame's end, in the order asked, each with
  // the origin of the stored action that asked (null for any other) and
  // its place in that order. An event fired on another thread (the
  // console's) may add to them.
  struct tChange {
    eChange kind;
    std::string what;
    Util::tActionOriginPtr origin;
    std::function<void()> run;
    // The file a stored action's merge or node load counted, which waits
    // for its turn; and whether it waited for one already.
    std::string added;
    bool held = false;
    uint64_t asked = 0;
    // Asked for by the scene's own doing (scene_ledger.h), which it stays
    // when it lands.
    bool scenes = false;
  };
  std::vector<tChange> changes_;
  std::mutex changesGate_;
  uint64_t changesAsked_ = 0;
  // The place of the waiting change that runs now; past every place while
  // none does.
  static constexpr uint64_t kNoneLanding = UINT64_MAX;
  uint64_t landing_ = kNoneLanding;
  // Runs the changes waiting, unless changes still wait.
  void changesRun();
  // The load asked for at `asked` ran and failed: the merges and node
  // loads that waited for the scene it was to bring (those of `due` and
  // those still waiting) go, with a log line each, and count no more
  // (storedLoadGone).
  void loadFailed(uint64_t asked, std::vector<tChange>& due);
  // Scenes that took another's place or were made anew (sceneReplacing).
  uint64_t scenesTaken_ = 0;
  // Keeps a change for later (`held`: past the stored adds' turns).
  void changeKeep(eChange kind, const std::string& what, std::function<void()> change, std::string added, bool held);
  // Whether a stored action's merge or node load may run now: no other
  // waits, nor a load whose scene it is to go to, and it took a turn.
  bool storedAddRunsNow();
  // A scene that lands replaces what the loads, merges and node loads
  // still waiting would bring: they go, with a log line each. A load that
  // waited replaces only what was asked for before it; what was asked for
  // after it is for the scene it brings, and goes when that load fails.
  // `all` takes everything, a waiting renderer change too.
  void changesDrop(bool all);
  // Another scene takes the place of the present one: the recording lets go
  // of it, and the loads and merges it still had waiting and the search
  // paths its actions added go with it.
  void sceneReplacing();
  // render() without the changes that follow it.
  bool viewDraw();
  // The part of the frame update that is the scene's own: its controller,
  // the picks, its queued actions, its update and its start.
  void sceneFrameUpdate(cScene& scene);
  // A scene has taken another's place and the old one's content is gone:
  // the renderer lets go of the effects nothing uses now, but for those a
  // material of the scene taken asks for, whether it draws at once or not.
  // So the effects only the scene before used go before the new one
  // compiles any, and the two scenes' effects are never alive together.
  void effectsUnusedRelease();
  // The origin of the actions in the file being read; null for memory.
  Util::tActionOriginPtr readOrigin_;
  Platform::cWindow* window_ = nullptr;
  // The host window the engine window is a child of (none for a top-level
  // one), and a closed window that has not handled its close yet.
  Platform::cWindow* parentWindow_ = nullptr;
  Platform::cWindow* closing_ = nullptr;
  Platform::cWindow::eCursor cursor_ = Platform::cWindow::eCursor::Arrow;
  // Raised when the engine window is destroyed; windowClose lowers it.
  std::atomic<bool> windowClosedEvent_{false};
  // The keyboard and mouse of the engine window's display, which the
  // control reader polls while the window is open on X11, and the source it
  // took the place of.
  std::unique_ptr<Platform::cKeyMouseState> keyMouse_;
  Platform::cKeyMouseState* keyMousePrevious_ = nullptr;
  // What the renderer draws on: the engine window's drawable, or null.
  Renderer::tDeviceContext deviceContext_ = nullptr;
  // The headless drawable an offscreen plug-in renderer is given: never
  // null, which a plug-in takes as the order to let its device go.
  Platform::tWindowDrawable offscreenDrawable_;
  std::vector<uint8_t> offscreenPixels_;
  std::vector<cPicker*> pickHandlers_;
  std::vector<cRefPtr<cClip>> clips_;
  cRefPtr<Util::cFile> supportFile_;
  cRefPtr<Util::cStoreZip> supportStore_;
  // The search-path entries the scene's stored actions added: a host that
  // opens scene after scene would otherwise search more folders with each.
  std::vector<std::string> scenePaths_;
  void scenePathsRemove();
  // Three values of scene files that nothing reads: kept as read and
  // written back unchanged.
  int32_t streamReserved_[3] = {0, 0, 0};

  // Appends a snapshot of the current scene (a frame update while
  // recording).
  void snapshotRecord();
  // Lets go of the snapshots of a scene about to be replaced, with a line
  // in the log; a recording that a scene's action started ends.
  void snapshotsSceneReplaced();
  void snapshotsClear();
  bool snapshotRecording_ = false;
  Base::tTime snapshotStart_{};
  Base::tTime snapshotEnd_{};
  // Whether a scene's action started the recording; then it ends at
  // kSceneSnapshotsMax snapshots or kSceneSnapshotBytesMax bytes.
  bool snapshotsByScene_ = false;
  size_t snapshotsMax_ = SIZE_MAX;
  size_t snapshotBytesMax_ = SIZE_MAX;
  // The bytes the snapshots hold (the sum of their cSceneSnapshot::bytes).
  size_t snapshotBytes_ = 0;
  std::vector<cRefPtr<cSceneSnapshot>> snapshots_;
};

// A process-wide flag that one thread raises around a section (the engine
// window procedure, the render) to keep the other section out. It is a
// flag, not a count: a section nested in another lowers it on return.
class cSectionFlag {
 public:
  bool isSet() const noexcept { return owner_.load(std::memory_order_acquire) != std::thread::id(); }
  bool heldByCaller() const noexcept { return owner_.load(std::memory_order_acquire) == std::this_thread::get_id(); }
  void raise() noexcept { owner_.store(std::this_thread::get_id(), std::memory_order_release); }
  void lower() noexcept { owner_.store(std::thread::id(), std::memory_order_release); }
  // Waits while another thread has the flag raised. The thread that raised
  // it returns at once: only it could lower it, so waiting would never end.
  void waitForOthers() const noexcept {
    while (isSet() && !heldByCaller()) std::this_thread::yield();
  }

  // Raises the flag for a scope.
  class cRaised {
   public:
    explicit cRaised(cSectionFlag& flag) noexcept : flag_(flag) { flag_.raise(); }
    ~cRaised() { flag_.lower(); }
    cRaised(const cRaised&) = delete;
    cRaised& operator=(const cRaised&) = delete;

   private:
    cSectionFlag& flag_;
  };

 private:
  std::atomic<std::thread::id> owner_{};
};

// The application's named events: "Application" and its children
// "SelectionChanged", "EditableAdd" and "EditableRemove". They exist so that
// actions and connections can name them; the engine fires none of them.
Util::cEvent* applicationEvent();
Util::cEvent* applicationSelectionChangedEvent();
Util::cEvent* applicationEditableAddEvent();
Util::cEvent* applicationEditableRemoveEvent();

// Process-wide state: the engine window procedure is running, the render is
// drawing (each keeps out of the other), and the timelines were started
// after the last scene load (0 until the first frame after a load).
extern cSectionFlag windowProcActive;
extern cSectionFlag renderActive;
extern int sceneStarted;

}  // namespace Tarnwick::Scene
