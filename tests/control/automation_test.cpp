// The automation objects the control's Scene property opens: the scene and
// its world tree, late bound by name and through their interfaces, their
// identity in the proxy registry, and the type library's rows.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "host/container/container.h"
#include "platform/com/server.h"
#include "platform/system/registry.h"
#include "platform/window/window_headless.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/control/late_bound.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/sanitizer.h"
#include "tests/support/shell.h"
#include "viewer/automation.h"
#include "viewer/control.h"

namespace Tarnwick::Test {
namespace {

using namespace Platform;
using Scene::cApplication;
using Viewer::CTarnwickCtl;
using Viewer::cProxyRegistry;
using Viewer::IqoComponent;
using Viewer::IqoNode;
using Viewer::IqoScene;

// Hosts the control in a container over a headless window and keeps its Scene object in scene_,
// the starting point from which the tests reach everything else. The helpers below speak to
// objects by member name, as a script would, while tests that need the vtable query for the
// interface. Registry access is turned to a directory of the test's own for as long as the fixture
// stands.
class Automation : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw_automation_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    temp_ = pattern;
    // Both hives are redirected before the control is created, so whatever it reads or writes on
    // creation already lands in the temporary directory.
    registryRootSet(eRegistryHive::user, (temp_ + "/user").c_str());
    registryRootSet(eRegistryHive::machine, (temp_ + "/machine").c_str());
    cComPtr<IUnknown> control;
    ASSERT_EQ(CTarnwickCtl::create(IUnknown::iid, control.outVoid()), S_OK);
    ASSERT_EQ(container_.attach(control.get()), S_OK);
    cComPtr<IDispatch> dispatch;
    ASSERT_EQ(queryInterface(container_.object(), dispatch.out()), S_OK);
    cVariant scene;
    ASSERT_EQ(lateCall(dispatch.get(), "Scene", DISPATCH_PROPERTYGET, {}, scene.ptr()), S_OK);
    ASSERT_EQ(scene.get().vt, VT_DISPATCH);
    ASSERT_TRUE(scene.get().pdispVal);
    // The variant above ends with SetUp while scene_ lives until TearDown, so scene_ needs a
    // reference of its own.
    scene_ = cComPtr<IDispatch>(scene.get().pdispVal);
  }
  void TearDown() override {
    // The order matters: the scene object goes before the container lets go of the control, and
    // pending window work is pumped after that. The registry roots are put back before the
    // directory they point into is deleted.
    scene_.reset();
    container_.release(0);
    windowsPump(0);
    registryRootSet(eRegistryHive::user, nullptr);
    registryRootSet(eRegistryHive::machine, nullptr);
    EXPECT_EQ(shellRun("rm -rf '" + temp_ + "'"), 0);
  }

