#include "viewer/automation.h"

#include <cstring>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "viewer/control_interfaces.h"

namespace Tarnwick::Viewer {

using Scene::cNode;
using Scene::cSceneComponent;
using Util::cRefPtr;

// --- the registry -------------------------------------------------------------------

cProxyRegistry& cProxyRegistry::instance() {
  static cProxyRegistry registry;
  return registry;
}

IDispatch* cProxyRegistry::proxyFind(const cSceneComponent* engine) const {
  const auto found = proxies_.find(engine);
  return found == proxies_.end() ? nullptr : found->second;
}

cSceneComponent* cProxyRegistry::engineFind(IUnknown* proxy) const {
  if (!proxy) return nullptr;
  IDispatch* identity = nullptr;
  if (failed(proxy->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&identity)))) return nullptr;
  const auto found = engines_.find(identity);
  identity->Release();
  return found == engines_.end() ? nullptr : found->second;
}

void cProxyRegistry::add(cSceneComponent* engine, IDispatch* proxy) {
  proxies_[engine] = proxy;
  engines_[proxy] = engine;
}

void cProxyRegistry::remove(cSceneComponent* engine, IDispatch* proxy) {
  if (const auto p = proxies_.find(engine); p != proxies_.end() && p->second == proxy) proxies_.erase(p);
  if (const auto e = engines_.find(proxy); e != engines_.end() && e->second == engine) engines_.erase(e);
}

