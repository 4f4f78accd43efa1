/*
 * Expands the application's attribute list into a description table and setters, keeps the
 * process-wide singleton, and forwards transport actions and scene-graph queries. Both expansions
 * use the same TW_APPLICATION_ATTRIBUTES rows as the enumerators in the header, so a row's
 * position, its description and the number its setter notifies stay in step. The first instance()
 * call builds the singleton in static storage and then installs it as the cApplicationServices
 * object; the destructor takes it out again. Actions work on this application's own scene, while
 * the navigation and collision queries ask cController::current(), and both tolerate having none.
 */
#include "scene/application/application.h"

#include <new>

#include "scene/clip/clip.h"
#include "scene/core/node.h"
#include "scene/core/node_retained.h"
#include "scene/navigation/control_reader.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/store/store_zip.h"
#include "util/system/gate.h"

namespace Tarnwick::Scene {

using namespace Util;

cSectionFlag windowProcActive;
cSectionFlag renderActive;
// Starts at 1 because no load has happened yet, so no timeline start is due; 0 marks one that is.
int sceneStarted = 1;

// --- events -----------------------------------------------------------------------

cEvent* applicationEvent() {
  // A function-local static is made on the first call, so other static initialisers can ask for
  // the event whatever order the modules' globals are built in.
  static cEventNamed event("Application");
  return &event;
}
// The parent event is requested first, so it is complete before its child is constructed and,
// since statics end in reverse order, is destroyed after it.
#define TW_APPLICATION_EVENT(function, name)     \
  cEvent* function() {                           \
    applicationEvent();                          \
    static cEventNamed event("Application", name); \
    return &event;                               \
  }
TW_APPLICATION_EVENT(applicationSelectionChangedEvent, "SelectionChanged")
TW_APPLICATION_EVENT(applicationEditableAddEvent, "EditableAdd")
TW_APPLICATION_EVENT(applicationEditableRemoveEvent, "EditableRemove")
#undef TW_APPLICATION_EVENT

namespace {
// The events exist from the moment the module is loaded.
[[maybe_unused]] const bool eventsMade =
    (applicationSelectionChangedEvent(), applicationEditableAddEvent(), applicationEditableRemoveEvent(), true);
}  // namespace

// --- description ------------------------------------------------------------------

tAttributeTable cApplication::attributeTable() {
#define TW_APP_ACTION(e, label, method) attributeDescriptionCreate(label, &cApplication::method),
#define TW_APP_READ(e, label, T, member, initial) attributeDescriptionCreate(label, &cApplication::member),
// Pasting "Set" onto the member name ties each writable row to its generated setter: the row for
// show pairs show() with showSet().
#define TW_APP_WRITE(e, label, T, member, initial) \
  attributeDescriptionCreate(label, &cApplication::member, &cApplication::member##Set),
#define TW_APP_OWN(e, label, getter, setter) \
  attributeDescriptionCreate(label, &cApplication::getter, &cApplication::setter),
#define TW_APP_GET(e, label, getter) attributeDescriptionCreate(label, &cApplication::getter),
  // Entries follow row order, so the first row, "animationStart", is entry 0 and
  // "applicationName", after seven actions, is entry 7. The table is built once, on the first
  // call.
  static const cAttributeTable table{
      TW_APPLICATION_ATTRIBUTES(TW_APP_ACTION, TW_APP_READ, TW_APP_WRITE, TW_APP_OWN, TW_APP_GET)};
#undef TW_APP_ACTION
#undef TW_APP_READ
#undef TW_APP_WRITE
#undef TW_APP_OWN
#undef TW_APP_GET
  return table.entries();
}

cComponentDescription cApplication::description_("Application", &cSceneComponent::description_,
                                                 &cApplication::create, &cApplication::attributeTable);

// eAttrCount follows the last enumerator and so equals the number of rows, numbered 0 to 88.
// Adding or removing a row stops the build here; swapping two rows does not, though it changes
// their numbers.
static_assert(cApplication::eAttrCount == 89);

// --- life -------------------------------------------------------------------------

cApplication::cApplication(int mode) : temporary_(mode == eModeTemporary) {
  // Only mode 1 is temporary; any other value takes the branch that makes the renderer gate.
  if (temporary_)
    scene_ = new cScene("Default-Scene");
  else
    rendererGate_ = std::make_unique<cGateMutexRenderer>();
}

// The singleton is a static object: the reference it holds on itself keeps
// every release by others from deleting it.
cApplication::cApplication(tSingleton) : cApplication(eModeSingleton) { addRef(); }

cApplication::~cApplication() {
  // Uninstalls only itself: a temporary application, or one from create(), can end without
  // unhooking the singleton from the scene graph.
  if (&cApplicationServices::instance() == this) cApplicationServices::install(nullptr);
}

// The singleton's place. The statics of a module end in the reverse order
// they were made, so when the singleton's turn comes, what the module made
// after it is gone: the registries, queues and attribute tables that the
// objects of a scene use as they go. The singleton is therefore ended only
// once it holds nothing of a scene, as after the host's sceneDestroy. A
// process that ends while it still holds one leaves that scene to the
// process's end, whole and reachable.
class cApplication::cSingletonPlace {
 public:
  cSingletonPlace() { new (storage_) cApplication(tSingleton{}); }
  ~cSingletonPlace() {
    // Placement new has no matching automatic destruction, so the destructor is called by hand.
    // When it is skipped, the storage is just bytes and the members' references are never
    // released.
    if (!application().holdsScene()) application().~cApplication();
  }
  // A copy would duplicate the raw bytes of a live object, references included, without counting
  // them.
  cSingletonPlace(const cSingletonPlace&) = delete;
  cSingletonPlace& operator=(const cSingletonPlace&) = delete;
  // The object lives in a byte array, so std::launder is needed to get a valid pointer to it from
  // the array's address.
  cApplication& application() { return *std::launder(reinterpret_cast<cApplication*>(storage_)); }

 private:
  alignas(cApplication) unsigned char storage_[sizeof(cApplication)];
};

cApplication& cApplication::instance() {
  static cSingletonPlace place;
  // Installing happens here rather than in the constructor, so other applications never take the
  // singleton's role. The static initialiser runs once, after `place` is complete.
  static const bool installed = (cApplicationServices::install(&place.application()), true);
  (void)installed;
  return place.application();
}

bool cApplication::holdsScene() const {
  // Plain settings such as names, sizes and flags do not count; one non-null reference listed here
  // or one entry in either list is enough.
  return scene_ || contentRoot_ || vantiroWidgets_ || retained_ || grid_ || background_ || environment_ || panel_ ||
         body_ || camera_ || label_ || startPoint_ || view_ || controller_ || gizmoTranslate_ || gizmoRotate_ ||
         selected_ || lastSelected_ || captureMovieCamera_ || currentLayer_ || defaultLayer_ || renderer_ ||
         target_ || !snapshots_.empty() || !clips_.empty();
}

bool cApplication::navigationAutoHorizon() {
  const cController* controller = cController::current();
  return controller && controller->navigationAutoHorizon();
}

void cApplication::frameStatsToggle() {
  if (view_) view_->showFrameStatsSet(!view_->showFrameStats());
}

bool cApplication::collisionGeometryAll() {
  const cController* controller = cController::current();
  return controller && controller->collisionGeometryAll();
}

// The pointer is borrowed: no reference is handed to the caller.
cNodeCollision* cApplication::collideAllProxy() {
  const cController* controller = cController::current();
  return controller ? controller->mpCollideAll().get() : nullptr;
}

// Despite the mode's name, this constructor takes no reference on itself and installs nothing; the
// mode only selects the renderer gate.
cRefPtr<cSerializable> cApplication::create() { return cRefPtr<cSerializable>(new cApplication(eModeSingleton)); }

// Null both when there is no node and when the node is of another kind.
cNodeRetained* cApplication::retainedLists() { return dynamic_cast<cNodeRetained*>(retained_.get()); }

// --- actions ----------------------------------------------------------------------

void cApplication::animationStart() {
  // The scene starts before the controller applies the start point, and each is checked
  // separately, so either may be absent.
  if (scene_) scene_->start();
  if (controller_) controller_->startPointApply();
}

void cApplication::animationPlay() {
  if (scene_) scene_->play();
}

void cApplication::animationStop() {
  if (scene_) scene_->stop();
}

void cApplication::animationRewind() {
  if (scene_) scene_->rewind();
}

void cApplication::animationReverse() {
  if (scene_) scene_->reverse();
}

void cApplication::animationFrameForward() {
  if (scene_) scene_->frameForward();
}

void cApplication::animationFrameBackwards() {
  if (scene_) scene_->frameBackwards();
}

// --- attributes -------------------------------------------------------------------

#define TW_APP_SETTER(e, label, T, member, initial) \
  void cApplication::member##Set(T value) {         \
    member##_ = std::move(value);                   \
    notify(&description_, eAttr##e);                \
  }
#define TW_APP_NONE(...)
// Only WRITE rows produce code. For Show this defines showSet(), which stores show_ and then
// notifies eAttrShow, even when the value is unchanged.
TW_APPLICATION_ATTRIBUTES(TW_APP_NONE, TW_APP_NONE, TW_APP_SETTER, TW_APP_NONE, TW_APP_NONE)
#undef TW_APP_SETTER
#undef TW_APP_NONE

cRefPtr<cNode> cApplication::selected() { return cRefPtr<cNode>(selected_.get()); }
cRefPtr<cNode> cApplication::lastSelected() { return cRefPtr<cNode>(lastSelected_.get()); }

void cApplication::selectedSet(const cRefPtr<cNode>& node) {
  // Must run before selected_ is overwritten. Selecting A, then B, leaves B selected and A last; a
  // non-editable node after that leaves none selected and B last.
  lastSelected_ = selected_;
  selected_ = dynamic_cast<cNodeEditable*>(node.get());
}

void cApplication::lastSelectedSet(const cRefPtr<cNode>& node) {
  // Unlike selectedSet, this notifies, including when the cast fails and the reference becomes
  // null.
  lastSelected_ = dynamic_cast<cNodeEditable*>(node.get());
  notify(&description_, eAttrLastSelected);
}

void cApplication::editModeSet(eEditMode mode) {
  const cApplication& singleton = instance();
  // The singleton's gizmos decide, even when the mode is set on a temporary application; without
  // both, the call leaves editMode_ as it was and reports nothing.
  if (singleton.gizmoTranslate_ && singleton.gizmoRotate_) editMode_ = mode;
}

}  // namespace Tarnwick::Scene