  // An object-valued property, late bound; null when the call fails or
  // yields nothing.
  cComPtr<IDispatch> object(IDispatch* from, const char* name, std::vector<VARIANT> args = {}) {
    cVariant result;
    // The presence of arguments picks the kind of call: "World" without any is a property read,
    // while "Child" with an index or "CreateMesh" with its list is a method call.
    const WORD flags = args.empty() ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    if (failed(lateCall(from, name, flags, std::move(args), result.ptr())) || result.get().vt != VT_DISPATCH)
      return nullptr;
    // The result may be VT_DISPATCH and still hold a null pointer, as the world's Parent does; the
    // caller then gets a null pointer just as for a failed call.
    return cComPtr<IDispatch>(result.get().pdispVal);
  }
  uint32_t number(IDispatch* from, const char* name) {
    cVariant result;
    EXPECT_EQ(lateCall(from, name, DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK) << name;
    // The value is taken as unsigned 32 bits whatever integer type came back, so a caller reading
    // a signed property such as Enabled casts it back.
    return result.get().ulVal;
  }
  HRESULT parentSet(IDispatch* node, IDispatch* parent) {
    return lateCall(node, "Parent", DISPATCH_PROPERTYPUT, {objectArg(parent)});
  }

  std::string temp_;
  // The container is built with the address of host_, so host_ has to be declared first. Members
  // are destroyed in reverse, which lets the window outlive the container.
  cWindowHeadless host_{320, 240};
  Host::cContainer container_{&host_};
  cComPtr<IDispatch> scene_;
};

TEST_F(Automation, TheWorldIsOneObjectWhileItLivesAndANewOneAfter) {
  Scene::cScene* engine = cApplication::instance().scene().get();
  ASSERT_TRUE(engine);
  // Taken while scene_ is already alive, so the one extra lock expected below belongs to the world
  // object alone.
  const long locks = moduleLockCount();
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  ASSERT_TRUE(world);
  EXPECT_EQ(moduleLockCount(), locks + 1) << "a live automation object holds the module";
  // Asked for in another letter case, the world comes back as the very same pointer: names match
  // without regard to case, and a node that already has a living object gets no second one.
  EXPECT_EQ(object(scene_.get(), "world").get(), world.get());
  EXPECT_EQ(cProxyRegistry::instance().engineFind(world.get()), engine->world().get());

  // A root: no parent, the identity transform, read through the vtable and
  // late bound.
  cVariant parent;
  ASSERT_EQ(lateCall(world.get(), "Parent", DISPATCH_PROPERTYGET, {}, parent.ptr()), S_OK);
  // No parent is reported as a successful call with an object value that is null, not as an empty
  // variant or an error.
  EXPECT_EQ(parent.get().vt, VT_DISPATCH);
  EXPECT_EQ(parent.get().pdispVal, nullptr);
  cComPtr<IqoNode> node;
  ASSERT_EQ(queryInterface(world.get(), node.out()), S_OK);
  Viewer::TqoMatrix4f transform{};
  ASSERT_EQ(node->get_Transform(&transform), S_OK);
  const Base::cMatrix4<float> identity;
  // A bitwise comparison of the sixteen floats; it also demands that the interface's matrix has
  // the same element order as the engine's.
  EXPECT_EQ(std::memcmp(transform.m, identity.m, sizeof transform.m), 0);
  {
    cVariant late;
    ASSERT_EQ(lateCall(world.get(), "Transform", DISPATCH_PROPERTYGET, {}, late.ptr()), S_OK);
    ASSERT_EQ(late.get().vt, VT_RECORD);
    // The late-bound value carries the matrix as a record, whose memory has the same layout as the
    // structure the vtable call filled.
    EXPECT_EQ(std::memcmp(late.get().record.pvRecord, identity.m, sizeof transform.m), 0);
  }

  // The last release takes it out of the registry; the next request makes
  // a new object bound to the same node.
  node.reset();
  world.reset();
  EXPECT_EQ(cProxyRegistry::instance().proxyFind(engine->world().get()), nullptr);
  EXPECT_EQ(moduleLockCount(), locks);
  cComPtr<IDispatch> again = object(scene_.get(), "World");
  ASSERT_TRUE(again);
  // Only the registry link is checked, not the address against the old one, since a new object may
  // be given the memory the old one left.
  EXPECT_EQ(cProxyRegistry::instance().proxyFind(engine->world().get()), again.get());
  EXPECT_EQ(cProxyRegistry::instance().engineFind(again.get()), engine->world().get());
}

TEST_F(Automation, ParentsMoveNodesButRefuseCyclesAndWhatIsNoNode) {
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  ASSERT_TRUE(world);
  const uint32_t count = number(world.get(), "NumChildren");
  // The test needs two separate nodes, a and b, to hang one under the other.
  ASSERT_GE(count, 2u) << "the default scene's world has several roots";
  cComPtr<IDispatch> a = object(world.get(), "Child", {longArg(0)});
  cComPtr<IDispatch> b = object(world.get(), "Child", {longArg(1)});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(object(a.get(), "Parent").get(), world.get());
  // b may have children of its own already, so the later check is made against this count and not
  // against 1.
  const uint32_t below = number(b.get(), "NumChildren");

  // From here on the chain is world, b, a. The world loses one direct child and b gains one; a
  // still lies below the world, but no longer directly.
  ASSERT_EQ(parentSet(a.get(), b.get()), S_OK);
  EXPECT_EQ(number(world.get(), "NumChildren"), count - 1);
  EXPECT_EQ(number(b.get(), "NumChildren"), below + 1);
  EXPECT_EQ(object(a.get(), "Parent").get(), b.get());

  // Under itself, under what lies below it, nothing, a scene (which late
  // binding cannot pass as a node): refused and nothing moves.
  const struct {
    IDispatch* node;
    IDispatch* parent;
    HRESULT result;
  } refused[] = {{b.get(), a.get(), E_FAIL},
                 {b.get(), b.get(), E_FAIL},
                 {world.get(), a.get(), E_FAIL},
                 {a.get(), nullptr, E_FAIL},
                 {a.get(), scene_.get(), DISP_E_TYPEMISMATCH}};
  // With a below b, putting b under a or the world under a would close a loop, and b under itself
  // is the shortest loop. The scene fails differently: it is turned away while the argument is
  // converted, before the node is asked.
  for (const auto& r : refused) EXPECT_EQ(parentSet(r.node, r.parent), r.result);
  cComPtr<IqoNode> direct;
  ASSERT_EQ(queryInterface(a.get(), direct.out()), S_OK);
  // The same null through the vtable gives the same code, so the refusal comes from the node
  // itself and not from argument conversion.
  EXPECT_EQ(direct->put_Parent(nullptr), E_FAIL);
  EXPECT_EQ(object(a.get(), "Parent").get(), b.get());
  EXPECT_EQ(object(b.get(), "Parent").get(), world.get());

  ASSERT_EQ(parentSet(a.get(), world.get()), S_OK);
  EXPECT_EQ(number(world.get(), "NumChildren"), count);

  // Child refuses an index past the last.
  cVariant none;
  EXPECT_EQ(lateCall(world.get(), "Child", DISPATCH_METHOD, {longArg(int32_t(count))}, none.ptr()), E_INVALIDARG);
  // Child takes an unsigned index. Here -1 cannot be converted and fails as an overflow before the
  // call, whereas count converts well and is refused by Child itself, the last good index being
  // count - 1.
  EXPECT_EQ(lateCall(world.get(), "Child", DISPATCH_METHOD, {longArg(-1)}, none.ptr()), DISP_E_OVERFLOW);
}

TEST_F(Automation, ComponentsKeepNamesWhoseTextSurvivesTheRoundTrip) {
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  for (IDispatch* target : {scene_.get(), world.get()}) {
    // The second name mixes characters of two, three and four UTF-8 bytes; the last one needs a
    // surrogate pair in a BSTR. The empty name must come back as empty, not as an error.
    for (const char* name : {"Plain", "Zürich ☃ 𝄞", ""}) {
      EXPECT_EQ(lateCall(target, "Name", DISPATCH_PROPERTYPUT, {textArg(name)}), S_OK);
      cVariant back;
      ASSERT_EQ(lateCall(target, "name", DISPATCH_PROPERTYGET, {}, back.ptr()), S_OK);
      EXPECT_EQ(bstrToUtf8(back.get().bstrVal), name);
    }
    // Any value but zero reads back as 1, so 7 does not survive as 7. The list ends with 1, which
    // leaves both components enabled for the steps that follow.
    for (int32_t value : {0, 7, 1}) {
      EXPECT_EQ(lateCall(target, "Enabled", DISPATCH_PROPERTYPUT, {longArg(value)}), S_OK);
      EXPECT_EQ(int32_t(number(target, "Enabled")), value ? 1 : 0);
    }
  }
  // Metre is the scene's; a null BSTR names a component "".
  EXPECT_EQ(lateCall(scene_.get(), "Metre", DISPATCH_PROPERTYPUT, {longArg(3)}), S_OK);
  EXPECT_EQ(cApplication::instance().scene()->metre(), 3.0f);
  EXPECT_EQ(lateCall(scene_.get(), "Name", DISPATCH_PROPERTYPUT, {textArg(nullptr)}), S_OK);
  EXPECT_EQ(cApplication::instance().scene()->nameString(), "");
  // A name whose bytes are no UTF-8 reads as Windows-1252.
  cApplication::instance().scene()->nameSet("\x80 \xE9");
  cVariant back;
  ASSERT_EQ(lateCall(scene_.get(), "Name", DISPATCH_PROPERTYGET, {}, back.ptr()), S_OK);
  // Windows-1252 has the euro sign at 0x80 and é at 0xE9. As UTF-8 the name fails at its first
  // byte, because 0x80 may only continue a sequence.
  EXPECT_EQ(bstrToUtf8(back.get().bstrVal), "€ é");
}

TEST_F(Automation, NoSceneNoObject) {
  // The test's own scene object goes first, so that it is not left bound to a scene that is being
  // destroyed.
  scene_.reset();
  cApplication::instance().sceneDestroy();
  cComPtr<IDispatch> control;
  ASSERT_EQ(queryInterface(container_.object(), control.out()), S_OK);
  cVariant scene;
  EXPECT_EQ(lateCall(control.get(), "Scene", DISPATCH_PROPERTYGET, {}, scene.ptr()), E_FAIL);
  cComPtr<Viewer::ITarnwickCtl> direct;
  ASSERT_EQ(queryInterface(container_.object(), direct.out()), S_OK);
  cComPtr<IqoScene> none;
  // Through the vtable the answer is the same failure, and the output pointer stays null.
  EXPECT_EQ(direct->get_Scene(none.out()), E_FAIL);
  EXPECT_FALSE(none);
}

TEST_F(Automation, ObjectsAnswerErrorInfoForTheirOwnInterfaceAndTheirClass) {
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  const struct {
    IDispatch* object;
    IID own;
    CLSID clsid;
  } cases[] = {{scene_.get(), IqoScene::iid, Viewer::kCqoSceneClass.clsid},
               {world.get(), IqoNode::iid, Viewer::kCqoNodeClass.clsid}};
  for (const auto& c : cases) {
    cComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(queryInterface(c.object, errors.out()), S_OK);
    // Only the object's most derived interface answers S_OK. IqoComponent and IDispatch get
    // S_FALSE although the object implements both, so a client asking about a base interface
    // learns that it has no error information.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(c.own), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IqoComponent::iid), S_FALSE);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
    cComPtr<IProvideClassInfo> classInfo;
    ASSERT_EQ(queryInterface(c.object, classInfo.out()), S_OK);
    cComPtr<ITypeInfo> info;
    ASSERT_EQ(classInfo->GetClassInfo(info.out()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // Class information describes the coclass, so the guid here is the CLSID and not the IID of
    // the default interface.
    EXPECT_EQ(attributes->guid, c.clsid);
    // The attributes belong to the type information that handed them out and have to go back to it
    // while it is still held.
    info->ReleaseTypeAttr(attributes);
    // One identity across the interfaces.
    cComPtr<IqoComponent> component;
    ASSERT_EQ(queryInterface(c.object, component.out()), S_OK);
    // Both sides are compared as IDispatch pointers, so equality means that one object stands
    // behind the two interfaces.
    EXPECT_EQ(static_cast<IDispatch*>(component.get()), c.object);
  }
}

TEST_F(Automation, CreatedNodesStandApartUntilGivenAParent) {
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  const uint32_t count = number(world.get(), "NumChildren");
  cComPtr<IDispatch> loose = object(scene_.get(), "CreateNodeDummy", {textArg("Loose")});
  ASSERT_TRUE(loose);
  cComPtr<Viewer::IqoNodeDummy> dummy;
  ASSERT_EQ(queryInterface(loose.get(), dummy.out()), S_OK);
  cComPtr<IqoNode> parent;
  ASSERT_EQ(dummy->get_Parent(parent.out()), S_OK);
  // The call succeeds and yields null: a node that was just created has no parent, and the world's
  // child count below confirms that it was not attached.
  EXPECT_FALSE(parent);
  EXPECT_EQ(number(world.get(), "NumChildren"), count);

  cComPtr<IqoNode> worldNode;
  ASSERT_EQ(queryInterface(world.get(), worldNode.out()), S_OK);
  ASSERT_EQ(dummy->put_Parent(worldNode.get()), S_OK);
  EXPECT_EQ(number(world.get(), "NumChildren"), count + 1);
  // The world hands the dummy back as the same object, through its IqoNode.
  cComPtr<IDispatch> last = object(world.get(), "Child", {longArg(int32_t(count))});
  // The node is found again by way of the engine, yet the pointer is the one the test already
  // holds, because the registry knows the dummy's living object.
  EXPECT_EQ(last.get(), static_cast<IDispatch*>(dummy.get()));

  // A dummy switches the nodes below it with itself.
  cComPtr<IDispatch> inner = object(scene_.get(), "CreateNodeDummy", {textArg("Inner")});
  cComPtr<IqoNode> innerNode;
  ASSERT_EQ(queryInterface(inner.get(), innerNode.out()), S_OK);
  ASSERT_EQ(innerNode->put_Parent(dummy.get()), S_OK);
  // Switching off comes first, so the change is seen on a node that starts out enabled, then
  // switching on undoes it. The output begins at -1, which neither round expects, so a call that
  // wrote nothing would be noticed.
  for (int32_t on : {0, 1}) {
    ASSERT_EQ(dummy->put_Enabled(on), S_OK);
    int32_t enabled = -1;
    ASSERT_EQ(innerNode->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, on);
  }
}

// The dummy, timeline and material objects work through their interfaces
// only: by name nothing is known, and no call goes through IDispatch.
TEST_F(Automation, ObjectsWithoutLateBindingRefuseEveryCall) {
  cComPtr<IDispatch> timeline = object(scene_.get(), "Timeline");
  cComPtr<IDispatch> material = object(scene_.get(), "CreateMaterial", {textArg("Red"), textArg("Standard")});
  cComPtr<IDispatch> dummy = object(scene_.get(), "CreateNodeDummy", {textArg("D")});
  ASSERT_TRUE(timeline && material && dummy);
  // engineFind answers with the common base class, so the timeline is cast to that base before the
  // two addresses are compared.
  EXPECT_EQ(static_cast<Scene::cSceneComponent*>(cApplication::instance().scene()->timeline().get()),
            cProxyRegistry::instance().engineFind(timeline.get()));
  const struct {
    IDispatch* object;
    // The timeline has no name set by this test, so its null entry means that reading the name
    // must succeed but its text is not compared.
    const char* name;
  } cases[] = {{timeline.get(), nullptr}, {material.get(), "Red"}, {dummy.get(), "D"}};
  for (const auto& c : cases) {
    std::u16string text = u"Name";
    // GetIDsOfNames wants writable character pointers, hence the local string and not a literal.
    LPOLESTR names[] = {text.data()};
    DISPID id = 0;
    EXPECT_EQ(c.object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    cVariant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // 0x60020000 is the number the component interface gives to Name, so a real member is asked
    // for and still not found.
    EXPECT_EQ(c.object->Invoke(0x60020000, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.ptr(), nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The same number with no parameter block, or below with one argument too many, gives another
    // error each time. The arguments are thus judged before the member is looked up, and only an
    // empty argument list gets as far as "not found".
    EXPECT_EQ(c.object->Invoke(0x60020000, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, result.ptr(), nullptr, nullptr),
              DISP_E_BADVARTYPE);
    VARIANT argument = longArg(1);
    DISPPARAMS one{&argument, nullptr, 1, 0};
    EXPECT_EQ(c.object->Invoke(0x60020000, IID_NULL, 0, DISPATCH_METHOD, &one, result.ptr(), nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    UINT infos = 0;
    EXPECT_EQ(c.object->GetTypeInfoCount(&infos), S_OK);
    // Type information is still offered, so a client can list the members even though it cannot
    // call them by name.
    EXPECT_EQ(infos, 1u);
    // Through IqoComponent the name is there.
    cComPtr<IqoComponent> component;
    ASSERT_EQ(queryInterface(c.object, component.out()), S_OK);
    cBstr name;
    ASSERT_EQ(component->get_Name(name.out()), S_OK);
    if (c.name) {
      EXPECT_EQ(name.utf8(), c.name);
    }
  }
}

TEST_F(Automation, PartsTakeMeshesAndMaterialsAndNullForAnythingElse) {
  // An empty variant stands for the missing stream list; with a count of 0 that is accepted.
  cComPtr<IDispatch> mesh = object(scene_.get(), "CreateMesh", {textArg("M"), VARIANT{}, longArg(0), longArg(4),
                                                                  longArg(2)});
  EXPECT_TRUE(mesh) << "no stream list, late bound";
  cComPtr<IqoScene> scene;
  ASSERT_EQ(queryInterface(scene_.get(), scene.out()), S_OK);
  cComPtr<Viewer::IqoMesh> created;
  cBstr name("M");
  ASSERT_EQ(scene->CreateMesh(name.get(), nullptr, 0, 4, 2, created.out()), S_OK);
  // The stream count starts at 9 because the expected answer is 0, and the two others start at 0
  // because theirs are not. A call that leaves its output alone therefore cannot pass.
  uint32_t streams = 9, vertices = 0, faces = 0;
  EXPECT_EQ(created->get_NumStreams(&streams), S_OK);
  EXPECT_EQ(created->get_NumVertices(&vertices), S_OK);
  EXPECT_EQ(created->get_NumFaces(&faces), S_OK);
  EXPECT_EQ(std::tuple(streams, vertices, faces), std::tuple(0u, 4u, 2u));
  ASSERT_EQ(scene->CreateMesh(name.get(), nullptr, 0, 4, 2, created.out()), S_OK);

  cComPtr<Viewer::IqoMaterial> material;
  cBstr red("Red"), effect("Standard");
  ASSERT_EQ(scene->CreateMaterial(red.get(), effect.get(), material.out()), S_OK);
  cComPtr<Viewer::IqoNodeGeometry> geometry;
  ASSERT_EQ(scene->CreateNodeGeometry(name.get(), geometry.out()), S_OK);
  // The parts are inspected on the engine's node, since what is asked here is which engine objects
  // SetParts stored.
  auto* node = dynamic_cast<Scene::cNodeGeometry*>(cProxyRegistry::instance().engineFind(geometry.get()));
  ASSERT_TRUE(node);

  // The second entry names a material as its mesh and a mesh as its
  // material; the third names nothing.
  Viewer::TqoPart parts[] = {{created.get(), material.get()},
                             {reinterpret_cast<Viewer::IqoMesh*>(material.get()),
                              reinterpret_cast<Viewer::IqoMaterial*>(created.get())},
                             {nullptr, nullptr}};
  // The casts change the pointer's type but not its address, so the second part carries living
  // objects of the wrong kind. Each is stored as null, and the part itself keeps its place: three
  // entries go in and three come out.
  ASSERT_EQ(geometry->SetParts(parts, 3), S_OK);
  ASSERT_EQ(node->parts().size(), 3u);
  EXPECT_EQ(static_cast<Scene::cSceneComponent*>(node->parts()[0].mesh.get()),
            cProxyRegistry::instance().engineFind(created.get()));
  EXPECT_EQ(static_cast<Scene::cSceneComponent*>(node->parts()[0].material.get()),
            cProxyRegistry::instance().engineFind(material.get()));
  for (size_t i : {1u, 2u}) {
    EXPECT_FALSE(node->parts()[i].mesh) << i;
    EXPECT_FALSE(node->parts()[i].material) << i;
  }
  // A null list with a count is refused and the three parts stay as they were. A null list with a
  // count of 0 is the way to clear them.
  EXPECT_EQ(geometry->SetParts(nullptr, 1), E_POINTER);
  EXPECT_EQ(node->parts().size(), 3u);
  EXPECT_EQ(geometry->SetParts(nullptr, 0), S_OK);
  EXPECT_TRUE(node->parts().empty());
}

// Vertex accessors see a stream's array as elements of their own type, when
// the sizes agree.
class AutomationMesh : public Automation {
 protected:
  // Builds a mesh of seven streams, three vertices and two faces directly in the engine and then
  // fetches its automation object. The element sizes are 12, 4, 4, 16, 6 and 8 bytes, so each
  // accessor called through roundTrip finds one stream that fits and another that does not.
  void SetUp() override {
    Automation::SetUp();
    // Stream 0 is tied to the position component by its name; the bounds test relies on it.
    const int position = Renderer::vertexComponentFromName("Position0");
    const std::vector<Renderer::tVertexStream> streams = {
        {Util::kValueVector3f, false, position},  // 12 bytes
        {Util::kValueFloat, false, 0},            // 4
        {Util::kValueVector2s, false, 0},         // 4
        {Util::kValueVector4f, false, 0},         // 16
        {Util::kValueVector3s, false, 0},         // 6
        {Util::kValueVector2f, false, 0},         // 8
        {Util::kValueVector3f, true, 0},          // dynamic: no data
    };
    engine_ = Util::cRefPtr<Scene::cMesh>(new Scene::cMesh("Mesh", streams, 3, 2));
    ASSERT_EQ(Viewer::meshProxyGet(engine_.get(), mesh_.out()), S_OK);
  }
  void TearDown() override {
    // The automation object is released before the engine's mesh, and both before the base class
    // takes the container down.
    mesh_.reset();
    engine_ = nullptr;
    Automation::TearDown();
  }

  // Stores and reads back `value` at vertex 2 of `stream`, then checks the
  // refusals: another vertex or stream out of range, a stream of another
  // element size, a null output.
  template <class E, class S, class G>
  void roundTrip(S set, G get, uint32_t stream, uint32_t otherSize, E value) {
    Viewer::IqoMesh* m = mesh_.get();
    // Vertex 2 is the last of the three, so the successful write is made at the upper edge of the
    // range.
    ASSERT_EQ((m->*set)(2, stream, value), S_OK);
    E back{};
    ASSERT_EQ((m->*get)(2, stream, &back), S_OK);
    // Compared as bytes, which serves every element type without asking it for an equality
    // operator.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof(E)), 0);
    // Vertex 3 is one past the last and stream 7 one past the last. The largest index is there
    // because multiplying it by an element size can wrap round in 32 bits to a small offset.
    // Stream 6 exists but is dynamic, so it has no array to reach.
    for (const auto& [vertex, s] : {std::pair{3u, stream}, std::pair{0u, 7u}, std::pair{0xFFFFFFFFu, stream},
                                    std::pair{0u, otherSize}, std::pair{0u, 6u}}) {
      EXPECT_EQ((m->*set)(vertex, s, value), E_INVALIDARG) << vertex << " " << s;
      EXPECT_EQ((m->*get)(vertex, s, &back), E_INVALIDARG) << vertex << " " << s;
    }
    EXPECT_EQ((m->*get)(0, stream, nullptr), E_POINTER);
  }

  Util::cRefPtr<Scene::cMesh> engine_;
  cComPtr<Viewer::IqoMesh> mesh_;
};

TEST_F(AutomationMesh, EveryAccessorStoresItsElementAndRefusesWhatDoesNotFit) {
  using M = Viewer::IqoMesh;
  roundTrip(&M::SetVertexVector3f, &M::GetVertexVector3f, 0, 1, Viewer::TqoVector3f{1, 2, 3});
  roundTrip(&M::SetVertexScalar, &M::GetVertexScalar, 1, 0, 2.5f);
  // Fit goes by size and not by declared type: a colour of four bytes is stored in the float
  // stream and read back bit for bit.
  roundTrip(&M::SetVertexColour, &M::GetVertexColour, 1, 3, 0xFF8040C0u);
  roundTrip(&M::SetVertexIndices, &M::GetVertexIndices, 2, 4, Viewer::TqoIndices{1, 2, 3, 4});
  roundTrip(&M::SetVertexVector2s, &M::GetVertexVector2s, 2, 5, Viewer::TqoVector2s{-3, 7});
  roundTrip(&M::SetVertexVector4f, &M::GetVertexVector4f, 3, 0, Viewer::TqoVector4f{1, 2, 3, 4});
  roundTrip(&M::SetVertexVector3s, &M::GetVertexVector3s, 4, 5, Viewer::TqoVector3s{1, -2, 3});
  roundTrip(&M::SetVertexVector2f, &M::GetVertexVector2f, 5, 4, Viewer::TqoVector2f{0.5f, -1});
  // Four shorts make eight bytes and so fit stream 5, which was declared as two floats.
  roundTrip(&M::SetVertexVector4s, &M::GetVertexVector4s, 5, 3, Viewer::TqoVector4s{1, 2, 3, 4});
  // No stream has two-byte elements.
  for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(mesh_->SetVertexShort(0, s, 1), E_INVALIDARG);
  // The positions make the bounds.
  Viewer::TqoBounds3f bounds{};
  ASSERT_EQ(mesh_->get_Bounds(&bounds), S_OK);
  // Vertex 2 holds 1, 2, 3 from the first round trip while vertices 0 and 1 are still zero, so the
  // box runs from the origin to that point. A refused write that had gone through after all could
  // show up here.
  EXPECT_EQ(std::vector<float>({bounds.xMin, bounds.yMin, bounds.zMin, bounds.xMax, bounds.yMax, bounds.zMax}),
            std::vector<float>({0, 0, 0, 1, 2, 3}));
  // Late bound, a scalar goes through; records cannot.
  cComPtr<IDispatch> late;
  ASSERT_EQ(queryInterface(mesh_.get(), late.out()), S_OK);
  // The third argument is the integer 4; it is converted to a float before the mesh stores it, as
  // the read below confirms.
  EXPECT_EQ(lateCall(late.get(), "SetVertexScalar", DISPATCH_METHOD, {longArg(0), longArg(1), longArg(4)}), S_OK);
  cVariant scalar;
  ASSERT_EQ(lateCall(late.get(), "GetVertexScalar", DISPATCH_METHOD, {longArg(0), longArg(1)}, scalar.ptr()), S_OK);
  EXPECT_EQ(scalar.get().vt, VT_R4);
  EXPECT_EQ(scalar.get().fltVal, 4.0f);
  // Three is a valid number but no vertex of this mesh, so the mesh's own error comes back
  // unchanged through Invoke.
  EXPECT_EQ(lateCall(late.get(), "GetVertexScalar", DISPATCH_METHOD, {longArg(3), longArg(1)}, scalar.ptr()),
            E_INVALIDARG);
}

TEST_F(AutomationMesh, FacesCountsAndOptimizing) {
  // Three vertex indices and the flags, four 32-bit numbers; the flags must reach the engine's
  // face together with the corners.
  Viewer::TqoFace face{{0, 1, 2}, 5};
  ASSERT_EQ(mesh_->SetFace(1, face), S_OK);
  Viewer::TqoFace back{};
  ASSERT_EQ(mesh_->GetFace(1, &back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &face, sizeof face), 0);
  EXPECT_EQ(engine_->faces()[1], (Scene::tFace{{0, 1, 2}, 5}));
  // With two faces the valid indices are 0 and 1.
  EXPECT_EQ(mesh_->SetFace(2, face), E_INVALIDARG);
  EXPECT_EQ(mesh_->GetFace(2, &back), E_INVALIDARG);
  EXPECT_EQ(mesh_->GetFace(0, nullptr), E_POINTER);

  // Face 0 is degenerate (0, 0, 0): every quality removes it; 7 is taken
  // as the low quality.
  mesh_->SetVertexVector3f(1, 0, Viewer::TqoVector3f{1, 0, 0});
  // Vertex 0 is still at the origin, so together with this the three corners span a real triangle.
  // Face 1 therefore survives and the count falls from 2 to 1.
  mesh_->SetVertexVector3f(2, 0, Viewer::TqoVector3f{0, 1, 0});
  EXPECT_EQ(mesh_->Optimize(Viewer::EqoOptimizeQuality(7)), S_OK);
  uint32_t faces = 0;
  ASSERT_EQ(mesh_->get_NumFaces(&faces), S_OK);
  EXPECT_EQ(faces, 1u);
  EXPECT_EQ(mesh_->MakeTangentSpace(0, nullptr, nullptr), S_OK);

  EXPECT_EQ(mesh_->put_NumVertices(5), S_OK);
  EXPECT_EQ(engine_->vertexCount(), 5u);
  EXPECT_EQ(mesh_->put_NumFaces(4), S_OK);
  EXPECT_EQ(engine_->faceCount(), 4u);
}

// A mesh holds as many vertices and faces as the memory does, four million
// and more; past that a call answers E_OUTOFMEMORY and the mesh is as it
// was. Run in a child process whose address space is held to what it has
// and 512 MiB more, so that the memory is the same wherever the suite runs.
TEST_F(AutomationMesh, CountsPastTheMemoryAreOutOfMemoryAndChangeNothing) {
#if TW_ASAN
  GTEST_SKIP() << "under AddressSanitizer a failed allocation ends the process";
#endif
  // Gives the position array a value other than zero, so that comparing the arrays later can tell
  // kept data from data that was cleared and rebuilt.
  ASSERT_EQ(mesh_->SetVertexVector3f(2, 0, Viewer::TqoVector3f{1, 2, 3}), S_OK);
  cComPtr<IqoScene> scene;
  ASSERT_EQ(queryInterface(scene_.get(), scene.out()), S_OK);
  // The limit on the address space cannot be confined to one test, so the calls run in a child.
  // The child works on its own copy of the engine and of the automation objects, and the parent's
  // mesh is left as it is.
  const pid_t child = forkTied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    // Assertions recorded in the child would be lost to the parent's test run. Failures are
    // therefore counted here, printed to stderr and passed on through the exit code.
    const auto check = [&](bool ok, const char* what) {
      if (!ok) std::fprintf(stderr, "%s\n", what), ++failures;
    };
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      // The first number in statm is the size of the whole address space in pages, which is the
      // quantity RLIMIT_AS limits.
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // With 50000 pages of 4096 bytes, for example, the limit is 204800000 + 536870912 = 741670912
    // bytes. Counting from what is already mapped matters, as a fixed limit could lie below the
    // present size and make the first small allocation fail.
    const rlimit limit{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20), RLIM_INFINITY};
    // _exit leaves at once, without destructors, exit handlers or a second flush of output buffers
    // inherited from the parent. Code 2 keeps a child that could not be set up apart from one
    // whose checks failed.
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);

    const std::vector<std::vector<uint8_t>> arrays = engine_->streamArrays();
    // The six streams with data take 50 bytes a vertex, so this count asks for about 215 billion
    // bytes.
    check(mesh_->put_NumVertices(0xFFFFFFFFu) == E_OUTOFMEMORY, "vertices past the memory");
    // Comparing all the arrays and not just the count also catches a resize that had changed some
    // streams before another one failed.
    check(engine_->vertexCount() == 3 && engine_->streamArrays() == arrays, "the vertices changed");
    check(mesh_->put_NumFaces(0xFFFFFFFFu) == E_OUTOFMEMORY, "faces past the memory");
    check(engine_->faceCount() == 2, "the faces changed");
    cBstr position("Position0");
    BSTR binding = position.get();
    // One stream of three floats with one binding. The entry points at the local BSTR, which has
    // to stay alive through the CreateMesh call below.
    Viewer::TqoStream stream{Viewer::EqoStreamVector3f, 0, &binding, 1};
    cBstr name("Huge");
    const size_t meshes = Scene::cScene::current()->meshes().size();
    cComPtr<Viewer::IqoMesh> huge;
    // At 12 bytes a vertex this comes to some 51 billion bytes, far past the limit, although the
    // description of the stream itself is valid.
    check(scene->CreateMesh(name.get(), &stream, 1, 0xFFFFFFFFu, 0, huge.out()) == E_OUTOFMEMORY,
          "a mesh past the memory");
    // The scene's list must not have grown either: a mesh that failed halfway may not stay behind
    // in it.
    check(!huge && Scene::cScene::current()->meshes().size() == meshes, "a mesh was made");
    // Five million vertices and faces: past any fixed cap, within the memory.
    Viewer::TqoStream scalar{Viewer::EqoStreamScalar, 0, &binding, 1};
    cComPtr<Viewer::IqoMesh> large;
    check(scene->CreateMesh(name.get(), &scalar, 1, 5000000, 5000000, large.out()) == S_OK, "a large mesh");
    // Vertices count from 0, so 4999999 is the last of five million. Writing to it shows that the
    // array has its full length; the stream takes 20 million bytes.
    check(large && large->SetVertexScalar(4999999, 0, 1.0f) == S_OK, "the large mesh's last vertex");
    // Runs on the small mesh that refused the huge count above, which shows that the failure left
    // it fit for use.
    check(mesh_->put_NumFaces(5000000) == S_OK, "five million faces");
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so this has to hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child could not hold its memory";
}

// A client describes its mesh's streams: each entry becomes one stream, in
// order, with its element type, its dynamic flag and the component its one
// binding names (in any letter case). An entry the mesh cannot have makes
// no mesh at all.
TEST_F(Automation, MeshesTakeTheStreamsTheClientDescribes) {
  using Viewer::TqoStream;
  cComPtr<IqoScene> scene;
  ASSERT_EQ(queryInterface(scene_.get(), scene.out()), S_OK);
  // The letter case of these names varies on purpose. "Texture256" and "Nothing0" are well-formed
  // text that names no component.
  cBstr position("Position0"), colour("colour0"), texture("TEXTURE1"), bones("Bones"), normal("Normal0"),
      nothing("Nothing0"), past("Texture256"), empty("");
  BSTR both[] = {position.get(), normal.get()};
  // The entry stores the address of the caller's BSTR and not a copy, which is why the plain
  // variables below exist: each must live as long as the entries that point at it.
  const auto entry = [](Viewer::EqoStream type, BSTR* binding, int32_t dynamic = 0, uint32_t bindings = 1) {
    return TqoStream{type, dynamic, binding, bindings};
  };
  BSTR p = position.get(), c = colour.get(), t = texture.get(), b = bones.get(), n = nothing.get(), x = past.get(),
       e = empty.get();
  // Colour is bound twice, once to a colour stream and once to a short stream, so a component may
  // occur in more than one stream. The texture entry is the dynamic one.
  TqoStream streams[] = {entry(Viewer::EqoStreamVector3f, &p), entry(Viewer::EqoStreamColour, &c),
                         entry(Viewer::EqoStreamVector2f, &t, 1), entry(Viewer::EqoStreamIndices, &b),
                         entry(Viewer::EqoStreamShort, &c)};
  cBstr name("Described");
  cComPtr<Viewer::IqoMesh> mesh;
  ASSERT_EQ(scene->CreateMesh(name.get(), streams, 5, 3, 1, mesh.out()), S_OK);
  auto* engine = dynamic_cast<Scene::cMesh*>(cProxyRegistry::instance().engineFind(mesh.get()));
  ASSERT_TRUE(engine);
  using Renderer::tVertexStream;
  // "TEXTURE1" becomes the texture component combined with its index 1, and the stream type for
  // indices becomes a vector of four bytes. The order is the client's.
  EXPECT_EQ(engine->streams(), (std::vector<tVertexStream>{{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                                           {Util::kValueColour, false, Renderer::kVertexColour},
                                                           {Util::kValueVector2f, true, Renderer::kVertexTexture | 1},
                                                           {Util::kValueVector4uc, false, Renderer::kVertexBones},
                                                           {Util::kValueShort, false, Renderer::kVertexColour}}));
  EXPECT_EQ(engine->vertexCount(), 3u);
  EXPECT_EQ(engine->faceCount(), 1u);
  uint32_t count = 0;
  ASSERT_EQ(mesh->get_NumStreams(&count), S_OK);
  EXPECT_EQ(count, 5u);
  // The accessors reach them now: a position, a colour, bone indices; the
  // dynamic stream holds no data.
  EXPECT_EQ(mesh->SetVertexVector3f(2, 0, Viewer::TqoVector3f{1, 2, 3}), S_OK);
  EXPECT_EQ(mesh->SetVertexColour(1, 1, 0xFF0000FFu), S_OK);
  EXPECT_EQ(mesh->SetVertexIndices(0, 3, Viewer::TqoIndices{1, 2, 3, 4}), S_OK);
  // Stream 4 is the one with elements of two bytes, so the short accessor has somewhere to write
  // here.
  EXPECT_EQ(mesh->SetVertexShort(2, 4, -7), S_OK);
  // The element size would fit, eight bytes for two floats; the refusal comes from the stream
  // being dynamic.
  EXPECT_EQ(mesh->SetVertexVector2f(0, 2, Viewer::TqoVector2f{0, 0}), E_INVALIDARG);
  // The engine's accessor takes the stream first and the vertex second, the reverse of
  // SetVertexVector3f.
  EXPECT_EQ(*engine->vertex<Base::cVector3<float>>(0, 2), (Base::cVector3<float>(1, 2, 3)));

  const size_t meshes = Scene::cScene::current()->meshes().size();
  // Every entry differs from a usable one in a single respect. The number 11 is the first past
  // EqoStreamIndices, which is 10, and -1 tests the lower end.
  const struct {
    const char* what;
    TqoStream entry;
  } refused[] = {
      {"no type", entry(Viewer::EqoStreamVoid, &p)},
      {"a type past the last", entry(Viewer::EqoStream(11), &p)},
      {"a negative type", entry(Viewer::EqoStream(-1), &p)},
      {"no binding", entry(Viewer::EqoStreamVector3f, &p, 0, 0)},
      {"two bindings", entry(Viewer::EqoStreamVector3f, both, 0, 2)},
      {"a null binding list", entry(Viewer::EqoStreamVector3f, nullptr)},
      {"no such component", entry(Viewer::EqoStreamVector3f, &n)},
      {"an index past 255", entry(Viewer::EqoStreamVector2f, &x)},
      {"an empty name", entry(Viewer::EqoStreamVector2f, &e)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    // The bad entry comes second, behind a good one. A mesh built stream by stream would by then
    // have its first stream, so this checks that the whole call is undone or never begun.
    TqoStream pair[] = {streams[0], r.entry};
    cComPtr<Viewer::IqoMesh> none;
    EXPECT_EQ(scene->CreateMesh(name.get(), pair, 2, 3, 1, none.out()), E_INVALIDARG);
    EXPECT_FALSE(none);
  }
  cComPtr<Viewer::IqoMesh> none;
  // A count without a list is a missing pointer, a different error from a list whose entry is
  // wrong.
  EXPECT_EQ(scene->CreateMesh(name.get(), nullptr, 1, 3, 1, none.out()), E_POINTER);
  // Read before the last call, which does make a mesh and so would change the count.
  EXPECT_EQ(Scene::cScene::current()->meshes().size(), meshes) << "a refused mesh is not made";
  EXPECT_EQ(scene->CreateMesh(name.get(), nullptr, 0, 3, 1, none.out()), S_OK) << "a mesh of no streams";
}

// A geometry node given its parts by a client draws them: one queued item
// with the client's material, one draw inside the pass; the part without a
// mesh is skipped.
TEST_F(AutomationMesh, PartsSetByAClientAreDrawn) {
  // Both faces are set to the same corners, since a face left at 0, 0, 0 is degenerate and would
  // be removed by Optimize.
  for (uint32_t face = 0; face < 2; ++face) ASSERT_EQ(mesh_->SetFace(face, Viewer::TqoFace{{0, 1, 2}, 0}), S_OK);
  mesh_->SetVertexVector3f(1, 0, Viewer::TqoVector3f{1, 0, 0});
  mesh_->SetVertexVector3f(2, 0, Viewer::TqoVector3f{0, 1, 0});
  ASSERT_EQ(mesh_->Optimize(Viewer::EqoOQHigh), S_OK);
  // The scene draws a mesh by its ranges, so without any the draw count at the end would say
  // nothing about the parts.
  ASSERT_FALSE(engine_->drawRanges().empty());

  cComPtr<IqoScene> scene;
  ASSERT_EQ(queryInterface(scene_.get(), scene.out()), S_OK);
  cComPtr<Viewer::IqoMaterial> material;
  cBstr red("Red"), effect("Paint"), name("Shown");
  ASSERT_EQ(scene->CreateMaterial(red.get(), effect.get(), material.out()), S_OK);
  cComPtr<Viewer::IqoNodeGeometry> geometry;
  ASSERT_EQ(scene->CreateNodeGeometry(name.get(), geometry.out()), S_OK);
  // The part without a mesh comes first, so skipping it must not stop the walk over the parts
  // behind it.
  Viewer::TqoPart parts[] = {{nullptr, material.get()}, {mesh_.get(), material.get()}};
  ASSERT_EQ(geometry->SetParts(parts, 2), S_OK);
  auto* node = dynamic_cast<Scene::cNodeGeometry*>(cProxyRegistry::instance().engineFind(geometry.get()));
  auto* paint = dynamic_cast<Scene::cMaterial*>(cProxyRegistry::instance().engineFind(material.get()));
  ASSERT_TRUE(node && paint);

  Util::cRefPtr<cRecordingRenderer> renderer(new cRecordingRenderer);
  tEffectScript script;
  // One pass, in one layer, needing positions only, which stream 0 supplies. The name under which
  // the script is set must equal the effect name given to CreateMaterial above, "Paint".
  script.passes.push_back({"Main", 1u << Renderer::kLayerFrontToBack, {Renderer::kVertexPosition}, {}});
  renderer->effectScriptSet("Paint", script);
  Util::cRefPtr<Renderer::cTarget> target;
  renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
  Util::cRefPtr<Scene::cNodeCamera> camera(new Scene::cNodeCamera("Camera"));
  Util::cRefPtr<cListIndex> index(new cListIndex);
  Util::cRefPtr<Scene::cView> view(new Scene::cView("View"));
  view->rendererSet(renderer);
  view->cameraSet(camera);
  view->visibilityIndexSet(index);
  // The mask names the same layer as the script's pass; with different layers nothing would be
  // queued.
  view->layerMaskSet(1u << Renderer::kLayerFrontToBack);
  // The index hands the view its nodes directly, so the geometry node needs no place under the
  // world to be found.
  index->nodes = {node};
  ASSERT_TRUE(view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0));
  ASSERT_EQ(view->context().items().size(), 1u);
  EXPECT_EQ(view->context().items()[0].material, paint);
  // Two parts went in, yet there is one queued item and one recorded draw.
  EXPECT_EQ(renderer->callCount("draw"), 1);
}

// A script's view: it finds the records the members take through the type
// information and the constants it passes in the type library by name,
// fills the records by field name, and builds a coloured triangle, hangs it
// under the world and moves it, with nothing but GetIDsOfNames and Invoke.
// Stream lists and parts travel as arrays of records.
TEST_F(Automation, AClientBuildsAMeshAndMovesANodeThroughInvokeAlone) {
  // The 1 is the parameter's position counted from 0: CreateMesh takes the name first and the
  // stream list second.
  cComPtr<IRecordInfo> streamInfo = recordInfoOf(scene_.get(), "CreateMesh", 1);
  ASSERT_TRUE(streamInfo);
  const int32_t vector3f = constantOf(scene_.get(), "EqoStreamVector3f");
  const int32_t colourStream = constantOf(scene_.get(), "EqoStreamColour");
  const int32_t low = constantOf(scene_.get(), "EqoOQLow");
  // The library's constants are compared with the C++ enumeration, so the values used from here on
  // are the ones a script would find.
  EXPECT_EQ(vector3f, Viewer::EqoStreamVector3f);
  EXPECT_EQ(colourStream, Viewer::EqoStreamColour);
  EXPECT_EQ(low, Viewer::EqoOQLow);
  cBstr position("Position0"), colour("Colour0");
  BSTR bindings[] = {position.get(), colour.get()};
  VARIANT streams;
  VariantInit(&streams);
  streams.vt = VT_ARRAY | VT_RECORD;
  streams.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, streamInfo.get());
  ASSERT_TRUE(streams.parray);
  for (int i = 0; i < 2; ++i) {
    VARIANT binding;
    VariantInit(&binding);
    binding.vt = VT_BYREF | VT_BSTR;
    // The record's field is a pointer to a BSTR, so the variant is passed by reference and points
    // into the local array. bindings has to outlive the CreateMesh call.
    binding.pbstrVal = &bindings[i];
    // Records lie one behind the other in the array's data, cbElements bytes apart, so entry 1
    // begins one element size after the start.
    void* entry = static_cast<uint8_t*>(streams.parray->pvData) + i * streams.parray->cbElements;
    ASSERT_EQ(fieldsPut(streamInfo.get(), entry,
                        {{u"type", longArg(i == 0 ? vector3f : colourStream)},
                         {u"bindings", binding}, {u"numBindings", longArg(1)}}),
              S_OK);
  }
  cComPtr<IDispatch> mesh =
      object(scene_.get(), "CreateMesh", {textArg("Triangle"), streams, longArg(2), longArg(3), longArg(1)});
  ASSERT_TRUE(mesh);
  EXPECT_EQ(number(mesh.get(), "NumStreams"), 2u);

  cComPtr<IRecordInfo> vector3 = recordInfoOf(mesh.get(), "SetVertexVector3f", 2);
  ASSERT_TRUE(vector3);
  // The second corner reaches x = 2 and the third z = -1; these are the extremes read back from
  // Bounds below.
  const float corners[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, -1}};
  for (int32_t v = 0; v < 3; ++v) {
    VARIANT corner = recordArg(vector3.get(), {{u"x", variantR4(corners[v][0])},
                                               {u"y", variantR4(corners[v][1])},
                                               {u"z", variantR4(corners[v][2])}});
    ASSERT_EQ(lateCall(mesh.get(), "SetVertexVector3f", DISPATCH_METHOD, {longArg(v), longArg(0), corner}), S_OK);
    VARIANT orange;
    VariantInit(&orange);
    // The colour has its top bit set, so it is passed as unsigned; a signed 32-bit argument could
    // not hold its value.
    orange.vt = VT_UI4;
    orange.ulVal = 0xFF0080FFu;
    ASSERT_EQ(lateCall(mesh.get(), "SetVertexColour", DISPATCH_METHOD, {longArg(v), longArg(1), orange}), S_OK);
  }
  cComPtr<IRecordInfo> faceInfo = recordInfoOf(mesh.get(), "SetFace", 1);
  ASSERT_TRUE(faceInfo);
  ASSERT_EQ(lateCall(mesh.get(), "SetFace", DISPATCH_METHOD,
                     {longArg(0), recordArg(faceInfo.get(), {{u"indices", numbersArg({0, 1, 2})},
                                                             {u"faceFlags", longArg(4)}})}),
            S_OK);
  cVariant face, vertex, bounds;
  ASSERT_EQ(lateCall(mesh.get(), "GetFace", DISPATCH_METHOD, {longArg(0)}, face.ptr()), S_OK);
  cVariant indices(fieldOf(face.get(), u"indices")), flags(fieldOf(face.get(), u"faceFlags"));
  // The three indices are a fixed array inside the record, and a client sees them as a safe array
  // of unsigned numbers.
  ASSERT_EQ(indices.get().vt, VT_ARRAY | VT_UI4);
  EXPECT_EQ(static_cast<uint32_t*>(indices.get().parray->pvData)[2], 2u);
  EXPECT_EQ(flags.get().ulVal, 4u);
  ASSERT_EQ(lateCall(mesh.get(), "GetVertexVector3f", DISPATCH_METHOD, {longArg(2), longArg(0)}, vertex.ptr()), S_OK);
  EXPECT_EQ(cVariant(fieldOf(vertex.get(), u"z")).get().fltVal, -1.0f);
  ASSERT_EQ(lateCall(mesh.get(), "Bounds", DISPATCH_PROPERTYGET, {}, bounds.ptr()), S_OK);
  EXPECT_EQ(cVariant(fieldOf(bounds.get(), u"xMax")).get().fltVal, 2.0f);
  EXPECT_EQ(cVariant(fieldOf(bounds.get(), u"zMin")).get().fltVal, -1.0f);
  // The enumeration parameter accepts the plain integer that was looked up by name.
  ASSERT_EQ(lateCall(mesh.get(), "Optimize", DISPATCH_METHOD, {longArg(low)}), S_OK);

  // The node: one part of the mesh and a material, under the world.
  cComPtr<IDispatch> material = object(scene_.get(), "CreateMaterial", {textArg("Red"), textArg("Standard")});
  cComPtr<IDispatch> node = object(scene_.get(), "CreateNodeGeometry", {textArg("Shown")});
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  ASSERT_TRUE(material && node && world);
  cComPtr<IRecordInfo> partInfo = recordInfoOf(node.get(), "SetParts", 0);
  ASSERT_TRUE(partInfo);
  VARIANT parts;
  VariantInit(&parts);
  parts.vt = VT_ARRAY | VT_RECORD;
  parts.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, 1, partInfo.get());
  ASSERT_EQ(fieldsPut(partInfo.get(), parts.parray->pvData,
                      {{u"mesh", objectArg(mesh.get())}, {u"material", objectArg(material.get())}}),
            S_OK);
  // The mesh written just before must still be in the field after this refusal: the engine's part
  // is compared with that mesh further down.
  EXPECT_EQ(fieldsPut(partInfo.get(), parts.parray->pvData, {{u"mesh", objectArg(material.get())}}),
            DISP_E_TYPEMISMATCH)
      << "a material is no mesh";
  ASSERT_EQ(lateCall(node.get(), "SetParts", DISPATCH_METHOD, {parts, longArg(1)}), S_OK);
  ASSERT_EQ(parentSet(node.get(), world.get()), S_OK);

  // Moved: a translation in the last row (the world transform follows on
  // the next update).
  cComPtr<IRecordInfo> matrix = recordInfoOf(node.get(), "Transform", 0, true);
  // Reading Transform takes no parameter, so the matrix's description is taken from the write
  // accessor, whose first parameter is the matrix.
  ASSERT_TRUE(matrix);
  // The diagonal of ones keeps scale and rotation neutral, and m30 to m32 hold the translation.
  // m32 is given as an integer to show that a field is converted to its own type.
  ASSERT_EQ(lateCall(node.get(), "Transform", DISPATCH_PROPERTYPUT,
                     {recordArg(matrix.get(), {{u"m00", variantR4(1)}, {u"m11", variantR4(1)}, {u"m22", variantR4(1)},
                                               {u"m33", variantR4(1)}, {u"m30", variantR4(5)}, {u"m31", variantR4(-2)},
                                               {u"m32", longArg(7)}})}),
            S_OK);
  cVariant moved, placedInWorld;
  ASSERT_EQ(lateCall(node.get(), "Transform", DISPATCH_PROPERTYGET, {}, moved.ptr()), S_OK);
  EXPECT_EQ(cVariant(fieldOf(moved.get(), u"m32")).get().fltVal, 7.0f);
  ASSERT_EQ(lateCall(node.get(), "WorldTransform", DISPATCH_PROPERTYGET, {}, placedInWorld.ptr()), S_OK);
  // Only the type is checked, as the world matrix does not yet have to contain the move.
  EXPECT_EQ(placedInWorld.get().vt, VT_RECORD);

  auto* engineNode = dynamic_cast<Scene::cNodeGeometry*>(cProxyRegistry::instance().engineFind(node.get()));
  auto* engineMesh = dynamic_cast<Scene::cMesh*>(cProxyRegistry::instance().engineFind(mesh.get()));
  ASSERT_TRUE(engineNode && engineMesh);
  ASSERT_EQ(engineNode->parts().size(), 1u);
  // The engine's node holds the very mesh the script built, reached by way of a record inside an
  // array inside a variant.
  EXPECT_EQ(engineNode->parts()[0].mesh.get(), engineMesh);
  EXPECT_EQ(static_cast<Scene::cSceneComponent*>(engineNode->parts()[0].material.get()),
            cProxyRegistry::instance().engineFind(material.get()));
  EXPECT_EQ(engineNode->parentPointer(), cApplication::instance().scene()->world().get());
  const Base::cMatrix4<float> placed = engineNode->transform();
  // Elements 12 to 15 are the last row, so m30, m31 and m32 arrive as 5, -2 and 7 with m33 behind
  // them.
  EXPECT_EQ(std::vector<float>(placed.m + 12, placed.m + 16), (std::vector<float>{5, -2, 7, 1}));
  EXPECT_EQ(engineMesh->streams()[1].component, Renderer::kVertexColour);
  EXPECT_EQ(engineMesh->faceCount(), 1u);
}

// Every list of records a member takes with its count: fewer records than
// the count, none at all among them, is a bad index and makes nothing; an
// empty list for a count of none is no list.
TEST_F(Automation, RecordListsShorterThanTheirCountAreBadIndexes) {
  cComPtr<IRecordInfo> streamInfo = recordInfoOf(scene_.get(), "CreateMesh", 1);
  cComPtr<IDispatch> node = object(scene_.get(), "CreateNodeGeometry", {textArg("Parted")});
  ASSERT_TRUE(streamInfo && node);
  cComPtr<IRecordInfo> partInfo = recordInfoOf(node.get(), "SetParts", 0);
  ASSERT_TRUE(partInfo);
  auto* engineNode = dynamic_cast<Scene::cNodeGeometry*>(cProxyRegistry::instance().engineFind(node.get()));
  ASSERT_TRUE(engineNode);

  const struct {
    const char* what;
    IDispatch* object;
    const char* member;
    // The arguments are built by a function so that each case gets fresh variants just before its
    // call, and none are made for a case that has not been reached.
    std::function<std::vector<VARIANT>()> args;
    HRESULT expected;
  } cases[] = {
      {"no streams for two", scene_.get(), "CreateMesh",
       [&] { return std::vector<VARIANT>{textArg("M"), recordsArg(streamInfo.get(), 0), longArg(2), longArg(3), longArg(1)}; },
       DISP_E_BADINDEX},
      {"one stream for two", scene_.get(), "CreateMesh",
       [&] { return std::vector<VARIANT>{textArg("M"), recordsArg(streamInfo.get(), 1), longArg(2), longArg(3), longArg(1)}; },
       DISP_E_BADINDEX},
      {"no parts for one", node.get(), "SetParts",
       [&] { return std::vector<VARIANT>{recordsArg(partInfo.get(), 0), longArg(1)}; }, DISP_E_BADINDEX},
      {"one part for two", node.get(), "SetParts",
       [&] { return std::vector<VARIANT>{recordsArg(partInfo.get(), 1), longArg(2)}; }, DISP_E_BADINDEX},
      {"no parts for none", node.get(), "SetParts",
       [&] { return std::vector<VARIANT>{recordsArg(partInfo.get(), 0), longArg(0)}; }, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cVariant result;
    // The count is the number of records the member will read. One record for a count of 2 would
    // send it past the end of the array, so the call is turned away while its arguments are being
    // converted.
    EXPECT_EQ(lateCall(c.object, c.member, DISPATCH_METHOD, c.args(), result.ptr()), c.expected);
    // SetParts returns no value either, so the result is empty for the accepted case as well as
    // for the refused ones.
    EXPECT_EQ(result.get().vt, VT_EMPTY) << "no mesh was made";
    // The node never had parts, and the one accepted call sets none, so this holds after every
    // case.
    EXPECT_TRUE(engineNode->parts().empty());
  }
  // No streams for none makes a mesh of no streams.
  cComPtr<IDispatch> bare = object(scene_.get(), "CreateMesh",
                                   {textArg("Bare"), recordsArg(streamInfo.get(), 0), longArg(0), longArg(3), longArg(1)});
  ASSERT_TRUE(bare);
  EXPECT_EQ(number(bare.get(), "NumStreams"), 0u);
}

// Each record accessor of a mesh, late bound: what one stores the other
// reads, byte for byte, for a record filled from a pattern.
TEST_F(AutomationMesh, EveryRecordAccessorRoundTripsLateBound) {
  cComPtr<IDispatch> late;
  ASSERT_EQ(queryInterface(mesh_.get(), late.out()), S_OK);
  // Stream numbers refer to the fixture's mesh, and size is that of both the record and the
  // stream's element. Vector4s again uses the stream of two floats, as both take eight bytes.
  const struct {
    const char* suffix;
    uint32_t stream;
    size_t size;
  } accessors[] = {{"Vector2f", 5, 8},  {"Vector3f", 0, 12}, {"Vector4f", 3, 16}, {"Vector2s", 2, 4},
                   {"Vector3s", 4, 6}, {"Vector4s", 5, 8},  {"Indices", 2, 4}};
  for (const auto& a : accessors) {
    SCOPED_TRACE(a.suffix);
    const std::string set = std::string("SetVertex") + a.suffix, get = std::string("GetVertex") + a.suffix;
    cComPtr<IRecordInfo> info = recordInfoOf(late.get(), set.c_str(), 2);
    ASSERT_TRUE(info);
    ULONG size = 0;
    info->GetSize(&size);
    ASSERT_EQ(size, a.size);
    VARIANT value = recordArg(info.get(), {});
    // The bytes run 0x11, 0x22, 0x33 and so on, so a swapped or missing field shows. In the record
    // of 16 bytes the last product is 0x110, which is cut to 0x10 and still differs from its
    // neighbours.
    for (size_t b = 0; b < size; ++b) static_cast<uint8_t*>(value.record.pvRecord)[b] = uint8_t(0x11 * (b + 1));
    // Copied before the record is handed over, so the comparison does not depend on what becomes
    // of the record during the call.
    const std::vector<uint8_t> pattern(static_cast<uint8_t*>(value.record.pvRecord),
                                       static_cast<uint8_t*>(value.record.pvRecord) + size);
    ASSERT_EQ(lateCall(late.get(), set.c_str(), DISPATCH_METHOD, {longArg(1), longArg(int32_t(a.stream)), value}),
              S_OK);
    cVariant back;
    ASSERT_EQ(lateCall(late.get(), get.c_str(), DISPATCH_METHOD, {longArg(1), longArg(int32_t(a.stream))}, back.ptr()),
              S_OK);
    ASSERT_EQ(back.get().vt, VT_RECORD);
    // Compared as bytes and not as numbers, since the pattern was chosen as bytes and the fields
    // differ in type from record to record.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(back.get().record.pvRecord),
                                   static_cast<uint8_t*>(back.get().record.pvRecord) + size),
              pattern);
    // A record of another type is refused before the mesh sees it.
    cComPtr<IRecordInfo> face = recordInfoOf(late.get(), "SetFace", 1);
    UINT argError = 99;
    // Invoke takes arguments last to first: the record is the third parameter and so stands at
    // index 0, followed by the stream and the vertex.
    std::vector<VARIANT> args = {recordArg(face.get(), {}), longArg(int32_t(a.stream)), longArg(1)};
    DISPPARAMS params{args.data(), nullptr, 3, 0};
    std::u16string name = utf16FromUtf8(set);
    LPOLESTR names[] = {name.data()};
    DISPID id;
    ASSERT_EQ(late->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    // Called directly because the position of the bad argument is wanted too. It starts at 99, so
    // the 0 that is expected, the record's place, must have been written by the call.
    EXPECT_EQ(late->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);
    // The test built these variants itself and passed them by pointer, so it has to release the
    // records they own.
    for (VARIANT& v : args) VariantClear(&v);
  }
}

// What a scripting host lists: each member with its parameter types, the
// records they refer to with their fields.
TEST_F(Automation, TypeInformationListsMembersAndRecordFields) {
  cComPtr<IqoScene> scene;
  ASSERT_EQ(queryInterface(scene_.get(), scene.out()), S_OK);
  cComPtr<Viewer::IqoNodeGeometry> geometry;
  cBstr name("Listed");
  ASSERT_EQ(scene->CreateNodeGeometry(name.get(), geometry.out()), S_OK);
  cComPtr<ITypeInfo> info;
  ASSERT_EQ(geometry->GetTypeInfo(0, 0, info.out()), S_OK);

  // Every function of the interface and its bases, as "name(types) result".
  std::function<std::string(ITypeInfo*, const TYPEDESC&)> typeText = [&](ITypeInfo* in, const TYPEDESC& t) {
    if (t.vt == VT_PTR) return typeText(in, *t.lptdesc) + "*";
    if (t.vt == VT_CARRAY)
      return typeText(in, t.lpadesc->tdescElem) + "[" + std::to_string(t.lpadesc->rgbounds[0].cElements) + "]";
    if (t.vt != VT_USERDEFINED) return std::to_string(t.vt);
    cComPtr<ITypeInfo> user;
    cBstr text;
    // A reference to another type has meaning only within the type information it was read from,
    // so that one is passed along with the type.
    if (failed(in->GetRefTypeInfo(t.hreftype, user.out()))) return std::string("?");
    user->GetDocumentation(MEMBERID_NIL, text.out(), nullptr, nullptr, nullptr);
    return text.utf8();
  };
  std::vector<std::string> listed;
  // Climbs from the geometry interface through its bases. next stays null when a level names no
  // base or the base cannot be fetched, and the loop ends there.
  for (cComPtr<ITypeInfo> level = info; level;) {
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(level->GetTypeAttr(&attributes), S_OK);
    for (WORD i = 0; i < attributes->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(level->GetFuncDesc(i, &f), S_OK);
      cBstr member;
      UINT count = 0;
      level->GetNames(f->memid, member.out(), 1, &count);
      // A property's write accessor is marked with "=", so that Parent appears once as
      // "Parent()IqoNode*" and once as "Parent=(IqoNode*)24".
      std::string line = member.utf8() + (f->invkind == INVOKE_PROPERTYPUT ? "=" : "") + "(";
      for (int k = 0; k < f->cParams; ++k) line += (k ? "," : "") + typeText(level.get(), f->lprgelemdescParam[k].tdesc);
      listed.push_back(line + ")" + typeText(level.get(), f->elemdescFunc.tdesc));
      level->ReleaseFuncDesc(f);
    }
    // Copied out because the attributes may not be read any more once they are released on the
    // next line.
    const WORD implemented = attributes->cImplTypes;
    level->ReleaseTypeAttr(attributes);
    HREFTYPE base;
    cComPtr<ITypeInfo> next;
    if (implemented && succeeded(level->GetRefTypeOfImplType(0, &base))) level->GetRefTypeInfo(base, next.out());
    level = next;
  }
  // The interface's own member comes first, then those of IqoNode, then those of IqoComponent, in
  // the order in which the loop visited them.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "SetParts(TqoPart*,19)24", "AnimationTime()19", "Layers()19", "Parent()IqoNode*",
                        "Parent=(IqoNode*)24", "NumChildren()19", "Child(19)IqoNode*", "Transform()TqoMatrix4f",
                        "Transform=(TqoMatrix4f)24", "WorldTransform()TqoMatrix4f", "WorldTransform=(TqoMatrix4f)24",
                        "Bounds()TqoBounds3f", "WorldBounds()TqoBounds3f", "Visibility()4", "Visibility=(4)24",
                        "Highlight()3", "Highlight=(3)24", "Name()8", "Name=(8)24", "Enabled()3", "Enabled=(3)24"}));

  // The records of the library with their fields in layout order, and its
  // enumerations with their constants: "size: variable variable ...".
  cComPtr<ITypeLib> library;
  ASSERT_EQ(info->GetContainingTypeLib(library.out(), nullptr), S_OK);
  const auto typesOf = [&](TYPEKIND wanted, const std::function<std::string(ITypeInfo*, const VARDESC&)>& text) {
    std::map<std::string, std::string> out;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
      TYPEKIND kind;
      cComPtr<ITypeInfo> type;
      TYPEATTR* attributes = nullptr;
      // The attributes are fetched last in this chain, so whichever condition skips the type,
      // there is nothing to give back.
      if (failed(library->GetTypeInfoType(i, &kind)) || kind != wanted || failed(library->GetTypeInfo(i, type.out())) ||
          failed(type->GetTypeAttr(&attributes)))
        continue;
      std::string line = std::to_string(attributes->cbSizeInstance) + ":";
      for (WORD k = 0; k < attributes->cVars; ++k) {
        VARDESC* v = nullptr;
        if (failed(type->GetVarDesc(k, &v))) continue;
        cBstr name;
        UINT count = 0;
        type->GetNames(v->memid, name.out(), 1, &count);
        line += " " + name.utf8() + text(type.get(), *v);
        type->ReleaseVarDesc(v);
      }
      type->ReleaseTypeAttr(attributes);
      cBstr typeName;
      type->GetDocumentation(MEMBERID_NIL, typeName.out(), nullptr, nullptr, nullptr);
      out[typeName.utf8()] = line;
    }
    return out;
  };
  std::map<std::string, std::string> records = typesOf(TKIND_RECORD, [&](ITypeInfo* record, const VARDESC& v) {
    // A field reads as name@offset=type, the offset being in bytes from the start of the record.
    return "@" + std::to_string(v.oInst) + "=" + typeText(record, v.elemdescVar.tdesc);
  });
  EXPECT_EQ(records.size(), 12u);
  // Three indices of four bytes fill 0 to 11, so the flags begin at 12 and the record ends at 16.
  EXPECT_EQ(records["TqoFace"], "16: indices@0=19[3] faceFlags@12=19");
  EXPECT_EQ(records["TqoPart"], "16: mesh@0=IqoMesh* material@8=IqoMaterial*");
  // type and dynamic take bytes 0 to 7, the pointer 8 to 15 and the count 16 to 19; the size is
  // rounded up to 24 so that the pointer stays aligned in an array. The figures hold for pointers
  // of eight bytes.
  EXPECT_EQ(records["TqoStream"], "24: type@0=EqoStream dynamic@4=3 bindings@8=8* numBindings@16=19");
  EXPECT_EQ(records["TqoIndices"], "4: i0@0=17 i1@1=17 i2@2=17 i3@3=17");
  EXPECT_EQ(records["TqoVector3s"], "6: x@0=2 y@2=2 z@4=2");
  EXPECT_EQ(records["TqoMatrix4f"].substr(0, 28), "64: m00@0=4 m01@4=4 m02@8=4 ");
  // The last of sixteen floats starts at 15 * 4 = 60.
  EXPECT_NE(records["TqoMatrix4f"].find(" m33@60=4"), std::string::npos);

