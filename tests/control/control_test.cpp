// The viewer control linked into the test, embedded by the container in a
// headless window: its interfaces and OLE answers, show and hide, frames
// and their pacing on the virtual clock, the context menu with its
// registries, the commands and the status overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/container/container.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/window/window_headless.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_retained.h"
#include "scene/core/scene.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_snapshot.h"
#include "scene/render/camera.h"
#include "tests/application/application_access.h"
#include "tests/control/memory_stream.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/system/stopwatch.h"
#include "viewer/control.h"

namespace Tarnwick::Test {
namespace {

using namespace Platform;
using Scene::cApplication;
using Viewer::CTarnwickCtl;
using K = eWindowMessageKind;

struct tPick {
  std::vector<std::string> offered;  // the labels of the menu, submenus as "label: a, b"
  uint32_t choice = 0;
  int calls = 0;
};

std::vector<std::string> labels(const cMenu& menu) {
  std::vector<std::string> out;
  for (const cMenu::tItem& item : menu.items()) {
    if (item.separator) {
      out.push_back("-");
    } else if (item.submenu) {
      std::string text = item.text + ":";
      for (const cMenu::tItem& inner : item.submenu->items())
        text += " " + inner.text + "=" + std::to_string(inner.id);
      out.push_back(text + (item.disabled ? " (disabled)" : ""));
    } else {
      out.push_back(item.text + (item.checked ? " (checked)" : ""));
    }
  }
  return out;
}

class Control : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw_control_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    temp_ = pattern;
    registryRootSet(eRegistryHive::user, (temp_ + "/user").c_str());
    registryRootSet(eRegistryHive::machine, (temp_ + "/machine").c_str());
    clock_.install();
    menuPickerSet([this](const cMenu& menu, int32_t, int32_t) {
      ++pick_.calls;
      pick_.offered = labels(menu);
      return pick_.choice;
    });
    cComPtr<IUnknown> control;
    ASSERT_EQ(CTarnwickCtl::create(IUnknown::iid, control.outVoid()), S_OK);
    ASSERT_EQ(container_.attach(control.get()), S_OK);
  }
  void TearDown() override {
    container_.release(0);
    windowsPump(0);
    menuPickerSet(nullptr);
    clock_.uninstall();
    registryRootSet(eRegistryHive::user, nullptr);
    registryRootSet(eRegistryHive::machine, nullptr);
    EXPECT_EQ(shellRun("rm -rf '" + temp_ + "'"), 0);
  }

  // The control, shown in the host window.
  CTarnwickCtl& embed() {
    EXPECT_EQ(container_.load(nullptr), S_OK);
    EXPECT_EQ(container_.activate(), S_OK);
    return control();
  }
  CTarnwickCtl& control() { return *static_cast<CTarnwickCtl*>(static_cast<IOleObject*>(container_.object())); }
  cWindow* engineWindow() { return app.window(); }
  intptr_t rightClick(int32_t x, int32_t y) {
    cWindowMessage m;
    m.kind = K::RButtonDown;
    m.x = x;
    m.y = y;
    return engineWindow()->send(m);
  }

  cApplication& app = cApplication::instance();
  std::string temp_;
  cVirtualClock clock_{1'000'000'000ull};
  cWindowHeadless host_{640, 480};
  Host::cContainer container_{&host_};
  tPick pick_;
};

TEST_F(Control, AnswersItsInterfaceMapWithOneIdentity) {
  const IID map[] = {Viewer::ITarnwickCtl::iid, IDispatch::iid, IPersistStreamInit::iid, IPersist::iid,
                     IPersistPropertyBag::iid, IOleControl::iid, IOleObject::iid, IOleInPlaceActiveObject::iid,
                     IOleWindow::iid, IViewObjectEx::iid, IViewObject2::iid, IViewObject::iid,
                     IOleInPlaceObjectWindowless::iid, IOleInPlaceObject::iid, IConnectionPointContainer::iid,
                     IProvideClassInfo2::iid, IProvideClassInfo::iid};
  IOleObject* object = container_.object();
  cComPtr<IUnknown> identity;
  ASSERT_EQ(object->QueryInterface(IUnknown::iid, identity.outVoid()), S_OK);
  for (const IID& iid : map) {
    SCOPED_TRACE(guidText(iid));
    cComPtr<IUnknown> answer;
    ASSERT_EQ(object->QueryInterface(iid, answer.outVoid()), S_OK);
    cComPtr<IUnknown> again;
    ASSERT_EQ(answer->QueryInterface(IUnknown::iid, again.outVoid()), S_OK);
    EXPECT_EQ(again.get(), identity.get());
  }
  cComPtr<IUnknown> none;
  EXPECT_EQ(object->QueryInterface(IClassFactory::iid, none.outVoid()), E_NOINTERFACE);

  SIZEL extent{};
  EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
  EXPECT_EQ(extent.cx, 5080);
  EXPECT_EQ(extent.cy, 5080);
  DWORD misc = 0;
  EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                      OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST);
  EXPECT_EQ(misc, 131473u);
  EXPECT_EQ(object->EnumAdvise(nullptr), E_NOTIMPL);

