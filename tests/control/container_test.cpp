// The control library as a container meets it: made from libmobuControl.so
// by the container in a headless window, initialised from a property bag,
// shown for fifty frames, its menu opened by a right click in the top rows
// and picked by this program's menu hook, hidden, released, and its library
// unloaded for real.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "host/container/container.h"
#include "platform/com/client.h"
#include "platform/window/window_headless.h"
#include "viewer/control_interfaces.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TW_LEAK_CHECKED 1
#endif
#ifdef TW_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace Tarnwick::Test {
namespace {

// What the control library and the libraries it brings (Mesa among them)
// allocate on this thread while it is loaded is not leak-checked: once they
// are unmapped their allocations can be neither told apart nor suppressed.
class cLeaksIgnored {
 public:
#ifdef TW_LEAK_CHECKED
  cLeaksIgnored() { __lsan_disable(); }
  ~cLeaksIgnored() { __lsan_enable(); }
#else
  cLeaksIgnored() {}
  ~cLeaksIgnored() {}
#endif
  cLeaksIgnored(const cLeaksIgnored&) = delete;
  cLeaksIgnored& operator=(const cLeaksIgnored&) = delete;
};

using namespace Platform;
using K = eWindowMessageKind;

const std::string kLibrary = TW_CONTROL_LIBRARY;

bool loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

std::string urlOf(IOleObject* object) {
  cComPtr<IDispatch> dispatch;
  if (failed(queryInterface(object, dispatch.out()))) return "<no IDispatch>";
  std::u16string name = u"url";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  if (failed(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return "<no URL>";
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  cVariant value;
  if (failed(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value.ptr(), nullptr, nullptr)))
    return "<URL failed>";
  return bstrToUtf8(value.get().bstrVal);
}

class Container : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw_container_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    temp_ = pattern;
    // Both modules read their registry below it: nothing is registered.
    setenv("XDG_CONFIG_HOME", temp_.c_str(), 1);
    ASSERT_FALSE(loaded(kLibrary));
  }
  void TearDown() override {
    menuPickerSet(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::system(("rm -rf '" + temp_ + "'").c_str()), 0);
  }

  std::string temp_;
};

TEST_F(Container, EmbedsRunsAndUnloadsTheControlLibrary) {
  cLeaksIgnored whileLoaded;
  cWindowHeadless host(640, 480);
  Host::cContainer container(&host);
  ASSERT_EQ(container.create(Viewer::kTarnwickCtlProgId, Viewer::kTarnwickCtlClsid, kLibrary.c_str()), S_OK);
  EXPECT_TRUE(loaded(kLibrary));
  const std::string scene = temp_ + "/none.vexa";
  ASSERT_EQ(container.load(scene.c_str()), S_OK);
  EXPECT_EQ(urlOf(container.object()), scene);
  ASSERT_EQ(container.eventsConnect(Viewer::kTarnwickCtlEventsIid), S_OK);
  ASSERT_EQ(container.activate(), S_OK);
  EXPECT_TRUE(container.inPlaceActive());

  cWindow* own = container.controlWindow();
  ASSERT_TRUE(own);
  ASSERT_EQ(own->children().size(), 1u);
  cWindow* engine = own->children()[0];
  EXPECT_EQ(engine->className(), "Tarnwick-Vantiro-Application");
  EXPECT_EQ(engine->placement(), (tWindowRect{0, 0, 640, 480}));

  ASSERT_TRUE(container.framesRun(50, 20000));
  EXPECT_EQ(container.frames(), 50);

  // The menu of the control's module is picked by this module's hook.
  int picks = 0;
  uint32_t choice = 1002;  // Orbit
  menuPickerSet([&](const cMenu& menu, int32_t, int32_t) {
    ++picks;
    EXPECT_TRUE(menu.find(1002));
    return choice;
  });
  for (const auto& [y, opens] : {std::pair{33, false}, std::pair{32, true}}) {
    cWindowMessage click;
    click.kind = K::RButtonDown;
    click.x = 100;
    click.y = y;
    const int before = picks;
    engine->send(click);
    EXPECT_EQ(picks - before, opens ? 1 : 0) << "y = " << y;
  }
  windowsPump(0);

  EXPECT_EQ(container.show(false), S_OK);
  EXPECT_EQ(container.sink()->calls(), 0) << "the control raises no events";
  EXPECT_TRUE(container.release(5000));
  EXPECT_FALSE(container.inPlaceActive());
  EXPECT_FALSE(loaded(kLibrary)) << "the library stayed mapped";
}

}  // namespace
}  // namespace Tarnwick::Test