  // The enumerations, and the members that take them.
  const std::map<std::string, std::string> enumerations = typesOf(TKIND_ENUM, [](ITypeInfo*, const VARDESC& v) {
    // Anything that is not a constant with a value prints as "=?", which makes the comparison
    // below fail visibly and avoids following a null pointer.
    return v.varkind == VAR_CONST && v.lpvarValue ? "=" + std::to_string(v.lpvarValue->lVal) : "=?";
  });
  EXPECT_EQ(enumerations, (std::map<std::string, std::string>{
                              {"EqoOptimizeQuality", "4: EqoOQHigh=0 EqoOQLow=1 EqoOQLowNoSort=2"},
                              {"EqoStream", "4: EqoStreamVoid=0 EqoStreamScalar=1 EqoStreamVector2f=2 "
                                            "EqoStreamVector3f=3 EqoStreamVector4f=4 EqoStreamShort=5 "
                                            "EqoStreamVector2s=6 EqoStreamVector3s=7 EqoStreamVector4s=8 "
                                            "EqoStreamColour=9 EqoStreamIndices=10"}}));
  cComPtr<ITypeInfo> meshInfo;
  // Made from the interface's table alone, so no mesh object is needed to read its signatures.
  ASSERT_EQ(typeInfoCreate(Viewer::kIqoMesh, &Viewer::kViewerLibrary, meshInfo.out()), S_OK);
  const auto signature = [&](ITypeInfo* of, UINT index) {
    FUNCDESC* f = nullptr;
    EXPECT_EQ(of->GetFuncDesc(index, &f), S_OK);
    if (!f) return std::string();
    BSTR names[8] = {};
    UINT count = 0;
    // GetNames gives the member's name first and its parameters after it, so parameter k is at k +
    // 1. Eight places are enough for the longest one asked for here, CreateMesh with its name and
    // five parameters.
    of->GetNames(f->memid, names, 8, &count);
    std::string line = count ? bstrToUtf8(names[0]) + "(" : "?(";
    for (int k = 0; k < f->cParams; ++k)
      line += (k ? ", " : "") + typeText(of, f->lprgelemdescParam[k].tdesc) + " " +
              (UINT(k + 1) < count ? bstrToUtf8(names[k + 1]) : "?");
    // Each name is a BSTR that now belongs to the caller, unlike the function description, which
    // goes back to its type information.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    of->ReleaseFuncDesc(f);
    return line + ")";
  };
  // The index counts accessors one by one: NumStreams is 0, NumVertices 1 and 2, NumFaces 3 and 4,
  // Bounds 5, and the twenty vertex accessors 6 to 25. SetFace and GetFace follow, which puts
  // Optimize at 28.
  EXPECT_EQ(signature(meshInfo.get(), 28), "Optimize(EqoOptimizeQuality quality)");
  EXPECT_EQ(signature(meshInfo.get(), 8), "SetVertexVector3f(19 vertex, 19 stream, TqoVector3f v)");
  cComPtr<ITypeInfo> sceneInfo;
  ASSERT_EQ(scene->GetTypeInfo(0, 0, sceneInfo.out()), S_OK);
  // Metre's two accessors take 0 and 1, World 2 and Timeline 3, so CreateMesh is function 4.
  EXPECT_EQ(signature(sceneInfo.get(), 4),
            "CreateMesh(8 Name, TqoStream* streams, 19 NumStreams, 19 NumVertices, 19 NumFaces)");
}