  // Late bound by name: the application is ready once the control exists.
  cComPtr<IDispatch> dispatch;
  ASSERT_EQ(queryInterface(object, dispatch.out()), S_OK);
  std::u16string name = u"IsApplicationReady";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 7);
  DISPPARAMS none_args{nullptr, nullptr, 0, 0};
  cVariant ready;
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none_args, ready.ptr(), nullptr, nullptr), S_OK);
  EXPECT_EQ(ready.get().vt, VT_I2);
  EXPECT_EQ(ready.get().iVal, 1);
}

TEST_F(Control, KeysFromTheContainerAreTranslatedBoundOrNot) {
  cComPtr<IOleInPlaceActiveObject> active;
  ASSERT_EQ(queryInterface(container_.object(), active.out()), S_OK);
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    for (WPARAM key : {WPARAM(0x57), WPARAM(0xE8)}) {  // W is bound, 0xE8 is no key at all
      MSG msg{nullptr, message, key, 0, 0, {0, 0}};
      EXPECT_EQ(active->TranslateAccelerator(&msg), S_OK) << message << " " << key;
    }
  }
  MSG character{nullptr, WM_CHAR, 'w', 0, 0, {0, 0}};
  EXPECT_EQ(active->TranslateAccelerator(&character), S_FALSE);
}

TEST_F(Control, ShowingOpensTheEngineWindowAndHidingClosesItOnce) {
  CTarnwickCtl& control = embed();
  cWindow* own = container_.controlWindow();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->parent(), &host_);
  EXPECT_EQ(own->style(), kStyleChild | kStyleVisible | kStyleClipSiblings | kStyleClipChildren);
  EXPECT_EQ(own->placement(), (tWindowRect{0, 0, 640, 480}));
  EXPECT_TRUE(control.shown());
  EXPECT_TRUE(app.show());
  ASSERT_TRUE(engineWindow());
  EXPECT_EQ(engineWindow()->parent(), own);
  EXPECT_EQ(engineWindow()->placement(), (tWindowRect{0, 0, 640, 480}));

  // The window follows the container's rectangle.
  EXPECT_EQ(container_.resize(320, 200), S_OK);
  EXPECT_EQ(engineWindow()->placement(), (tWindowRect{0, 0, 320, 200}));

  // And the container's window: each new size of it is the control's, the
  // engine's target and the camera's aspect.
  for (const auto& [width, height] : {std::pair{900, 300}, {400, 400}}) {
    SCOPED_TRACE(width);
    host_.move(0, 0, width, height);
    EXPECT_EQ(own->placement(), (tWindowRect{0, 0, width, height}));
    EXPECT_EQ(engineWindow()->placement(), (tWindowRect{0, 0, width, height}));
    EXPECT_EQ(app.targetRegion(), cApplication::tRect(cApplication::tPoint(0, 0), cApplication::tPoint(width, height)));
    ASSERT_TRUE(app.target());
    EXPECT_FLOAT_EQ(app.camera()->aspect(), float(width) / float(height));
  }

  // Frames come from the timer every 20 ms.
  EXPECT_EQ(container_.framesRun(3, 1000), Host::cContainer::eFramesEnd::Drawn);

  EXPECT_EQ(container_.show(false), S_OK);
  EXPECT_FALSE(control.shown());
  EXPECT_FALSE(app.show());
  windowsPump(0);
  EXPECT_FALSE(app.viewOpen());
  EXPECT_FALSE(app.window());
  const int frames = container_.frames();
  EXPECT_EQ(container_.framesRun(1, 200), Host::cContainer::eFramesEnd::Stalled) << "no timer runs while hidden";
  EXPECT_EQ(container_.frames(), frames);
  // A second hide finds nothing to do; a show opens everything again.
  EXPECT_EQ(container_.show(false), S_OK);
  EXPECT_EQ(container_.show(true), S_OK);
  EXPECT_TRUE(control.shown());
  EXPECT_TRUE(app.viewOpen());
  EXPECT_EQ(container_.framesRun(2, 1000), Host::cContainer::eFramesEnd::Drawn);

  // Hidden and shown again with no message handed out between: the view
  // stays open on a new engine window once the messages come.
  for (int toggles : {1, 2}) {
    SCOPED_TRACE(toggles);
    for (int i = 0; i < toggles; ++i) {
      EXPECT_EQ(container_.show(false), S_OK);
      EXPECT_EQ(container_.show(true), S_OK);
    }
    EXPECT_EQ(container_.framesRun(2, 1000), Host::cContainer::eFramesEnd::Drawn);
    EXPECT_TRUE(control.shown());
    EXPECT_TRUE(app.show());
    EXPECT_TRUE(app.viewOpen());
    ASSERT_TRUE(engineWindow());
    EXPECT_EQ(engineWindow()->parent(), own);
    EXPECT_EQ(own->children(), std::vector<cWindow*>{engineWindow()});
    EXPECT_EQ(app.renderer()->deviceContext(), engineWindow()->drawable());
  }
}

