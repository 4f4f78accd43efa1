/*
 * Wraps the engine's scene objects in COM automation objects and keeps track of which wrapper
 * belongs to which engine object. A request for a wrapper ends in proxyGet, which hands out the
 * registered one or makes and binds a new one. Calls from a client go through the wrapper to
 * engine_, with plain values converted between the client's records and the engine's types.
 * Wrappers that a client passes back in, as a parent or as geometry parts, are turned into engine
 * objects again by the registry. The registry holds bare pointers, so binding adds a pair and the
 * wrapper's destructor must remove it.
 */
#include "viewer/automation.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "scene/animation/timeline.h"
#include "scene/core/node.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "viewer/control_interfaces.h"

namespace Tarnwick::Viewer {

using Scene::cNode;
using Scene::cSceneComponent;
using Util::cRefPtr;

// --- the registry -------------------------------------------------------------------

cProxyRegistry& cProxyRegistry::instance() {
  // Built on the first call and shared by all wrapper classes, which is what lets an object made
  // by one class be found by another.
  static cProxyRegistry registry;
  return registry;
}

// The pointer is lent: no reference is added, so the caller must query it at once, as proxyGet
// does, and not store it.
IDispatch* cProxyRegistry::proxyFind(const cSceneComponent* engine) const {
  const auto found = proxies_.find(engine);
  return found == proxies_.end() ? nullptr : found->second;
}

// A client may pass any interface of an object, and different interfaces can have different
// addresses. Asking for IDispatch first gives the one address under which add stored the object.
cSceneComponent* cProxyRegistry::engineFind(IUnknown* proxy) const {
  if (!proxy) return nullptr;
  IDispatch* identity = nullptr;
  if (failed(proxy->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&identity)))) return nullptr;
  const auto found = engines_.find(identity);
  // The reference can go before the map is used, because identity serves only as a key from here
  // on and is not called again.
  identity->Release();
  return found == engines_.end() ? nullptr : found->second;
}

// Both directions are written together, and an earlier entry under the same key is overwritten.
void cProxyRegistry::add(cSceneComponent* engine, IDispatch* proxy) {
  proxies_[engine] = proxy;
  engines_[proxy] = engine;
}

// Each map is checked for the exact pair before erasing, so a wrapper that dies late cannot remove
// an entry that has since been given to another one.
void cProxyRegistry::remove(cSceneComponent* engine, IDispatch* proxy) {
  if (const auto p = proxies_.find(engine); p != proxies_.end() && p->second == proxy) proxies_.erase(p);
  if (const auto e = engines_.find(proxy); e != engines_.end() && e->second == engine) engines_.erase(e);
}