// DISPIDs are the type library's automatic ones: 0x6000 + depth, then the
// function index, a property's get and put sharing one.
TEST(AutomationTable, EveryRowHasItsAutomaticDispid) {
  // Numbers are written out and not computed, so a row inserted or moved in a table shows as a
  // changed DISPID. After Name's two accessors, which share 0x60020000, Enabled goes on at
  // 0x60020002: the shared number does not close the gap.
  const struct {
    const Platform::tInterface* info;
    std::vector<std::pair<const char*, DISPID>> rows;
  } tables[] = {
      {&Viewer::kIqoComponent, {{"Name", 0x60020000}, {"Name", 0x60020000}, {"Enabled", 0x60020002},
                                {"Enabled", 0x60020002}}},
      {&Viewer::kIqoScene, {{"Metre", 0x60030000}, {"Metre", 0x60030000}, {"World", 0x60030002},
                            {"Timeline", 0x60030003}, {"CreateMesh", 0x60030004}, {"CreateNodeGeometry", 0x60030005},
                            {"CreateNodeDummy", 0x60030006}, {"CreateMaterial", 0x60030007}}},
      {&Viewer::kIqoNodeGeometry, {{"SetParts", 0x60040000}}},
      {&Viewer::kIqoNodeDummy, {}},
      {&Viewer::kIqoTimeline, {}},
      {&Viewer::kIqoMaterial, {}},
      {&Viewer::kIqoNode, {{"AnimationTime", 0x60030000}, {"Layers", 0x60030001}, {"Parent", 0x60030002},
                           {"Parent", 0x60030002}, {"NumChildren", 0x60030004}, {"Child", 0x60030005},
                           {"Transform", 0x60030006}, {"Transform", 0x60030006}, {"WorldTransform", 0x60030008},
                           {"WorldTransform", 0x60030008}, {"Bounds", 0x6003000A}, {"WorldBounds", 0x6003000B},
                           {"Visibility", 0x6003000C}, {"Visibility", 0x6003000C}, {"Highlight", 0x6003000E},
                           {"Highlight", 0x6003000E}}},
  };
  std::vector<std::pair<const char*, DISPID>> mesh = {{"NumStreams", 0x60030000}, {"NumVertices", 0x60030001},
                                                       {"NumVertices", 0x60030001}, {"NumFaces", 0x60030003},
                                                       {"NumFaces", 0x60030003}, {"Bounds", 0x60030005}};
  const char* suffixes[] = {"Scalar", "Vector2f", "Vector3f", "Vector4f", "Short",
                            "Vector2s", "Vector3s", "Vector4s", "Colour", "Indices"};
  static std::vector<std::string> accessors;
  for (const char* verb : {"SetVertex", "GetVertex"})
    for (const char* suffix : suffixes) accessors.push_back(std::string(verb) + suffix);
  // The rows keep pointers into these strings, so they are taken only after the list is complete;
  // a later push_back could move the strings. The first setter gets 0x60030006, the first getter
  // 0x60030010 and the last getter 0x60030019.
  for (size_t i = 0; i < accessors.size(); ++i) mesh.emplace_back(accessors[i].c_str(), DISPID(0x60030006 + i));
  // The offset is the row's own index: with 26 rows present, SetFace gets 0x60030006 + 20 =
  // 0x6003001A. The size is read before the row is added.
  for (const char* tail : {"SetFace", "GetFace", "Optimize", "MakeTangentSpace"})
    mesh.emplace_back(tail, DISPID(0x60030006 + mesh.size() - 6));
  const auto check = [](const Platform::tInterface* info, const std::vector<std::pair<const char*, DISPID>>& rows) {
    SCOPED_TRACE(info->name);
    EXPECT_EQ(std::string(info->help), std::string(info->name) + " Interface");
    // The rows are indexed by position below, so the counts must agree first. A failure here
    // leaves only this lambda, and the other tables are still checked.
    ASSERT_EQ(info->members.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_STREQ(info->members[i].name, rows[i].first);
      EXPECT_EQ(info->members[i].dispid, rows[i].second) << rows[i].first;
    }
  };
  check(&Viewer::kIqoMesh, mesh);
  // Thirty rows in all, the last with index 29, which is 0x1D.
  EXPECT_EQ(Viewer::kIqoMesh.members.back().dispid, 0x6003001D);
  for (const auto& t : tables) {
    SCOPED_TRACE(t.info->name);
    EXPECT_EQ(std::string(t.info->help), std::string(t.info->name) + " Interface");
    ASSERT_EQ(t.info->members.size(), t.rows.size());
    for (size_t i = 0; i < t.rows.size(); ++i) {
      EXPECT_STREQ(t.info->members[i].name, t.rows[i].first);
      EXPECT_EQ(t.info->members[i].dispid, t.rows[i].second) << t.rows[i].first;
    }
  }
}