// A run of frames lasts as long as its frames take; it ends early only
// when no frame comes for the time given, or at once when the container's
// window is closed.
TEST_F(Control, ARunOfFramesEndsWhenDrawnStalledOrClosed) {
  embed();
  using eFramesEnd = Host::cContainer::eFramesEnd;
  // A hundred frames, one every 20 ms: far longer than 300 ms.
  const int before = container_.frames();
  EXPECT_EQ(container_.framesRun(100, 300), eFramesEnd::Drawn);
  EXPECT_EQ(container_.frames(), before + 100);

  EXPECT_EQ(container_.show(false), S_OK);
  EXPECT_EQ(container_.framesRun(1, 300), eFramesEnd::Stalled);
  EXPECT_EQ(container_.show(true), S_OK);

  host_.post(K::Close);
  EXPECT_EQ(container_.framesRun(100000, 60000), eFramesEnd::Closed);
  EXPECT_TRUE(host_.destroyed());
  EXPECT_EQ(container_.window(), nullptr);
}

TEST_F(Control, AFrameSleepsOutTheRestOfItsEighthOfAHundredthOfASecond) {
  const struct {
    double elapsed;
    int sleep;
  } cases[] = {{3, 5}, {9, 0}, {0, 8}, {8.3, 0}, {8.333333333333334, 0}, {1.5, 6}, {-4, 8}};
  for (const auto& c : cases) EXPECT_EQ(CTarnwickCtl::frameSleepMs(c.elapsed), c.sleep) << c.elapsed;

  // On the virtual clock, without a window: a frame 3 ms after the last
  // reading sleeps 5 ms, one 9 ms after it does not sleep.
  CTarnwickCtl& control = this->control();
  for (const auto& [took, slept] : {std::pair{3, 5}, std::pair{9, 0}}) {
    Util::frameClock().cycleMs();
    clock_.advanceMs(uint64_t(took));
    const uint64_t before = clock_.slept();
    EXPECT_EQ(control.OnDraw(RECT{0, 0, 0, 0}), S_OK);
    EXPECT_EQ(clock_.slept() - before, uint64_t(slept) * 1000000u) << took;
  }
}