namespace {

// Copies the sixteen floats as they lie, with no transposing. The size check stops the build if
// the engine's matrix ever changes its element type or count.
TqoMatrix4f toRecord(const Base::cMatrix4<float>& m) {
  TqoMatrix4f out;
  static_assert(sizeof m.m == sizeof out.m);
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// The reverse copy, relying on the size check in toRecord above.
Base::cMatrix4<float> fromRecord(const TqoMatrix4f& r) {
  Base::cMatrix4<float> m;
  std::memcpy(m.m, r.m, sizeof r.m);
  return m;
}

// The braces fill the record by position, so this order has to match the fields of TqoBounds3f:
// the three minima, then the three maxima.
TqoBounds3f toRecord(const Base::cBounds3<float>& b) {
  return {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
}

// The value type of a stream's elements for each EqoStream; 0 where none
// can be. Indices are four bytes, as Vector4uc.
constexpr int32_t kStreamTypes[] = {
    0,                        // EqoStreamVoid
    Util::kValueFloat,        // EqoStreamScalar
    Util::kValueVector2f,     // EqoStreamVector2f
    Util::kValueVector3f,     // EqoStreamVector3f
    Util::kValueVector4f,     // EqoStreamVector4f
    Util::kValueShort,        // EqoStreamShort
    Util::kValueVector2s,     // EqoStreamVector2s
    Util::kValueVector3s,     // EqoStreamVector3s
    Util::kValueVector4s,     // EqoStreamVector4s
    Util::kValueColour,       // EqoStreamColour
    Util::kValueVector4uc,    // EqoStreamIndices
};

// A mesh's stream from a client's description: an element type, the
// dynamic flag, and one binding, the name of the component the stream
// feeds ("Position0", "Texture1", in any letter case). False for anything
// else: no type, or a type out of range; no binding, more than one, or a
// name that is no component.
bool streamRead(const TqoStream& entry, Renderer::tVertexStream& stream) {
  // The first test also turns away negative values, so the cast to size_t cannot wrap. The table
  // has 11 entries: type 3 picks the Vector3f entry, while type 11 is refused.
  if (entry.type <= EqoStreamVoid || size_t(entry.type) >= std::size(kStreamTypes)) return false;
  if (entry.numBindings != 1 || !entry.bindings) return false;
  // The temporary string lives until the end of this statement, long enough for the lookup to read
  // its characters.
  const int component = Renderer::vertexComponentFromName(bstrToUtf8(entry.bindings[0]).c_str());
  if (component == 0) return false;
  // The result is written only after every check has passed, so a refused entry leaves the stream
  // as the caller had it.
  stream.type = kStreamTypes[entry.type];
  stream.dynamic = entry.dynamic != 0;
  stream.component = component;
  return true;
}

// The value is worked out before the null test, so a getter asks the engine even when the slot is
// null. Callers spell out T where the engine's type may differ from the slot's, since deduction
// needs both arguments to agree.
template <class T>
HRESULT out(T* slot, T value) {
  if (!slot) return E_POINTER;
  *slot = value;
  return S_OK;
}

// --- the classes ----------------------------------------------------------------------

// IDispatch of the classes that offer no late binding: their type
// information is there, but no name is known and no call goes through.
template <class I, const tInterface& Info>
struct cDispatchNone : I {
  using tImplemented = I;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  // One type description exists, at index 0. The output is cleared before the index is tested, so
  // a bad index leaves null behind and not an old pointer.
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return typeInfoCreate(Info, &kViewerLibrary, info);
  }
  // Answers the same for every name, in step with the count of callable members in Invoke: none.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  // The checks run in a fixed order, so a call with one argument gets DISP_E_BADPARAMCOUNT, and
  // only a call without arguments gets as far as DISP_E_MEMBERNOTFOUND.
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!params) return DISP_E_BADVARTYPE;
    if (params->cArgs > 0) return DISP_E_BADPARAMCOUNT;
    if (result) VariantClear(result);
    return DISP_E_MEMBERNOTFOUND;
  }
};

// Fixes the library so that a class names just its interface and that interface's row. The two
// must belong together, as in IqoNode with kIqoNode.
template <class I, const tInterface& Info>
using cDispatchLate = cDispatch<I, Info, &kViewerLibrary>;

// An automation object of interface I over an engine object of type T,
// with IDispatch from D.
template <class T, class I, class D, const tCoClass& Class>
class cProxy : public cObject<D, cSupportErrorInfo<I::iid>, cProvideClassInfo<Class, &kViewerLibrary>> {
 public:
  using tEngine = T;

  // Binds the object to its engine object, once.
  void engineSet(const cRefPtr<T>& engine) {
    // Set before the registration, which reads the engine pointer back from engine_.
    engine_ = engine;
    cProxyRegistry::instance().add(engine_.get(), dispatch());
  }
  IDispatch* dispatch() { return static_cast<IDispatch*>(static_cast<I*>(this)); }

  HRESULT get_Name(BSTR* value) override {
    // Tested before the string is made, because a string allocated for a null slot would have no
    // owner to free it.
    if (!value) return E_POINTER;
    *value = bstrFromUtf8(engine_->nameString());
    return S_OK;
  }
  HRESULT put_Name(BSTR value) override {
    engine_->nameSet(bstrToUtf8(value));
    return S_OK;
  }
  // Reads as 1 or 0, while put_Enabled takes any nonzero value as true, so a client's -1 works as
  // well.
  HRESULT get_Enabled(int32_t* value) override { return out<int32_t>(value, engine_->enabled() ? 1 : 0); }
  HRESULT put_Enabled(int32_t value) override {
    engine_->enabledSet(value != 0);
    return S_OK;
  }

 protected:
  // The body runs before engine_ is released, so the engine object is still alive while its pair
  // is removed. The test covers a wrapper that proxyGet dropped before binding it.
  ~cProxy() override {
    if (engine_) cProxyRegistry::instance().remove(engine_.get(), dispatch());
  }

  // Null until engineSet. The methods use it without a test, so a wrapper must be bound before a
  // client gets it.
  cRefPtr<T> engine_;
};

