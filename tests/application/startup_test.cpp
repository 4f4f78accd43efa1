// Start-up on the singleton application: the search paths (module folder,
// the install folder of a temporary registry, the root of every store), the
// support archive built into the module (checked against Python's zipfile
// and the files of support/), the default scene and its destruction, and
// the engine window's rectangle and key forwarding.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/resources.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "scene/application/application.h"
#include "scene/core/key_bindings.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/picker.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/application/held_references.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/shell.h"
#include "util/store/file_manager.h"
#include "util/store/store.h"
#include "util/store/store_zip.h"
#include "util/system/module.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Platform::eRegistryHive;
using Util::cRefPtr;
using A = cApplicationAccess;
using tRect = cApplication::tRect;
using tPoint = cApplication::tPoint;

// Reads the file in binary, so the bytes compare exactly. A file that cannot be opened gives an
// empty string rather than an error, so a wrong path shows up as a text mismatch in the caller.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns an empty string when TW_SOURCE_DIR is unset. Callers append "/support", so their paths
// would then start at the file system's root; the tests that compare with the source tree need the
// variable set.
std::string sourceDir() {
  const char* dir = std::getenv("TW_SOURCE_DIR");
  return dir ? dir : "";
}

// Runs each test on the process-wide application with both registry hives redirected into a fresh
// temporary folder. The application outlives the fixture, so whatever a test leaves in it reaches
// the next one unless TearDown undoes it.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    // Fails early when an earlier test left its scene current, instead of letting that scene
    // distort this test.
    ASSERT_EQ(cScene::current(), nullptr);
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw_startup_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    temp_ = pattern;
    // The trailing slash matters: the search path test expects this string back unchanged among
    // the added paths.
    install_ = temp_ + "/install/";
    ASSERT_EQ(shellRun("mkdir -p '" + install_ + "'"), 0);
    // The roots are moved before the value is written, so InstallPath goes under the temporary
    // folder.
    Platform::registryRootSet(eRegistryHive::user, (temp_ + "/user").c_str());
    Platform::registryRootSet(eRegistryHive::machine, (temp_ + "/machine").c_str());
    ASSERT_TRUE(Platform::registryValueSet(eRegistryHive::machine, "SOFTWARE\\Tarnwick\\Viewer", "InstallPath",
                                           install_.c_str()));
  }
  // GoogleTest also runs this after a failed ASSERT, so the scene, the archive and the registry
  // roots are given back even when a test stops halfway.
  void TearDown() override {
    app.sceneDestroy();
    app.supportUnmount();
    Platform::registryRootSet(eRegistryHive::user, nullptr);
    Platform::registryRootSet(eRegistryHive::machine, nullptr);
    EXPECT_EQ(shellRun("rm -rf '" + temp_ + "'"), 0);
  }

  // A reference to the singleton, not an application of the fixture's own.
  cApplication& app = cApplication::instance();
  std::string temp_, install_;
};

TEST_F(Startup, SearchPathsAreTheModuleFolderTheInstallFolderAndTheStoreRoots) {
  Util::cFileManager& files = *Util::cFileManager::instance();
  // The file manager is shared as well and may already hold paths, so only those that init appends
  // after this count are compared.
  const int before = files.pathCount();
  app.init(Util::moduleHandle(), "Viewer");
  EXPECT_EQ(app.applicationName(), "Viewer");
  std::vector<std::string> added;
  for (int i = before; i < files.pathCount(); ++i) added.push_back(files.path(i));
  const std::string module = Util::moduleDirectory();
  // The comparison covers order as well as content: module folder first, then install folder, then
  // the empty path that stands for the root of every store.
  EXPECT_EQ(added, (std::vector<std::string>{module, install_, ""}));

  // Effect sources are found at the root of the built-in archive, byte for
  // byte the files of support/.
  for (const char* name : {"shaderheader.fx", "shaderfooter.fx", "Standard.layers"}) {
    SCOPED_TRACE(name);
    std::string found;
    Util::cStore* store = nullptr;
    ASSERT_TRUE(files.find(name, nullptr, found, store));
    // Finding the name is not enough, since a folder on the search path could hold a file of the
    // same name. Comparing the store pointers shows that the hit came from the built-in archive.
    EXPECT_EQ(store, static_cast<Util::cStore*>(A::supportStore(app).get())) << "not from the archive";
    std::string text;
    ASSERT_TRUE(files.textRead(name, text));
    EXPECT_EQ(text, fileText(sourceDir() + "/support/" + name));
  }

  // Once the archive is gone the name must no longer resolve, so no other store or folder supplied
  // it. TearDown unmounts again, so a second call has to be harmless.
  app.supportUnmount();
  std::string found;
  EXPECT_FALSE(files.exists("shaderheader.fx", nullptr, found));
}

