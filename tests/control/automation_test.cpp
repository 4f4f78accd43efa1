// The automation objects the control's Scene property opens: the scene and
// its world tree, late bound by name and through their interfaces, their
// identity in the proxy registry, and the type library's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/container/container.h"
#include "platform/com/server.h"
#include "platform/system/registry.h"
#include "platform/window/window_headless.h"
#include "scene/application/application.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/control/late_bound.h"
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

class Automation : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw_automation_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    temp_ = pattern;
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
    scene_ = cComPtr<IDispatch>(scene.get().pdispVal);
  }
  void TearDown() override {
    scene_.reset();
    container_.release(0);
    windowsPump(0);
    registryRootSet(eRegistryHive::user, nullptr);
    registryRootSet(eRegistryHive::machine, nullptr);
    EXPECT_EQ(std::system(("rm -rf '" + temp_ + "'").c_str()), 0);
  }

  // An object-valued property, late bound; null when the call fails or
  // yields nothing.
  cComPtr<IDispatch> object(IDispatch* from, const char* name, std::vector<VARIANT> args = {}) {
    cVariant result;
    const WORD flags = args.empty() ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    if (failed(lateCall(from, name, flags, std::move(args), result.ptr())) || result.get().vt != VT_DISPATCH)
      return nullptr;
    return cComPtr<IDispatch>(result.get().pdispVal);
  }
  uint32_t number(IDispatch* from, const char* name) {
    cVariant result;
    EXPECT_EQ(lateCall(from, name, DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK) << name;
    return result.get().ulVal;
  }
  HRESULT parentSet(IDispatch* node, IDispatch* parent) {
    return lateCall(node, "Parent", DISPATCH_PROPERTYPUT, {objectArg(parent)});
  }

  std::string temp_;
  cWindowHeadless host_{320, 240};
  Host::cContainer container_{&host_};
  cComPtr<IDispatch> scene_;
};

TEST_F(Automation, TheWorldIsOneObjectWhileItLivesAndANewOneAfter) {
  Scene::cScene* engine = cApplication::instance().scene().get();
  ASSERT_TRUE(engine);
  const long locks = moduleLockCount();
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  ASSERT_TRUE(world);
  EXPECT_EQ(moduleLockCount(), locks + 1) << "a live automation object holds the module";
  EXPECT_EQ(object(scene_.get(), "world").get(), world.get());
  EXPECT_EQ(cProxyRegistry::instance().engineFind(world.get()), engine->world().get());

  // A root: no parent, the identity transform (read through the vtable, as
  // records do not travel late bound).
  cVariant parent;
  ASSERT_EQ(lateCall(world.get(), "Parent", DISPATCH_PROPERTYGET, {}, parent.ptr()), S_OK);
  EXPECT_EQ(parent.get().vt, VT_DISPATCH);
  EXPECT_EQ(parent.get().pdispVal, nullptr);
  cComPtr<IqoNode> node;
  ASSERT_EQ(queryInterface(world.get(), node.out()), S_OK);
  Viewer::TqoMatrix4f transform{};
  ASSERT_EQ(node->get_Transform(&transform), S_OK);
  const Base::cMatrix4<float> identity;
  EXPECT_EQ(std::memcmp(transform.m, identity.m, sizeof transform.m), 0);
  cVariant late;
  EXPECT_EQ(lateCall(world.get(), "Transform", DISPATCH_PROPERTYGET, {}, late.ptr()), DISP_E_BADVARTYPE);

  // The last release takes it out of the registry; the next request makes
  // a new object bound to the same node.
  node.reset();
  world.reset();
  EXPECT_EQ(cProxyRegistry::instance().proxyFind(engine->world().get()), nullptr);
  EXPECT_EQ(moduleLockCount(), locks);
  cComPtr<IDispatch> again = object(scene_.get(), "World");
  ASSERT_TRUE(again);
  EXPECT_EQ(cProxyRegistry::instance().proxyFind(engine->world().get()), again.get());
  EXPECT_EQ(cProxyRegistry::instance().engineFind(again.get()), engine->world().get());
}