// The automation object of an engine object, made and bound when none
// lives; one reference for the caller as interface I.
template <class C, class I>
HRESULT proxyGet(const cRefPtr<typename C::tEngine>& engine, I** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  // No engine object means no wrapper. Callers that regard a missing object as normal, such as
  // nodeGet, have to turn this result into their own.
  if (!engine) return E_FAIL;
  // The live wrapper may be of another class than C, and only its interfaces decide. A node
  // wrapped as CqoNodeGeometry also answers for IqoNode, so the client gets the same object back.
  // The query adds the caller's reference.
  if (IDispatch* found = cProxyRegistry::instance().proxyFind(engine.get()))
    return succeeded(found->QueryInterface(I::iid, reinterpret_cast<void**>(result))) ? S_OK : E_FAIL;
  C* made = new C();
  const HRESULT hr = made->QueryInterface(I::iid, reinterpret_cast<void**>(result));
  // Binding happens only after the query succeeds, so an object that is about to be dropped never
  // enters the registry.
  if (succeeded(hr)) made->engineSet(engine);
  // Gives up the reference held since creation. After a good query the caller's reference remains;
  // after a failed one the object goes away here.
  made->Release();
  return succeeded(hr) ? S_OK : E_FAIL;
}

template <class T, class I, class D, const tCoClass& Class>
class cNodeProxy : public cProxy<T, I, D, Class> {
 protected:
  using cProxy<T, I, D, Class>::engine_;