TEST_F(Startup, TheSupportResourceIsAZipOfEveryFileOfTheSupportFolder) {
  const Platform::tResource* resource = Platform::resourceFind("BINARY", "SUPPORT");
  ASSERT_TRUE(resource);
  // The resource bytes go to disk unchanged because Python's zipfile, a reader independent of the
  // engine's own, opens them by path.
  const std::string zip = temp_ + "/support.zip";
  std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(resource->data), resource->size);
  // testzip returns None when every member's checksum is right. On a damaged archive the assert
  // ends Python before it prints, so the name comparison below fails too.
  const std::string names =
      shellOutput("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
          "print(' '.join(sorted(z.namelist())))\" " + zip);
  // tr turns each line end into a space, the last one included: files a and b give "a b " with a
  // trailing space.
  const std::string expected = shellOutput("cd '" + sourceDir() + "/support' && ls | sort | tr '\\n' ' '");
  // Drops that trailing space and adds the line end Python's print writes, so "a b " becomes "a
  // b\n".
  EXPECT_EQ(names, expected.substr(0, expected.size() - 1) + "\n");
}

// Keeps the order of the children, so tests that compare the result also pin the order in which
// nodes were attached.
std::vector<std::string> childNames(const cRefPtr<cNode>& node) {
  std::vector<std::string> names;
  for (const cRefPtr<cNode>& child : node->children()) names.push_back(child->nameString());
  return names;
}

TEST_F(Startup, DefaultSceneHoldsTheDefaultNodesOnTheNullRenderer) {
  // A metre other than 1 shows that lengths are scaled: the eye height checked below is 1.9 * 2.5
  // = 4.75 units.
  ASSERT_TRUE(app.defaultSceneCreate(2.5f));
  ASSERT_TRUE(app.scene());
  EXPECT_EQ(cScene::current(), app.scene().get());
  EXPECT_EQ(app.scene()->nameString(), "Default-Scene");
  EXPECT_EQ(app.scene()->metre(), 2.5f);
  EXPECT_TRUE(app.mReady());

  const std::vector<std::string> world = childNames(app.scene()->world());
  EXPECT_EQ(world, (std::vector<std::string>{"Default-Body", "Home-Grid", "RetainedLists", "Background", "Label",
                                             "Panel", "Content-Root"}));
  EXPECT_EQ(childNames(app.body()), (std::vector<std::string>{"Default-Camera"}));
  EXPECT_EQ(app.camera()->nameString(), "Default-Camera");
  EXPECT_EQ(app.contentRoot()->nameString(), "Content-Root");
  EXPECT_EQ(app.retained()->nameString(), "RetainedLists");
  EXPECT_EQ(app.grid()->nameString(), "Home-Grid");
  EXPECT_EQ(app.background()->nameString(), "Background");
  EXPECT_EQ(app.label()->nameString(), "Label");
  EXPECT_EQ(app.panel()->nameString(), "Panel");
  // The controller drives the default camera on the default body; the
  // panel, added after it, is asked first.
  ASSERT_TRUE(app.controller());
  EXPECT_EQ(app.controller()->nameString(), "Default-Controller");
  EXPECT_EQ(cController::current(), app.controller().get());
  EXPECT_EQ(app.controller()->defaultCamera(), app.camera());
  EXPECT_EQ(app.controller()->camera(), app.camera());
  EXPECT_EQ(app.controller()->body(), app.body());
  EXPECT_EQ(app.controller()->controlReader(), app.controlReader());
  EXPECT_FLOAT_EQ(app.controller()->eyeHeight(), 1.9f * 2.5f);
  // The list holds raw picker pointers in the order they were added. The cast must succeed for the
  // panel: a null result would not match the registered entry.
  EXPECT_EQ(app.pickHandlers(), (std::vector<cPicker*>{app.controller().get(),
                                                       dynamic_cast<cPicker*>(app.panel().get())}));

  ASSERT_TRUE(app.view());
  EXPECT_EQ(app.view()->nameString(), "Default-View");
  EXPECT_EQ(app.view()->camera(), app.camera());
  EXPECT_EQ(app.currentView(), app.view().get());
  ASSERT_TRUE(app.renderer());
  EXPECT_STREQ(app.renderer()->name(), "Null");
  EXPECT_EQ(app.view()->renderer(), app.renderer());
  EXPECT_EQ(app.target()->rect(), tRect(tPoint(0, 0), tPoint(8, 8)));
  ASSERT_TRUE(app.controlReader());
  EXPECT_TRUE(app.controlReader()->isEnabled());
}