TEST_F(Automation, ParentsMoveNodesButRefuseCyclesAndWhatIsNoNode) {
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  ASSERT_TRUE(world);
  const uint32_t count = number(world.get(), "NumChildren");
  ASSERT_GE(count, 2u) << "the default scene's world has several roots";
  cComPtr<IDispatch> a = object(world.get(), "Child", {longArg(0)});
  cComPtr<IDispatch> b = object(world.get(), "Child", {longArg(1)});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(object(a.get(), "Parent").get(), world.get());
  const uint32_t below = number(b.get(), "NumChildren");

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
  for (const auto& r : refused) EXPECT_EQ(parentSet(r.node, r.parent), r.result);
  cComPtr<IqoNode> direct;
  ASSERT_EQ(queryInterface(a.get(), direct.out()), S_OK);
  EXPECT_EQ(direct->put_Parent(nullptr), E_FAIL);
  EXPECT_EQ(object(a.get(), "Parent").get(), b.get());
  EXPECT_EQ(object(b.get(), "Parent").get(), world.get());

  ASSERT_EQ(parentSet(a.get(), world.get()), S_OK);
  EXPECT_EQ(number(world.get(), "NumChildren"), count);

  // Child refuses an index past the last.
  cVariant none;
  EXPECT_EQ(lateCall(world.get(), "Child", DISPATCH_METHOD, {longArg(int32_t(count))}, none.ptr()), E_INVALIDARG);
  EXPECT_EQ(lateCall(world.get(), "Child", DISPATCH_METHOD, {longArg(-1)}, none.ptr()), DISP_E_OVERFLOW);
}

TEST_F(Automation, ComponentsKeepNamesWhoseTextSurvivesTheRoundTrip) {
  cComPtr<IDispatch> world = object(scene_.get(), "World");
  for (IDispatch* target : {scene_.get(), world.get()}) {
    for (const char* name : {"Plain", "Zürich ☃ 𝄞", ""}) {
      EXPECT_EQ(lateCall(target, "Name", DISPATCH_PROPERTYPUT, {textArg(name)}), S_OK);
      cVariant back;
      ASSERT_EQ(lateCall(target, "name", DISPATCH_PROPERTYGET, {}, back.ptr()), S_OK);
      EXPECT_EQ(bstrToUtf8(back.get().bstrVal), name);
    }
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
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(c.own), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IqoComponent::iid), S_FALSE);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
    cComPtr<IProvideClassInfo> classInfo;
    ASSERT_EQ(queryInterface(c.object, classInfo.out()), S_OK);
    cComPtr<ITypeInfo> info;
    ASSERT_EQ(classInfo->GetClassInfo(info.out()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, c.clsid);
    info->ReleaseTypeAttr(attributes);
    // One identity across the interfaces.
    cComPtr<IqoComponent> component;
    ASSERT_EQ(queryInterface(c.object, component.out()), S_OK);
    EXPECT_EQ(static_cast<IDispatch*>(component.get()), c.object);
  }
}

// DISPIDs are the type library's automatic ones: 0x6000 + depth, then the
// function index, a property's get and put sharing one.
TEST(AutomationTable, EveryRowHasItsAutomaticDispid) {
  const struct {
    const Platform::tInterface* info;
    std::vector<std::pair<const char*, DISPID>> rows;
  } tables[] = {
      {&Viewer::kIqoComponent, {{"Name", 0x60020000}, {"Name", 0x60020000}, {"Enabled", 0x60020002},
                                {"Enabled", 0x60020002}}},
      {&Viewer::kIqoScene, {{"Metre", 0x60030000}, {"Metre", 0x60030000}, {"World", 0x60030002}}},
      {&Viewer::kIqoNode, {{"AnimationTime", 0x60030000}, {"Layers", 0x60030001}, {"Parent", 0x60030002},
                           {"Parent", 0x60030002}, {"NumChildren", 0x60030004}, {"Child", 0x60030005},
                           {"Transform", 0x60030006}, {"Transform", 0x60030006}, {"WorldTransform", 0x60030008},
                           {"WorldTransform", 0x60030008}, {"Bounds", 0x6003000A}, {"WorldBounds", 0x6003000B},
                           {"Visibility", 0x6003000C}, {"Visibility", 0x6003000C}, {"Highlight", 0x6003000E},
                           {"Highlight", 0x6003000E}}},
  };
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

}  // namespace
}  // namespace Tarnwick::Test