 public:
  HRESULT get_AnimationTime(uint32_t* value) override { return out<uint32_t>(value, engine_->animationTime()); }
  HRESULT get_Layers(uint32_t* value) override { return out<uint32_t>(value, engine_->layerMask()); }
  // Null, with S_OK, at a root.
  HRESULT get_Parent(IqoNode** value) override;
  // The new parent must be a node's automation object, and not the node
  // itself nor one below it: a cycle would never end the world's update.
  HRESULT put_Parent(IqoNode* value) override;
  // The count is the upper limit for Child, whose index runs from 0 to one below it.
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

// The general wrapper for a node of any engine type. It is the class chosen when a node is reached
// by walking the tree and no wrapper for it lives.
class CqoNode final : public cNodeProxy<cNode, IqoNode, cDispatchLate<IqoNode, kIqoNode>, kCqoNodeClass> {};

// Nodes always come back as CqoNode, through the IqoNode of whatever
// object already stands for the node.
HRESULT nodeGet(const cRefPtr<cNode>& node, IqoNode** value) {
  if (!value) return E_POINTER;
  // Every failure, a null node included, becomes a null result with S_OK, so reaching the top of
  // the tree is no error to the client.
  if (failed(proxyGet<CqoNode>(node, value))) *value = nullptr;
  return S_OK;
}

// Defined down here, outside the class, because nodeGet needs the finished CqoNode, which itself
// derives from this template.
template <class T, class I, class D, const tCoClass& Class>
HRESULT cNodeProxy<T, I, D, Class>::get_Parent(IqoNode** value) {
  return nodeGet(engine_->parent(), value);
}

template <class T, class I, class D, const tCoClass& Class>
HRESULT cNodeProxy<T, I, D, Class>::put_Parent(IqoNode* value) {
  // A null value, a foreign object or a wrapper of something other than a node all give a null
  // pointer here, so a node cannot be detached by passing null.
  auto* parent = dynamic_cast<cNode*>(cProxyRegistry::instance().engineFind(value));
  if (!parent) return E_FAIL;
  // The walk starts at the new parent itself, which also catches a node given as its own parent.
  // With A above B above C, putting A under C visits C, B and A and is refused; moving C directly
  // under A visits only A and what is above it.
  for (const cNode* above = parent; above; above = above->parentPointer())
    if (above == engine_.get()) return E_FAIL;
  engine_->parentSet(cRefPtr<cNode>(parent));
  return S_OK;
}

template <class T, class I, class D, const tCoClass& Class>
HRESULT cNodeProxy<T, I, D, Class>::Child(uint32_t n, IqoNode** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // The local copy holds a reference to each child, so the chosen node stays alive while its
  // wrapper is looked up or made.
  const std::vector<cRefPtr<cNode>> children = engine_->children();
  // With three children, 0 to 2 are valid; 3 gives E_INVALIDARG and leaves the result null.
  if (n >= children.size()) return E_INVALIDARG;
  return nodeGet(children[n], value);
}

// Sets every node below too, as a dummy's own switch does.
class CqoNodeDummy final
    : public cNodeProxy<Scene::cNodeDummy, IqoNodeDummy, cDispatchNone<IqoNodeDummy, kIqoNodeDummy>,
                        kCqoNodeDummyClass> {
 public:
  HRESULT put_Enabled(int32_t value) override {
    engine_->enabledSet(value != 0);
    return S_OK;
  }
};

// Offers only the name and enabled members. Without late binding, a client has to call it through
// the interface and not by member name.
class CqoTimeline final
    : public cProxy<Scene::cTimeline, IqoTimeline, cDispatchNone<IqoTimeline, kIqoTimeline>, kCqoTimelineClass> {};

// Mostly a handle for the client: CreateMaterial returns it, and SetParts turns it back into the
// engine's material.
class CqoMaterial final
    : public cProxy<Scene::cMaterial, IqoMaterial, cDispatchNone<IqoMaterial, kIqoMaterial>, kCqoMaterialClass> {};

// The engine object of an automation object when it is a T; else null.
template <class T>
T* engineOf(IUnknown* proxy) {
  // The cast tells engine types apart at run time, so a material passed where a mesh belongs gives
  // null and not a wrongly typed pointer.
  return dynamic_cast<T*>(cProxyRegistry::instance().engineFind(proxy));
}

class CqoNodeGeometry final
    : public cNodeProxy<Scene::cNodeGeometry, IqoNodeGeometry, cDispatchLate<IqoNodeGeometry, kIqoNodeGeometry>,
                        kCqoNodeGeometryClass> {
 public:
  // An entry whose mesh or material is no such automation object keeps a
  // null in its place; the node skips a part without a mesh.
  HRESULT SetParts(TqoPart* parts, uint32_t numParts) override {
    // A null array is accepted together with a count of zero, which sets an empty list.
    if (!parts && numParts) return E_POINTER;
    std::vector<Scene::tGeometryPart> list(numParts);
    for (uint32_t i = 0; i < numParts; ++i) {
      // The list takes its own references to the engine objects, so the client may release its
      // wrappers once the call returns.
      list[i].mesh = cRefPtr<Scene::cMesh>(engineOf<Scene::cMesh>(parts[i].mesh));
      list[i].material = cRefPtr<Scene::cMaterial>(engineOf<Scene::cMaterial>(parts[i].material));
    }
    // Handed over in one call, after all entries are resolved, so the node does not see a
    // half-filled list.
    engine_->partsSet(list);
    return S_OK;
  }
};

class CqoMesh final : public cProxy<Scene::cMesh, IqoMesh, cDispatchLate<IqoMesh, kIqoMesh>, kCqoMeshClass> {
 public:
  HRESULT get_NumStreams(uint32_t* value) override { return out(value, engine_->streamCount()); }
  HRESULT get_NumVertices(uint32_t* value) override { return out(value, engine_->vertexCount()); }
  // As many as the memory holds; when it holds no more, the mesh stays as
  // it was.
  HRESULT put_NumVertices(uint32_t value) override {
    // A C++ exception must not leave a COM method, so a failed allocation is turned into a result
    // code here, as in put_NumFaces and CreateMesh.
    try {
      engine_->vertexCountSet(value);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT get_NumFaces(uint32_t* value) override { return out(value, engine_->faceCount()); }
  HRESULT put_NumFaces(uint32_t value) override {
    try {
      engine_->faceCountSet(value);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT get_Bounds(TqoBounds3f* value) override { return out(value, toRecord(engine_->bounds())); }

  // The type of v decides how many bytes store and load move, and that width has to equal the
  // stream's element size. Only the width is compared, so a 4-byte value fits any stream with
  // 4-byte elements.
  HRESULT SetVertexScalar(uint32_t i, uint32_t s, float v) override { return store(i, s, v); }
  HRESULT SetVertexVector2f(uint32_t i, uint32_t s, TqoVector2f v) override { return store(i, s, v); }
  HRESULT SetVertexVector3f(uint32_t i, uint32_t s, TqoVector3f v) override { return store(i, s, v); }
  HRESULT SetVertexVector4f(uint32_t i, uint32_t s, TqoVector4f v) override { return store(i, s, v); }
  HRESULT SetVertexShort(uint32_t i, uint32_t s, int16_t v) override { return store(i, s, v); }
  HRESULT SetVertexVector2s(uint32_t i, uint32_t s, TqoVector2s v) override { return store(i, s, v); }
  HRESULT SetVertexVector3s(uint32_t i, uint32_t s, TqoVector3s v) override { return store(i, s, v); }
  HRESULT SetVertexVector4s(uint32_t i, uint32_t s, TqoVector4s v) override { return store(i, s, v); }
  HRESULT SetVertexColour(uint32_t i, uint32_t s, uint32_t v) override { return store(i, s, v); }
  HRESULT SetVertexIndices(uint32_t i, uint32_t s, TqoIndices v) override { return store(i, s, v); }
  HRESULT GetVertexScalar(uint32_t i, uint32_t s, float* v) override { return load(i, s, v); }
  HRESULT GetVertexVector2f(uint32_t i, uint32_t s, TqoVector2f* v) override { return load(i, s, v); }
  HRESULT GetVertexVector3f(uint32_t i, uint32_t s, TqoVector3f* v) override { return load(i, s, v); }
  HRESULT GetVertexVector4f(uint32_t i, uint32_t s, TqoVector4f* v) override { return load(i, s, v); }
  HRESULT GetVertexShort(uint32_t i, uint32_t s, int16_t* v) override { return load(i, s, v); }
  HRESULT GetVertexVector2s(uint32_t i, uint32_t s, TqoVector2s* v) override { return load(i, s, v); }
  HRESULT GetVertexVector3s(uint32_t i, uint32_t s, TqoVector3s* v) override { return load(i, s, v); }
  HRESULT GetVertexVector4s(uint32_t i, uint32_t s, TqoVector4s* v) override { return load(i, s, v); }
  HRESULT GetVertexColour(uint32_t i, uint32_t s, uint32_t* v) override { return load(i, s, v); }
  HRESULT GetVertexIndices(uint32_t i, uint32_t s, TqoIndices* v) override { return load(i, s, v); }

  // The face must exist already; put_NumFaces or CreateMesh sets how many there are. The three
  // indices and the flags are copied field by field, since the engine's face is a separate type.
  HRESULT SetFace(uint32_t face, TqoFace v) override {
    if (face >= engine_->faceCount()) return E_INVALIDARG;
    Scene::tFace& f = engine_->faces()[face];
    std::copy(std::begin(v.indices), std::end(v.indices), f.indices);
    f.faceFlags = v.faceFlags;
    return S_OK;
  }
  HRESULT GetFace(uint32_t face, TqoFace* v) override {
    if (!v) return E_POINTER;
    if (face >= engine_->faceCount()) return E_INVALIDARG;
    const Scene::tFace& f = engine_->faces()[face];
    std::copy(std::begin(f.indices), std::end(f.indices), v->indices);
    v->faceFlags = f.faceFlags;
    return S_OK;
  }
  HRESULT Optimize(EqoOptimizeQuality quality) override {
    // High gives 0, LowNoSort gives 2, and everything else gives 1, so a value outside the
    // enumeration, such as 7, is treated as Low.
    engine_->optimize(quality == EqoOQHigh ? 0 : quality == EqoOQLowNoSort ? 2 : 1);
    return S_OK;
  }
  HRESULT MakeTangentSpace(int32_t, BSTR, BSTR) override { return S_OK; }

 private:
  // Element `vertex` of stream `stream` when the stream holds data whose
  // elements are `size` bytes; else null.
  uint8_t* element(uint32_t vertex, uint32_t stream, size_t size) {
    Scene::cMesh& mesh = *engine_;
    // The stream number is tested first, since elementSize must not be asked about a stream that
    // is not there.
    if (stream >= mesh.streamCount() || vertex >= mesh.vertexCount() || mesh.elementSize(stream) != size)
      return nullptr;
    uint8_t* data = mesh.streamData(stream);
    // The multiplication is done in size_t so that a large vertex number cannot wrap at 32 bits.
    // For vertex 99 with 12-byte elements the array must hold 1200 bytes, and the element starts
    // at 1188.
    if (!data || mesh.streamArrays()[stream].size() < (size_t(vertex) + 1) * size) return nullptr;
    return data + size_t(vertex) * size;
  }
  template <class E>
  HRESULT store(uint32_t vertex, uint32_t stream, const E& v) {
    uint8_t* at = element(vertex, stream, sizeof(E));
    if (!at) return E_INVALIDARG;
    // Copied as bytes, because the stream is raw storage with no promise of alignment for E.
    std::memcpy(at, &v, sizeof(E));
    return S_OK;
  }
  template <class E>
  HRESULT load(uint32_t vertex, uint32_t stream, E* v) {
    if (!v) return E_POINTER;
    const uint8_t* at = element(vertex, stream, sizeof(E));
    if (!at) return E_INVALIDARG;
    std::memcpy(v, at, sizeof(E));
    return S_OK;
  }
};

// Created objects join the current scene's registries and stay out of the
// world until a client gives them a parent.
class CqoScene final : public cProxy<Scene::cScene, IqoScene, cDispatchLate<IqoScene, kIqoScene>, kCqoSceneClass> {
 public:
  HRESULT get_Metre(float* value) override { return out(value, engine_->metre()); }
  HRESULT put_Metre(float value) override {
    engine_->metreSet(value);
    return S_OK;
  }
  // Calls proxyGet directly and not nodeGet, so a scene without a world reports E_FAIL where
  // get_Parent would give null and S_OK.
  HRESULT get_World(IqoNode** value) override { return proxyGet<CqoNode>(engine_->world(), value); }
  HRESULT get_Timeline(IqoTimeline** value) override { return proxyGet<CqoTimeline>(engine_->timeline(), value); }
  // One mesh stream for each entry, in order (see streamRead); a bad entry
  // makes no mesh. The vertex and face counts are what the memory holds.
  HRESULT CreateMesh(BSTR name, TqoStream* streams, uint32_t numStreams, uint32_t numVertices, uint32_t numFaces,
                     IqoMesh** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!streams && numStreams) return E_POINTER;
    try {
      // All descriptions are read before the mesh is made, so a bad last entry costs nothing but
      // this list.
      std::vector<Renderer::tVertexStream> format(numStreams);
      for (uint32_t i = 0; i < numStreams; ++i)
        if (!streamRead(streams[i], format[i])) return E_INVALIDARG;
      const std::string text = bstrToUtf8(name);
      // The temporary counted pointer keeps the new mesh alive until the wrapper has taken its own
      // reference.
      return proxyGet<CqoMesh>(
          cRefPtr<Scene::cMesh>(new Scene::cMesh(text.c_str(), format, numVertices, numFaces)), value);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT CreateNodeGeometry(BSTR name, IqoNodeGeometry** value) override {
    if (!value) return E_POINTER;
    const std::string text = bstrToUtf8(name);
    // A new node has no wrapper yet, so CqoNodeGeometry is made for it, and SetParts is within
    // reach while that object lives. Once it is released, the node found again through its parent
    // comes back as a plain CqoNode.
    return proxyGet<CqoNodeGeometry>(cRefPtr<Scene::cNodeGeometry>(new Scene::cNodeGeometry(text.c_str())), value);
  }
  HRESULT CreateNodeDummy(BSTR name, IqoNodeDummy** value) override {
    if (!value) return E_POINTER;
    const std::string text = bstrToUtf8(name);
    return proxyGet<CqoNodeDummy>(cRefPtr<Scene::cNodeDummy>(new Scene::cNodeDummy(text.c_str())), value);
  }
  HRESULT CreateMaterial(BSTR name, BSTR effect, IqoMaterial** value) override {
    if (!value) return E_POINTER;
    // Both strings are kept in locals so that the character pointers stay valid throughout the
    // constructor call.
    const std::string text = bstrToUtf8(name), effectName = bstrToUtf8(effect);
    return proxyGet<CqoMaterial>(
        cRefPtr<Scene::cMaterial>(new Scene::cMaterial(text.c_str(), effectName.c_str())), value);
  }
};

}  // namespace

// A null scene goes through as an empty counted pointer and comes back as E_FAIL.
HRESULT sceneProxyGet(Scene::cScene* scene, IqoScene** result) {
  return proxyGet<CqoScene>(cRefPtr<Scene::cScene>(scene), result);
}

HRESULT meshProxyGet(Scene::cMesh* mesh, IqoMesh** result) {
  return proxyGet<CqoMesh>(cRefPtr<Scene::cMesh>(mesh), result);
}

// Unlike nodeGet, this reports a null node as E_FAIL, so the caller can tell it from success.
HRESULT nodeProxyGet(cNode* node, IqoNode** result) {
  return proxyGet<CqoNode>(cRefPtr<cNode>(node), result);
}

}  // namespace Tarnwick::Viewer