// Whatever the application holds of a scene goes with sceneDestroy, and a
// recording stops: nothing is left to keep the scene alive after its host.
TEST_F(Startup, SceneDestroyReleasesEveryReferenceAndStopsRecording) {
  Platform::cVirtualClock clock(1'000'000'000ull);
  clock.install();
  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  holdEverything(app, 3);
  ASSERT_EQ(app.snapshots().size(), 3u);
  ASSERT_TRUE(app.snapshotRecording());
  // Sorted because the comparison is by position; the expected names below are therefore
  // alphabetical, and a new one has to be inserted in its place.
  std::vector<std::string> held = heldReferences(app);
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{
                      "background", "body", "camera", "captureMovieCamera", "contentRoot", "controller",
                      "currentLayer", "defaultLayer", "environment", "gizmoRotate", "gizmoTranslate", "grid",
                      "label", "lastSelected", "linkAction", "panel", "renderer", "retained", "scene", "selected",
                      "startPoint", "target", "vantiroWidgets", "view"}));
  EXPECT_EQ(app.editMode(), Util::eEditMode::Move);
  EXPECT_TRUE(app.holdsScene());

  // A node of the scene that reports its own end.
  static bool gone = false;
  // The flag is static because a member function of a local class cannot use the enclosing
  // function's automatic variables.
  struct cWitness : cNodeDummy {
    using cNodeDummy::cNodeDummy;
    ~cWitness() override { gone = true; }
  };
  // The static initialiser runs only once per process, so the flag is cleared here for repeated
  // runs of the test.
  gone = false;
  (new cWitness("Witness"))->parentSet(app.scene()->world());
  app.sceneDestroy();
  // The streamed front() is evaluated only when the expectation fails, that is when the list has
  // an element, so an empty list is never dereferenced.
  EXPECT_TRUE(heldReferences(app).empty()) << heldReferences(app).front();
  EXPECT_FALSE(app.holdsScene());
  EXPECT_FALSE(app.snapshotRecording());
  EXPECT_TRUE(app.snapshots().empty());
  EXPECT_TRUE(app.clips().empty());
  EXPECT_TRUE(app.pickHandlers().empty());
  // The witness hung under the world, so its destructor having run shows that the node tree was
  // really freed and not merely dropped by the application.
  EXPECT_TRUE(gone) << "nothing else holds the scene";
  clock.uninstall();
}