namespace {

TqoMatrix4f toRecord(const Base::cMatrix4<float>& m) {
  TqoMatrix4f out;
  static_assert(sizeof m.m == sizeof out.m);
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

Base::cMatrix4<float> fromRecord(const TqoMatrix4f& r) {
  Base::cMatrix4<float> m;
  std::memcpy(m.m, r.m, sizeof r.m);
  return m;
}

TqoBounds3f toRecord(const Base::cBounds3<float>& b) {
  return {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
}

template <class T>
HRESULT out(T* slot, T value) {
  if (!slot) return E_POINTER;
  *slot = value;
  return S_OK;
}

// --- the classes ----------------------------------------------------------------------

// An automation object of interface I over an engine object of type T.
template <class T, class I, const tInterface& Info, const tCoClass& Class>
class cProxy : public cObject<cDispatch<I, Info, &kViewerLibrary>, cSupportErrorInfo<I::iid>,
                              cProvideClassInfo<Class, &kViewerLibrary>> {
 public:
  using tEngine = T;

  // Binds the object to its engine object, once.
  void engineSet(const cRefPtr<T>& engine) {
    engine_ = engine;
    cProxyRegistry::instance().add(engine_.get(), dispatch());
  }
  IDispatch* dispatch() { return static_cast<IDispatch*>(static_cast<I*>(this)); }

  HRESULT get_Name(BSTR* value) override {
    if (!value) return E_POINTER;
    *value = bstrFromUtf8(engine_->nameString());
    return S_OK;
  }
  HRESULT put_Name(BSTR value) override {
    engine_->nameSet(bstrToUtf8(value));
    return S_OK;
  }
  HRESULT get_Enabled(int32_t* value) override { return out<int32_t>(value, engine_->enabled() ? 1 : 0); }
  HRESULT put_Enabled(int32_t value) override {
    engine_->enabledSet(value != 0);
    return S_OK;
  }

 protected:
  ~cProxy() override {
    if (engine_) cProxyRegistry::instance().remove(engine_.get(), dispatch());
  }

  cRefPtr<T> engine_;
};

// The automation object of an engine object, made and bound when none
// lives; one reference for the caller as interface I.
template <class C, class I>
HRESULT proxyGet(const cRefPtr<typename C::tEngine>& engine, I** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!engine) return E_FAIL;
  if (IDispatch* found = cProxyRegistry::instance().proxyFind(engine.get()))
    return succeeded(found->QueryInterface(I::iid, reinterpret_cast<void**>(result))) ? S_OK : E_FAIL;
  C* made = new C();
  const HRESULT hr = made->QueryInterface(I::iid, reinterpret_cast<void**>(result));
  if (succeeded(hr)) made->engineSet(engine);
  made->Release();
  return succeeded(hr) ? S_OK : E_FAIL;
}

template <class I, const tInterface& Info, const tCoClass& Class>
class cNodeProxy : public cProxy<cNode, I, Info, Class> {
 protected:
  using cProxy<cNode, I, Info, Class>::engine_;

 public:
  HRESULT get_AnimationTime(uint32_t* value) override { return out<uint32_t>(value, engine_->animationTime()); }
  HRESULT get_Layers(uint32_t* value) override { return out<uint32_t>(value, engine_->layerMask()); }
  // Null, with S_OK, at a root.
  HRESULT get_Parent(IqoNode** value) override;
  // The new parent must be a node's automation object, and not the node
  // itself nor one below it: a cycle would never end the world's update.
  HRESULT put_Parent(IqoNode* value) override;
  HRESULT get_NumChildren(uint32_t* value) override {
    return out<uint32_t>(value, uint32_t(engine_->children().size()));
  }
  HRESULT Child(uint32_t n, IqoNode** value) override;
  HRESULT get_Transform(TqoMatrix4f* value) override { return out(value, toRecord(engine_->transform())); }
  HRESULT put_Transform(TqoMatrix4f value) override {
    engine_->transformSet(fromRecord(value));
    return S_OK;
  }
  HRESULT get_WorldTransform(TqoMatrix4f* value) override {
    return out(value, toRecord(engine_->worldTransform()));
  }
  HRESULT put_WorldTransform(TqoMatrix4f value) override {
    engine_->worldTransformSet(fromRecord(value));
    return S_OK;
  }
  HRESULT get_Bounds(TqoBounds3f* value) override { return out(value, toRecord(engine_->bounds())); }
  HRESULT get_WorldBounds(TqoBounds3f* value) override { return out(value, toRecord(engine_->worldBounds())); }
  HRESULT get_Visibility(float* value) override { return out(value, engine_->visibility()); }
  HRESULT put_Visibility(float value) override {
    engine_->visibilitySet(value);
    return S_OK;
  }
  HRESULT get_Highlight(int32_t* value) override { return out<int32_t>(value, engine_->highlight() ? 1 : 0); }
  HRESULT put_Highlight(int32_t value) override {
    engine_->highlightSet(value != 0);
    return S_OK;
  }
};

class CqoNode final : public cNodeProxy<IqoNode, kIqoNode, kCqoNodeClass> {};

// Nodes always come back as CqoNode, through the IqoNode of whatever
// object already stands for the node.
HRESULT nodeGet(const cRefPtr<cNode>& node, IqoNode** value) {
  if (!value) return E_POINTER;
  if (failed(proxyGet<CqoNode>(node, value))) *value = nullptr;
  return S_OK;
}

template <class I, const tInterface& Info, const tCoClass& Class>
HRESULT cNodeProxy<I, Info, Class>::get_Parent(IqoNode** value) {
  return nodeGet(engine_->parent(), value);
}

template <class I, const tInterface& Info, const tCoClass& Class>
HRESULT cNodeProxy<I, Info, Class>::put_Parent(IqoNode* value) {
  auto* parent = dynamic_cast<cNode*>(cProxyRegistry::instance().engineFind(value));
  if (!parent) return E_FAIL;
  for (const cNode* above = parent; above; above = above->parentPointer())
    if (above == engine_.get()) return E_FAIL;
  engine_->parentSet(cRefPtr<cNode>(parent));
  return S_OK;
}

template <class I, const tInterface& Info, const tCoClass& Class>
HRESULT cNodeProxy<I, Info, Class>::Child(uint32_t n, IqoNode** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::vector<cRefPtr<cNode>> children = engine_->children();
  if (n >= children.size()) return E_INVALIDARG;
  return nodeGet(children[n], value);
}

class CqoScene final : public cProxy<Scene::cScene, IqoScene, kIqoScene, kCqoSceneClass> {
 public:
  HRESULT get_Metre(float* value) override { return out(value, engine_->metre()); }
  HRESULT put_Metre(float value) override {
    engine_->metreSet(value);
    return S_OK;
  }
  HRESULT get_World(IqoNode** value) override { return proxyGet<CqoNode>(engine_->world(), value); }
};

}  // namespace

HRESULT sceneProxyGet(Scene::cScene* scene, IqoScene** result) {
  return proxyGet<CqoScene>(cRefPtr<Scene::cScene>(scene), result);
}

}  // namespace Tarnwick::Viewer