// A scene of bodies with head cameras and start points, named by the
// retained lists as a loaded scene names them.
class ControlMenu : public Control {
 protected:
  void SetUp() override {
    Control::SetUp();
    embed();
    ASSERT_TRUE(engineWindow());
    scene = Scene::cScene::current();
    retained = app.retainedLists();
    ASSERT_TRUE(scene && retained);
    auto body = [&](const char* bodyName, const char* cameraName) {
      Util::cRefPtr<Scene::cNode> node(new Scene::cNodeDummy(bodyName));
      Util::cRefPtr<Scene::cNodeCamera> camera(new Scene::cNodeCamera(cameraName));
      camera->parentSet(node);
      nodes.push_back(node);
      return camera;
    };
    body("Body", "Walker_Head");
    body("Tower", "Tower_Head");
    body("Other", "Side_Head_2");  // names "_Head" without ending with it
    for (const char* name : {"Gate", "Hall"}) points.emplace_back(new Scene::cNodeStartPoint(name));
    // Names are found without regard to case, but "_Head" is plain text.
    retained->cameraNames() = {"TOWER_Head", "Missing_Head", "Side_Head_2", "Walker_Head", "tower_head", "Plain"};
    retained->startPointNames() = {"Hall", "Nowhere", "gate"};
  }
  void TearDown() override {
    nodes.clear();
    points.clear();
    Control::TearDown();
  }

  std::vector<std::string> cameraNames() {
    std::vector<std::string> out;
    for (const Util::cRefPtr<Scene::cNodeCamera>& camera : scene->camerasRegistry()) out.push_back(camera->nameString());
    return out;
  }
  std::vector<std::string> pointNames() {
    std::vector<std::string> out;
    for (const Util::cRefPtr<Scene::cNodeStartPoint>& point : scene->startPointsRegistry())
      out.push_back(point->nameString());
    return out;
  }

  Scene::cScene* scene = nullptr;
  Scene::cNodeRetained* retained = nullptr;
  std::vector<Util::cRefPtr<Scene::cNode>> nodes;
  std::vector<Util::cRefPtr<Scene::cNodeStartPoint>> points;
};

TEST_F(ControlMenu, OnlyTheTopRowsOpenTheMenuWhichOffersHeadCamerasAndStartPoints) {
  EXPECT_EQ(rightClick(10, 33), 0);
  EXPECT_EQ(pick_.calls, 0) << "a click below the top 32 rows is the navigation's";
  EXPECT_FALSE(control().popupMenu());

  EXPECT_EQ(rightClick(10, 32), 0);
  ASSERT_EQ(pick_.calls, 1);
  EXPECT_EQ(pick_.offered, (std::vector<std::string>{
                               "Walk", "Fly", "Orbit", "Orbit Marker", "-",
                               "Cameras ...: Tower=1010 Body=1013",
                               "Start Points ...: Hall=1110 gate=1112",
                               "-", "Rewind", "Play", "Stop", "Jog Forward", "Jog Backward"}));
  // The registries now hold what the menu offers, in its order.
  EXPECT_EQ(cameraNames(), (std::vector<std::string>{"Tower_Head", "Walker_Head"}));
  EXPECT_EQ(pointNames(), (std::vector<std::string>{"Hall", "Gate"}));
  EXPECT_TRUE(control().popupMenu()) << "the menu stays until it is dismissed";
}

TEST_F(ControlMenu, EmptyListsGiveDisabledSubmenus) {
  retained->cameraNames().clear();
  retained->startPointNames() = {"Nowhere"};
  rightClick(0, 0);
  ASSERT_EQ(pick_.calls, 1);
  EXPECT_EQ(pick_.offered[5], "Cameras ...: (disabled)");
  EXPECT_EQ(pick_.offered[6], "Start Points ...: (disabled)");
  EXPECT_TRUE(cameraNames().empty());
  EXPECT_TRUE(pointNames().empty());
}

TEST_F(ControlMenu, OnlyTheFirstFortyNamesOfAListAreOffered) {
  std::vector<std::string> names(45, "Nowhere");
  names[39] = "Gate";
  names[40] = "Hall";
  retained->startPointNames() = names;
  rightClick(0, 0);
  EXPECT_EQ(pick_.offered[6], "Start Points ...: Gate=1149");
}

