// The control library as a container meets it: made from libmobuControl.so
// by the container in a headless window, initialised from a property bag,
// shown for fifty frames, its menu opened by a right click in the top rows
// and picked by this program's menu hook, hidden, released, and its library
// unloaded for real.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/container/container.h"
#include "platform/com/bstr.h"
#include "platform/com/client.h"
#include "platform/window/window_headless.h"
#include "tests/support/shell.h"
#include "viewer/control_interfaces.h"

namespace Tarnwick::Test {
namespace {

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
    EXPECT_EQ(shellRun("rm -rf '" + temp_ + "'"), 0);
  }

  std::string temp_;
};

TEST_F(Container, EmbedsRunsAndUnloadsTheControlLibrary) {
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

  ASSERT_EQ(container.framesRun(50, 20000), Host::cContainer::eFramesEnd::Drawn);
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

// The node of that name among the children of a node; null when none.
cComPtr<Viewer::IqoNode> childNamed(Viewer::IqoNode* parent, const char* name) {
  uint32_t count = 0;
  if (failed(parent->get_NumChildren(&count))) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    cComPtr<Viewer::IqoNode> child;
    BSTR text = nullptr;
    if (failed(parent->Child(i, child.out())) || !child || failed(child->get_Name(&text))) continue;
    const bool match = bstrToUtf8(text) == name;
    SysFreeString(text);
    if (match) return child;
  }
  return nullptr;
}

// A client builds a triangle through the automation objects alone, as a
// script in a page would: a mesh of positions and colours, a material of
// the standard effect, a geometry node given them both and hung below the
// camera, five units ahead. The control draws it with the GL plug-in on
// Mesa: the pixels inside the triangle change and those around it do not.
// (The standard effect modulates the colour with its diffuse map, which a
// client cannot give through these objects: the triangle comes out black.)
TEST_F(Container, ATriangleBuiltThroughAutomationAloneIsDrawn) {
  cWindowHeadless host(320, 240);
  Host::cContainer container(&host);
  ASSERT_EQ(container.create(Viewer::kTarnwickCtlProgId, Viewer::kTarnwickCtlClsid, kLibrary.c_str()), S_OK);
  ASSERT_EQ(container.load(nullptr), S_OK);  // the default scene
  ASSERT_EQ(container.activate(), S_OK);
  cWindow* own = container.controlWindow();
  ASSERT_TRUE(own && own->children().size() == 1u);
  // The frame the engine window shows, B8G8R8A8, top row first.
  const auto shown = [&] {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    EXPECT_TRUE(own->children()[0]->pixelsRead(pixels, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    return pixels;
  };
  ASSERT_EQ(container.framesRun(3, 20000), Host::cContainer::eFramesEnd::Drawn);
  const std::vector<uint8_t> before = shown();

  {
    cComPtr<Viewer::ITarnwickCtl> control;
    ASSERT_EQ(queryInterface(container.object(), control.out()), S_OK);
    cComPtr<Viewer::IqoScene> scene;
    ASSERT_EQ(control->get_Scene(scene.out()), S_OK);
    ASSERT_TRUE(scene);

    cBstr position("Position0"), colour("Colour0");
    BSTR positionName = position.get(), colourName = colour.get();
    Viewer::TqoStream streams[] = {{Viewer::EqoStreamVector3f, 0, &positionName, 1},
                                   {Viewer::EqoStreamColour, 0, &colourName, 1}};
    cBstr meshName("Triangle-Mesh");
    cComPtr<Viewer::IqoMesh> mesh;
    ASSERT_EQ(scene->CreateMesh(meshName.get(), streams, 2, 3, 2, mesh.out()), S_OK);
    const Viewer::TqoVector3f corners[] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    for (uint32_t v = 0; v < 3; ++v) {
      ASSERT_EQ(mesh->SetVertexVector3f(v, 0, corners[v]), S_OK);
      ASSERT_EQ(mesh->SetVertexColour(v, 1, 0xFFFF8000u), S_OK);  // orange, 0xAARRGGBB
    }
    // Both windings, so that the side facing the camera is drawn whichever
    // the culling keeps.
    ASSERT_EQ(mesh->SetFace(0, Viewer::TqoFace{{0, 1, 2}, 0}), S_OK);
    ASSERT_EQ(mesh->SetFace(1, Viewer::TqoFace{{0, 2, 1}, 0}), S_OK);
    ASSERT_EQ(mesh->Optimize(Viewer::EqoOQHigh), S_OK);

    cBstr materialName("Triangle-Paint"), effect("Standard"), nodeName("Triangle");
    cComPtr<Viewer::IqoMaterial> material;
    ASSERT_EQ(scene->CreateMaterial(materialName.get(), effect.get(), material.out()), S_OK);
    cComPtr<Viewer::IqoNodeGeometry> triangle;
    ASSERT_EQ(scene->CreateNodeGeometry(nodeName.get(), triangle.out()), S_OK);
    Viewer::TqoPart part{mesh.get(), material.get()};
    ASSERT_EQ(triangle->SetParts(&part, 1), S_OK);

    cComPtr<Viewer::IqoNode> world;
    ASSERT_EQ(scene->get_World(world.out()), S_OK);
    const cComPtr<Viewer::IqoNode> body = childNamed(world.get(), "Default-Body");
    ASSERT_TRUE(body);
    const cComPtr<Viewer::IqoNode> camera = childNamed(body.get(), "Default-Camera");
    ASSERT_TRUE(camera);
    ASSERT_EQ(triangle->put_Parent(camera.get()), S_OK);
    Viewer::TqoMatrix4f ahead{};
    for (int i = 0; i < 4; ++i) ahead.m[i * 5] = 1;
    ahead.m[14] = -5;  // the translation's z, in the last row
    ASSERT_EQ(triangle->put_Transform(ahead), S_OK);
  }
  ASSERT_EQ(container.framesRun(3, 20000), Host::cContainer::eFramesEnd::Drawn);
  const std::vector<uint8_t> after = shown();
  ASSERT_EQ(after.size(), before.size());

  // The triangle stands in the middle, its apex above the centre: inside
  // it the picture takes the vertex colour (the material has no texture, so
  // its diffuse map is the scene's white), beside and above it stays.
  const auto at = [](const std::vector<uint8_t>& pixels, int x, int y) {
    const uint8_t* p = &pixels[(size_t(y) * 320 + size_t(x)) * 4];
    return std::vector<int>{p[2], p[1], p[0]};
  };
  for (const auto& [x, y] : {std::pair{160, 120}, std::pair{160, 90}, std::pair{130, 165}, std::pair{190, 165}}) {
    EXPECT_NE(at(after, x, y), at(before, x, y)) << x << "," << y;
    const std::vector<int> seen = at(after, x, y);
    EXPECT_TRUE(seen[0] == 255 && std::abs(seen[1] - 128) <= 1 && seen[2] == 0)
        << x << "," << y << ": " << seen[0] << "," << seen[1] << "," << seen[2];
  }
  for (const auto& [x, y] : {std::pair{100, 120}, std::pair{220, 120}, std::pair{160, 40}, std::pair{60, 200},
                             std::pair{260, 200}})
    EXPECT_EQ(at(after, x, y), at(before, x, y)) << x << "," << y;

  EXPECT_EQ(container.show(false), S_OK);
  EXPECT_TRUE(container.release(5000));
  EXPECT_FALSE(loaded(kLibrary)) << "the library stayed mapped";
}

}  // namespace
}  // namespace Tarnwick::Test