TEST_F(Startup, AfterSceneDestroyFramesDoNothingUntilTheNextDefaultScene) {
  Platform::cVirtualClock clock(1'000'000'000ull);
  clock.install();
  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  // A selection made in the scene goes with it.
  cNode* first = new cNodeEditable("First");
  // Two selections are needed: the first becomes lastSelected only when the second replaces it, so
  // both references are set before the scene goes.
  cNode* second = new cNodeEditable("Second");
  first->parentSet(app.scene()->world());
  second->parentSet(app.scene()->world());
  app.selectedSet(cRefPtr<cNode>(first));
  app.selectedSet(cRefPtr<cNode>(second));
  ASSERT_EQ(app.lastSelected().get(), first);
  app.sceneDestroy();
  EXPECT_FALSE(app.selected());
  EXPECT_FALSE(app.lastSelected());
  EXPECT_TRUE(app.pickHandlers().empty());
  EXPECT_EQ(cController::current(), nullptr);
  EXPECT_FALSE(app.controller());
  EXPECT_FALSE(app.scene());
  EXPECT_FALSE(app.view());
  EXPECT_FALSE(app.camera());
  EXPECT_FALSE(app.renderer());
  EXPECT_FALSE(app.target());
  EXPECT_EQ(cScene::current(), nullptr);
  EXPECT_EQ(app.currentView(), nullptr);

  const int32_t before = Util::updateClock().nowMs();
  // Real time plays no part: the virtual clock moves 20 ms, and the update clock must still read
  // the earlier value because update does nothing without a scene.
  clock.advanceMs(20);
  app.update();
  EXPECT_EQ(Util::updateClock().nowMs(), before);
  // The view is marked open and shown first, so that a false from render cannot be put down to a
  // closed or hidden view. Both are reset afterwards because the application is shared.
  A::viewOpen(app) = true;
  app.showSet(true);
  EXPECT_FALSE(app.render());
  A::viewOpen(app) = false;
  app.showSet(false);

  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  EXPECT_TRUE(app.view());
  EXPECT_TRUE(app.renderer());
  clock.uninstall();
}

TEST_F(Startup, TheWindowRectangleGrowsToEightByEightAndSetsTargetAndAspect) {
  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  // Each side shorter than 8 grows from the top left corner, which stays put. The second case asks
  // for a width of 5 - 10 = -5 and a height of 24 - 20 = 4, and gets (10, 20) to (18, 28).
  const struct {
    tRect asked, region;
  } cases[] = {
      {tRect(tPoint(0, 0), tPoint(0, 0)), tRect(tPoint(0, 0), tPoint(8, 8))},
      {tRect(tPoint(10, 20), tPoint(5, 24)), tRect(tPoint(10, 20), tPoint(18, 28))},
      {tRect(tPoint(0, 0), tPoint(800, 600)), tRect(tPoint(0, 0), tPoint(800, 600))},
      {tRect(tPoint(-5, -5), tPoint(95, 45)), tRect(tPoint(-5, -5), tPoint(95, 45))},
  };
  for (const auto& c : cases) {
    // A copy, because the cases are const and windowRectSet is given a pointer to a rectangle.
    tRect asked = c.asked;
    app.windowRectSet(&asked);
    EXPECT_EQ(app.targetRegion(), c.region);
    EXPECT_EQ(app.target()->rect(), c.region);
    EXPECT_EQ(app.camera()->aspect(), app.target()->aspect());
  }
  // Follows from the last case, 95 + 5 = 100 wide and 45 + 5 = 50 high, so adding a case after it
  // changes this value.
  EXPECT_EQ(app.camera()->aspect(), 2.0f);
}

// Notes the key slots pushed to it.
class cSlotReader : public cControlReader {
 public:
  tVector translationInput() const override { return {}; }
  tVector rotationInput() const override { return {}; }
  int speedMode() const override { return 1; }
  tVector lookInput() const override { return {}; }
  void lookInputSet(const tVector&) override {}
  tVector stepMove() const override { return {}; }
  tVector stepRotation() const override { return {}; }
  void stepUpdate() override {}
  // Records the slot and direction as text, so slot 3 pressed and released gives "3+" and then
  // "3-". The other overrides return fixed values and record nothing.
  void keySet(int slot, bool down) override { pushed.push_back(std::to_string(slot) + (down ? "+" : "-")); }
  bool key(int) const override { return false; }
  bool stepModeEnabled() const override { return false; }
  void update(float) override {}
  bool isEnabled() const override { return true; }
  bool isLooking() const override { return false; }
  void enable(bool) override {}
  std::vector<std::string> pushed;
};

TEST_F(Startup, KeysReachTheReaderThroughTheFirstBindingOfTheirVirtualKey) {
  auto reader = std::make_unique<cSlotReader>();
  // Taken before the move, since the application owns the reader afterwards. The pointer is good
  // only until the reader is replaced at the end of the test.
  cSlotReader* slots = reader.get();
  A::controlReader(app) = std::move(reader);
  app.keyInput(VK_CONTROL, true);
  app.keyInput(VK_LEFT, true);
  app.keyInput(VK_LEFT, false);
  app.keyInput(0x7A, true);  // F11 has no binding
  app.keyInput(primaryMouseButton, true);
  std::vector<std::string> expected;
  const std::pair<int32_t, bool> pushes[] = {{VK_CONTROL, true}, {VK_LEFT, true}, {VK_LEFT, false}, {primaryMouseButton, true}};
  for (auto [key, down] : pushes) {
    // Takes the first entry when a virtual key is bound more than once, which is the rule under
    // test. The slots come from the binding table, so reordering it does not break the test unless
    // the application picks another entry.
    const auto binding = std::find_if(defaultKeyBindings.begin(), defaultKeyBindings.end(),
                                      [key = key](const tKeyBinding& b) { return b.virtualKey == key; });
    // Must stop the test, because the next line dereferences the iterator.
    ASSERT_NE(binding, defaultKeyBindings.end());
    expected.push_back(std::to_string(binding->slot) + (down ? "+" : "-"));
  }
  EXPECT_EQ(slots->pushed, expected);
  // Releases the reader, so slots must not be used from here on.
  A::controlReader(app) = nullptr;
  app.keyInput(VK_LEFT, true);  // without a reader: nothing
}

}  // namespace
}  // namespace Tarnwick::Test