TEST_F(ControlMenu, ChosenCommandsComeBackAndDismissTheMenu) {
  // The orbit marker toggles and the next menu shows it checked.
  pick_.choice = CTarnwickCtl::kCommandOrbitMarker;
  rightClick(0, 0);
  windowsPump(0);
  EXPECT_TRUE(control().orbitMarker());
  EXPECT_FALSE(control().popupMenu());
  rightClick(0, 0);
  windowsPump(0);
  EXPECT_EQ(pick_.offered[3], "Orbit Marker (checked)");
  EXPECT_FALSE(control().orbitMarker());

  pick_.choice = CTarnwickCtl::kCommandPlay;
  rightClick(0, 0);
  windowsPump(0);
  EXPECT_FALSE(control().popupMenu());

  // The mode commands go to the application's controller.
  Scene::cController* controller = app.controller().get();
  ASSERT_TRUE(controller);
  for (const auto& [command, mode] : {std::pair{CTarnwickCtl::kCommandOrbit, Util::eNavigationMode::Orbit},
                                      std::pair{CTarnwickCtl::kCommandFly, Util::eNavigationMode::Fly},
                                      std::pair{CTarnwickCtl::kCommandWalk, Util::eNavigationMode::Walk}}) {
    pick_.choice = command;
    rightClick(0, 0);
    windowsPump(0);
    EXPECT_EQ(controller->mode(), mode);
    EXPECT_EQ(controller->orbiting(), mode == Util::eNavigationMode::Orbit);
    EXPECT_EQ(controller->camera(), controller->defaultCamera());
  }

  // Dismissing (nothing chosen) and a left click end the menu too.
  pick_.choice = 0;
  rightClick(0, 0);
  EXPECT_TRUE(control().popupMenu());
  cWindowMessage left;
  left.kind = K::LButtonDown;
  engineWindow()->send(left);
  EXPECT_FALSE(control().popupMenu());

  // Out-of-range and unknown ids only dismiss.
  for (uint16_t id : {uint16_t(1049), uint16_t(1149), uint16_t(1209), uint16_t(1260), uint16_t(4000)}) {
    rightClick(0, 0);
    control().command(engineWindow(), id);
    EXPECT_FALSE(control().popupMenu()) << id;
  }
}

TEST_F(ControlMenu, TheStatusOverlayIsALabelAndTwoButtons) {
  CTarnwickCtl& control = this->control();
  control.statusShow(engineWindow(), "Capture");
  cWindow* label = control.statusLabel();
  ASSERT_TRUE(label);
  const std::vector<cWindow*> children = engineWindow()->children();
  ASSERT_EQ(children.size(), 3u);
  const struct {
    const char* className;
    const char* text;
    tWindowRect place;
    uint32_t id;
  } expected[] = {{"Static", "Capture", {0, 0, 80, 20}, 0},
                  {"BUTTON", "Done", {0, 20, 40, 40}, 1300},
                  {"BUTTON", "Cancel", {40, 20, 80, 40}, 1301}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(children[i]->className(), expected[i].className);
    EXPECT_EQ(children[i]->text(), expected[i].text);
    EXPECT_EQ(children[i]->placement(), expected[i].place);
    EXPECT_EQ(children[i]->id(), expected[i].id);
    EXPECT_TRUE(children[i]->visible());
  }
  EXPECT_EQ(children[0]->style() & (kStyleBorder | kStyleCenter), kStyleBorder | kStyleCenter);

  control.statusShow(engineWindow(), "Saving");
  EXPECT_EQ(control.statusLabel(), label);
  EXPECT_EQ(label->text(), "Saving");
  EXPECT_EQ(engineWindow()->children().size(), 3u);

  // A button's click reaches the command handler, which has nothing to do.
  cWindowMessage up;
  up.kind = K::LButtonUp;
  up.x = up.y = 5;
  children[1]->send(up);

  control.statusShow(engineWindow(), nullptr);
  EXPECT_FALSE(control.statusLabel());
  EXPECT_TRUE(engineWindow()->children().empty());
}

}  // namespace
}  // namespace Tarnwick::Test