// Every row of every automation interface of the library follows the rule:
// 0x60000000 + (depth << 16) + the row's function index, depth counting
// IDispatch as 1, a property's accessors sharing the first one's DISPID.
TEST(AutomationTable, TheLibraryHoldsEveryClassNotCreatableAndEveryRowFollowsTheRule) {
  const Platform::tTypeLibrary& library = Viewer::kViewerLibrary;
  EXPECT_EQ(library.interfaces.size(), 45u);
  EXPECT_EQ(library.classes.size(), 44u);
  for (const Platform::tCoClass* c : library.classes) {
    SCOPED_TRACE(c->name);
    // The control is the one class a client can create by itself; objects of the others have to
    // come from members such as CreateMesh or World.
    EXPECT_EQ(c->creatable, c == &Viewer::kTarnwickCtlClass);
    ASSERT_TRUE(c->defaultInterface);
    // Looking the interface up by its id must give the same table by address, which shows both
    // that the library lists it and that no second table uses that id before it.
    EXPECT_EQ(Platform::typeLibraryInterface(library, c->defaultInterface->iid), c->defaultInterface);
  }
  for (const Platform::tInterface* info : library.interfaces) {
    SCOPED_TRACE(info->name);
    EXPECT_EQ(std::string(info->help), std::string(info->name) + " Interface");
    if (info->name[0] != 'I' || info->name[1] != 'q') continue;  // the control's own use fixed DISPIDs
    // An interface without a base in the tables stands directly on IDispatch and has depth 2. Each
    // base adds one, so IqoNodeGeometry, over IqoNode and IqoComponent, has 4.
    int depth = 2;
    for (const Platform::tInterface* base = info->base; base; base = base->base) ++depth;
    for (size_t i = 0; i < info->members.size(); ++i) {
      const Platform::tMember& row = info->members[i];
      size_t first = i;
      // Only properties share a number. For the write accessor of Enabled, row 3 of IqoComponent,
      // the search stops at row 2, so both get 0x60020002. A method keeps its own index whatever
      // its name.
      if (row.kind != Platform::eMemberKind::method)
        for (size_t k = 0; k < i; ++k)
          if (info->members[k].kind != Platform::eMemberKind::method &&
              std::string(info->members[k].name) == row.name) {
            first = k;
            break;
          }
      // For depth 3 and row 5 this gives 0x60000000 + 0x30000 + 5 = 0x60030005, the number of
      // Child in IqoNode.
      EXPECT_EQ(row.dispid, DISPID(0x60000000 + (depth << 16) + int(first))) << row.name;
    }
  }
  // A declared interface sits on its base: IqoNodePick on IqoNodeCollision
  // on IqoNode.
  const Platform::tInterface* pick =
      Platform::typeLibraryInterface(library, Platform::guid("FD28CC6F-F1A1-4752-B0CC-9F1EE2EA6850"));
  // Checked link by link from the left, so a missing interface or base ends the test here before
  // the lines below follow the pointers.
  ASSERT_TRUE(pick && pick->base && pick->base->base);
  EXPECT_STREQ(pick->base->name, "IqoNodeCollision");
  EXPECT_EQ(pick->base->base, &Viewer::kIqoNode);
}

}  // namespace
}  // namespace Tarnwick::Test