namespace Tarnwick::Test {
namespace {

// The persisted properties through IPersistStreamInit: the record a save
// writes is the one Python's struct packs, its size is the size announced,
// and loading it into another control gives back the extent and the URL,
// whose scene loads. A record cut short, of another version or naming a
// URL past the longest changes nothing.
TEST_F(Control, PersistStreamRoundTripsTheExtentAndTheUrl) {
  using Scene::cApplicationAccess;
  const std::string scene = temp_ + "/marked.vexa";
  Util::cRefPtr<Scene::cNode> marker(new Scene::cNodeDummy("Marker"));
  marker->parentSet(app.contentRoot());
  ASSERT_TRUE(app.sceneSave(scene.c_str(), nullptr));
  marker->parentSet(nullptr);

  IOleObject* object = container_.object();
  SIZEL extent{2540, 1270};
  ASSERT_EQ(object->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
  const std::u16string url(scene.begin(), scene.end());
  BSTR text = SysAllocStringLen(url.data(), UINT(url.size()));
  ASSERT_EQ(control().put_URL(text), S_OK);
  SysFreeString(text);

  cComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(queryInterface(object, persist.out()), S_OK);
  cComPtr<cMemoryStream> saved = cComPtr<cMemoryStream>::adopt(new cMemoryStream);
  ULARGE_INTEGER size{};
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  ASSERT_EQ(persist->Save(saved.get(), 1), S_OK);
  EXPECT_EQ(size.QuadPart, saved->bytes.size());
  std::string expected = shellOutput("python3 -c \"import struct,sys; u=sys.argv[1]; "
                                     "sys.stdout.write((struct.pack('<4I',1,2540,1270,len(u))"
                                     "+u.encode('utf-16-le')).hex())\" '" + scene + "'");
  EXPECT_EQ(hexOf(saved->bytes), expected);

  // Another control, as a container that persisted the first makes it.
  cComPtr<IPersistStreamInit> other;
  ASSERT_EQ(CTarnwickCtl::create(IPersistStreamInit::iid, other.outVoid()), S_OK);
  ASSERT_FALSE(app.scene()->componentFind("Marker")) << "a new control's default scene";
  saved->position = 0;
  saved->readLimit = 3;
  ASSERT_EQ(other->Load(saved.get()), S_OK);
  auto* loaded = static_cast<CTarnwickCtl*>(other.get());
  BSTR read = nullptr;
  ASSERT_EQ(loaded->get_URL(&read), S_OK);
  EXPECT_EQ(std::u16string(read, SysStringLen(read)), url);
  SysFreeString(read);
  cComPtr<IOleObject> otherObject;
  ASSERT_EQ(queryInterface(other.get(), otherObject.out()), S_OK);
  SIZEL back{};
  ASSERT_EQ(otherObject->GetExtent(DVASPECT_CONTENT, &back), S_OK);
  EXPECT_EQ(back.cx, 2540);
  EXPECT_EQ(back.cy, 1270);
  EXPECT_TRUE(app.scene()->componentFind("Marker")) << "the URL's scene was loaded";

  // Damaged records leave the control as it was.
  struct tCase {
    const char* what;
    std::vector<uint8_t> bytes;
    HRESULT result;
  };
  std::vector<uint8_t> cut(saved->bytes.begin(), saved->bytes.end() - 1);
  std::vector<uint8_t> version = saved->bytes;
  version[0] = 2;
  std::vector<uint8_t> huge = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};
  const tCase cases[] = {{"cut short", cut, STG_E_READFAULT},
                         {"header only", std::vector<uint8_t>(saved->bytes.begin(), saved->bytes.begin() + 10),
                          STG_E_READFAULT},
                         {"version 2", version, E_FAIL},
                         {"URL past the longest", huge, E_FAIL}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    cComPtr<cMemoryStream> damaged = cComPtr<cMemoryStream>::adopt(new cMemoryStream);
    damaged->bytes = c.bytes;
    EXPECT_EQ(other->Load(damaged.get()), c.result);
    ASSERT_EQ(otherObject->GetExtent(DVASPECT_CONTENT, &back), S_OK);
    EXPECT_EQ(back.cx, 2540);
    ASSERT_EQ(loaded->get_URL(&read), S_OK);
    EXPECT_EQ(std::u16string(read, SysStringLen(read)), url);
    SysFreeString(read);
  }
  EXPECT_EQ(other->Load(nullptr), E_POINTER);
  EXPECT_EQ(other->Save(nullptr, 1), E_POINTER);
  EXPECT_EQ(other->GetSizeMax(nullptr), E_POINTER);
}

// Every control builds its default scene on the one application. The
// handlers of the scene a second control replaces go with it: a loaded
// scene without controller or panel leaves none to be asked, and its frame
// update asks nobody.
TEST_F(Control, ASecondControlLeavesNoPickHandlerOfTheSceneItReplaced) {
  using A = Scene::cApplicationAccess;
  const std::string bare = temp_ + "/bare.vexa";
  {
    // Saved without them, and given back to the first control's scene.
    const auto controller = A::controller(app);
    const auto panel = A::panel(app);
    A::controller(app) = nullptr;
    A::panel(app) = nullptr;
    ASSERT_TRUE(app.sceneSave(bare.c_str(), nullptr));
    A::controller(app) = controller;
    A::panel(app) = panel;
  }

  cComPtr<IUnknown> second;
  ASSERT_EQ(CTarnwickCtl::create(IUnknown::iid, second.outVoid()), S_OK);
  const std::vector<Scene::cPicker*> expected = {dynamic_cast<Scene::cPicker*>(app.controller().get()),
                                                 dynamic_cast<Scene::cPicker*>(app.panel().get())};
  EXPECT_EQ(app.pickHandlers(), expected);

  ASSERT_TRUE(app.sceneLoadFile(bare.c_str(), nullptr));
  EXPECT_FALSE(app.controller());
  EXPECT_FALSE(app.panel());
  EXPECT_TRUE(app.pickHandlers().empty());
  ASSERT_TRUE(app.target());
  app.update();

  second.reset();
  EXPECT_TRUE(app.pickHandlers().empty()) << "a destroyed scene leaves no handler";
}

// Two controls share the one application. The second's construction
// builds a new default scene on the null renderer in place of the first's;
// shown, it gets no view of its own while the first's is open; its end
// takes the scene and the first's view with it, so the first draws nothing
// from then on.
TEST_F(Control, ASecondControlTakesTheOneApplicationOver) {
  embed();
  cWindow* first = container_.controlWindow();
  cWindow* view = engineWindow();
  ASSERT_TRUE(first && view);
  const Scene::cScene* scene = app.scene().get();
  {
    cWindowHeadless otherHost(320, 240);
    Host::cContainer other(&otherHost);
    cComPtr<IUnknown> second;
    ASSERT_EQ(CTarnwickCtl::create(IUnknown::iid, second.outVoid()), S_OK);
    EXPECT_NE(app.scene().get(), scene) << "a new default scene";
    EXPECT_STREQ(app.renderer()->name(), "Null");
    ASSERT_EQ(other.attach(second.get()), S_OK);
    second.reset();
    ASSERT_EQ(other.load(nullptr), S_OK);
    ASSERT_EQ(other.activate(), S_OK);
    windowsPump(0);
    EXPECT_EQ(engineWindow(), view);
    ASSERT_TRUE(other.controlWindow());
    EXPECT_TRUE(other.controlWindow()->children().empty()) << "no view of its own";
    EXPECT_TRUE(other.release(0));
  }
  windowsPump(0);
  EXPECT_FALSE(app.scene());
  EXPECT_FALSE(app.viewOpen());
  EXPECT_TRUE(first->children().empty());
  EXPECT_TRUE(control().shown()) << "the first still counts itself shown";
  EXPECT_FALSE(app.render());
}

// A host that makes control after control in one process (a browser going
// from page to page) writes each log line once: every control takes the
// log handlers it added with it when it goes.
TEST_F(Control, ControlsThatWentLeaveNoLogHandler) {
  for (int i = 0; i < 3; ++i) {
    cComPtr<IUnknown> another;
    ASSERT_EQ(CTarnwickCtl::create(IUnknown::iid, another.outVoid()), S_OK);
  }
  const cDebugCapture log;
  Util::logInfo("one line\n");
  Util::logError("one error\n");
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"one line\n", "one error\n"}))
      << "the control that stays writes each line once";
}

}  // namespace
}  // namespace Tarnwick::Test
