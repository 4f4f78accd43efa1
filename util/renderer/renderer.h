// The renderer interface: the one seam between the engine and whatever
// draws.
//
// mobuControl declares these classes and holds only the null renderer; the
// renderer plug-ins implement them. Objects cross the module boundary as
// pointers to these classes and are released through their reference
// counts, so both sides build this header with the same virtual operations
// in the same order, and nothing here is ever dynamic_cast across modules.
//
// A plug-in's code must stay mapped while any object it made is alive. Every
// renderer object therefore holds the plug-in's module token (set by the
// loader on the renderer and handed on to each object the renderer or one of
// its objects creates), and releasing an object keeps the token across the
// object's destruction: the last release unloads the plug-in only after the
// object's own code has run, from the caller's side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/base/refcount.h"
#include "util/base/types.h"
#include "util/image/image.h"
#include "util/math/math.h"

namespace Tarnwick::Util {
class cStream;
}  // namespace Tarnwick::Util

namespace Tarnwick::Renderer {

using Util::cRefCount;
using Util::cRefPtr;

// What a window target draws on: the platform window layer's drawable, or
// null for offscreen use. The renderer passes it through untouched.
using tDeviceContext = void*;

// ---------------------------------------------------------------------------
// Render layers. The position of a name is its bit in every layer mask
// (nodes, materials, effect passes); the plug-in is created with the names
// in this order.
// clang-format off
#define TW_RENDER_LAYERS(X) \
  X(0, Back)               \
  X(1, Environment)        \
  X(2, Grid)               \
  X(3, DepthOnly)          \
  X(4, DepthOnlyDefault)   \
  X(5, FrontToBack)        \
  X(6, BackToFront)        \
  X(7, ClipFill)           \
  X(8, Front)              \
  X(9, Highlight)          \
  X(10, Debug)             \
  X(11, Variable)          \
  X(12, Occlusion)         \
  X(13, Camera)            \
  X(14, Light)             \
  X(15, Reverb)            \
  X(16, Emitter)           \
  X(17, Pick)              \
  X(18, Trigger)           \
  X(19, Collision)         \
  X(20, VisiblePick)
// clang-format on

enum eRenderLayer : int {
#define TW_RENDER_LAYER_ENUM(index, name) kLayer##name = index,
  TW_RENDER_LAYERS(TW_RENDER_LAYER_ENUM)
#undef TW_RENDER_LAYER_ENUM
  kRenderLayerCount
};

inline constexpr const char* kRenderLayerNames[kRenderLayerCount] = {
#define TW_RENDER_LAYER_NAME(index, name) #name,
    TW_RENDER_LAYERS(TW_RENDER_LAYER_NAME)
#undef TW_RENDER_LAYER_NAME
};

// ---------------------------------------------------------------------------
// Flags given to cRenderer::init and answered by cRenderer::flags.
enum eRendererFlags : int {
  kRendererDepth24 = 0x01,
  kRendererStencil8 = 0x02,
  kRendererStereo = 0x10,  // two passes per view, one per eye
  kRendererNoVSync = 0x20,
  kRendererMultisample2 = 0x40,
  kRendererMultisample4 = 0x80,
};

// Texture creation flags.
enum eTextureFlags : int {
  kTextureRenderTarget = 0x02,  // cTextureBuffer::image gives a target drawing into it
  kTextureMipmaps = 0x10,       // a full chain of levels down to 1 x 1
  kTextureMipmapsAuto = 0x20,   // the device builds the levels from level 0
  kTextureRectangle = 0x80,     // any size; no wrap modes; always linear
};

// Texture sampler states.
enum eTextureFilter : int { kFilterPoint = 0, kFilterLinear = 1 };
enum eTextureWrap : int { kWrapRepeat = 0, kWrapClamp = 1, kWrapMirror = 2 };

// ---------------------------------------------------------------------------
// Vertex formats.

// A component code: the high byte names the kind, the low byte its index
// (texture unit, bone set ...).
// clang-format off
#define TW_VERTEX_COMPONENTS(X) \
  X(0x100, Position)           \
  X(0x200, Colour)             \
  X(0x300, Texture)            \
  X(0x400, Normal)             \
  X(0x500, BiNormal)           \
  X(0x600, Tangent)            \
  X(0x700, Weights)            \
  X(0x800, Bones)              \
  X(0x900, Other)
// clang-format on

enum eVertexComponent : int {
#define TW_VERTEX_COMPONENT_ENUM(code, name) kVertex##name = code,
  TW_VERTEX_COMPONENTS(TW_VERTEX_COMPONENT_ENUM)
#undef TW_VERTEX_COMPONENT_ENUM
};

// The kind name followed by the decimal index ("Position0", "Texture1");
// empty for a code whose kind is not one of the nine.
std::string vertexComponentName(int code);
// The reverse, as effects name streams: trailing decimal digits are the
// index (0 when there are none), the rest is a kind name in any letter case;
// 0 when it names no kind or the index does not fit the low byte.
int vertexComponentFromName(const char* name);

// Bytes of one vertex element of a value type id; 0 for types that cannot
// be vertex elements.
int vertexTypeSize(int typeId);

// One stream of a vertex format; a format is a vector of them in stream
// order.
struct tVertexStream {
  int32_t type = 0;        // value type id of the element
  bool dynamic = false;    // renderers ignore it; meshes do not save such data
  int32_t component = 0;   // eVertexComponent code
};
static_assert(sizeof(tVertexStream) == 12);

inline bool operator==(const tVertexStream& a, const tVertexStream& b) {
  return a.type == b.type && a.dynamic == b.dynamic && a.component == b.component;
}

enum ePrimitiveType : int32_t {
  kPrimitivePoints = 0,
  kPrimitiveLines = 1,
  kPrimitiveLineStrip = 2,
  kPrimitiveTriangles = 3,
  kPrimitiveTriangleStrip = 4,
  kPrimitiveTriangleFan = 5,
};

// One draw call's range over an index buffer.
struct tDrawRange {
  int32_t primitive = kPrimitiveTriangles;  // ePrimitiveType
  uint32_t first = 0;      // position in the index buffer where the range starts
  uint32_t count = 0;      // index count
  uint32_t vertexMin = 0;  // lowest vertex index used
  uint32_t vertexMax = 0;  // highest vertex index used
};
static_assert(sizeof(tDrawRange) == 20);

inline bool operator==(const tDrawRange& a, const tDrawRange& b) {
  return a.primitive == b.primitive && a.first == b.first && a.count == b.count &&
         a.vertexMin == b.vertexMin && a.vertexMax == b.vertexMax;
}

// Primitives that n indices of a primitive type draw (integer division); 0
// for an unknown type and for strips and fans of fewer than 3 indices.
uint32_t primitiveCount(int primitive, uint32_t indexCount);

// The counters of the statistics overlay.
struct tRenderStatistics {
  int32_t frames = 0;
  int32_t primitives = 0;
  int32_t drawCalls = 0;
  int32_t materials = 0;  // effect begins
  int32_t reserved = 0;   // written by no renderer
  int32_t vertexBytes = 0;
  int32_t indexBytes = 0;
};
static_assert(sizeof(tRenderStatistics) == 28);

// Stream forms used by meshes: type id (Int), flag (Bool), code (Int); and
// primitive (Int) then the four unsigned fields (UInt).
Util::cStream& serializeVertexStream(Util::cStream& stream, tVertexStream& record);
Util::cStream& serializeDrawRange(Util::cStream& stream, tDrawRange& range);

// ---------------------------------------------------------------------------
// Events. Both fire with a context of two named values: "renderer" (Ref:
// the renderer) and "classes" (Int 0xffff). Listeners release their device
// objects on Invalidate and rebuild them on Restore.
inline constexpr const char* kEventRendererInvalidate = "Renderer.Invalidate";
inline constexpr const char* kEventRendererRestore = "Renderer.Restore";

// An effect as a material asks for it: effect text or an effect name, and
// the defines (see cRenderer::effect).
struct tEffectRequest {
  std::string nameOrSource;
  std::vector<std::string> defines;
};

// How a scene pays for the effects compiled for its materials (see
// cRenderer::effect). A compiled effect holds memory of the driver's
// (programs, their machine code) for as long as it lives; the renderer
// knows what, the engine knows what the scene may still hold.
struct tEffectPayment {
  // Called before an effect is compiled for the request, with the bytes it
  // will hold as the renderer measures its driver: what holds that charge
  // for as long as the effect lives (released with it), or null when the
  // scene may not hold that much more.
  std::function<cRefPtr<cRefCount>(uint64_t bytes)> charge;
  // Set by the renderer when the request was refused (no room in the
  // scene's effects or in what it may hold) and answered with "Standard":
  // the material asks again once room is made.
  bool refused = false;
};

class cRenderer;
class cRendererObject;
class cTarget;
class cVertexBuffer;
class cIndexBuffer;
class cTextureBuffer;
class cEffect;

// The code of a loaded renderer plug-in, kept mapped while anything it made
// lives. Only the loader makes one; its last release unloads the library.
class cRendererModule;

// Base of the renderer and of every object a renderer creates. Hold them
// through pointers of their own classes (cRefPtr<cTarget> ...): a release
// through cRefPtr<cRefCount> skips the hold below, and an unload it causes
// from inside the plug-in is only put off until the next safe moment.
class cRendererObject : public cRefCount {
 public:
  // Keeps the plug-in mapped until the object's destruction has returned;
  // hides the plain release for every pointer of a renderer class.
  void release() const;

 protected:
  cRendererObject() noexcept = default;
  // An object made by `creator` (a renderer, or an object of one) holds the
  // same plug-in as its creator.
  explicit cRendererObject(const cRendererObject* creator) noexcept;
  ~cRendererObject() override;
  cRendererObject(const cRendererObject&) = delete;
  cRendererObject& operator=(const cRendererObject&) = delete;

 private:
  friend class cRendererLoader;
  cRefPtr<cRendererModule> module_;
};

class cRendererModule final : public cRefCount {
 public:
  // Unloads the library, unless the last release came from the plug-in's
  // own code: then the next load or unload does it (see loader.cpp).
  void destroy() override;

  const char* const* layerNames() const { return layerPointers_.data(); }
  int layerCount() const { return int(layerPointers_.size()); }

 private:
  friend class cRendererLoader;
  cRendererModule(void* library, const void* base, int layerCount, const char* const* layerNames);
  ~cRendererModule() override;

  void* library_;
  const void* base_;  // load address, to tell calls from inside the plug-in
  // The layer names the plug-in was created with; it keeps the pointers.
  std::vector<std::string> layers_;
  std::vector<const char*> layerPointers_;
};

inline void cRendererObject::release() const {
  if (!module_) {
    cRefCount::release();
    return;
  }
  cRefPtr<cRendererModule> keep(module_);
  cRefCount::release();
}

// ---------------------------------------------------------------------------

class cTarget : public cRendererObject {
 public:
  explicit cTarget(const cRendererObject* creator = nullptr) noexcept : cRendererObject(creator) {}

  virtual void rectSet(const Base::cBounds2<int>& rect, bool flag) = 0;
  virtual tDeviceContext deviceContext() = 0;
  // Left, top, right, bottom in pixels.
  virtual const Base::cBounds2<int>& rect() = 0;
  virtual bool flag() = 0;
  // Width over height; 1 when the width is 0.
  virtual float aspect() = 0;
  // Copies the pixels into level 0 of part 0 of the image, rows from the
  // top, converting to its pixel format; false for compressed formats and
  // for targets that cannot be read back.
  virtual bool imageRead(cRefPtr<Util::cImage> image) = 0;
};

class cVertexBuffer : public cRendererObject {
 public:
  using tVector4uc = Base::cVector4<unsigned char>;
  using tVector4s = Base::cVector4<short>;
  using tVector3s = Base::cVector3<short>;
  using tVector2s = Base::cVector2<short>;

  explicit cVertexBuffer(const cRendererObject* creator = nullptr) noexcept : cRendererObject(creator) {}

  // Fills the first stream with the component code; what the matching
  // fillStream answers, or -1 when no stream has the code.
  virtual int fill(int component, const tVector4uc* data, unsigned first, int last, int sourceStride, int period) = 0;
  virtual int fill(int component, const Base::cColour* data, unsigned first, int last, int sourceStride, int period) = 0;
  virtual int fill(int component, const tVector4s* data, unsigned first, int last, int sourceStride, int period) = 0;
  virtual int fill(int component, const tVector3s* data, unsigned first, int last, int sourceStride, int period) = 0;
  virtual int fill(int component, const tVector2s* data, unsigned first, int last, int sourceStride, int period) = 0;
  virtual int fill(int component, const Base::cVector4<float>* data, unsigned first, int last, int sourceStride,
                   int period) = 0;
  virtual int fill(int component, const Base::cVector3<float>* data, unsigned first, int last, int sourceStride,
                   int period) = 0;
  virtual int fill(int component, const Base::cVector2<float>* data, unsigned first, int last, int sourceStride,
                   int period) = 0;
  virtual int fill(int component, const float* data, unsigned first, int last, int sourceStride, int period) = 0;

  // Writes vertices first .. last - 1 of a stream (last -1: the vertex
  // count), one element each; the source advances by sourceStride bytes (0:
  // the element size) and restarts at data after every period vertices (0:
  // never). False when the buffer cannot be locked.
  virtual bool fillStream(unsigned stream, const tVector4uc* data, unsigned first, int last, int sourceStride,
                          int period) = 0;
  virtual bool fillStream(unsigned stream, const Base::cColour* data, unsigned first, int last, int sourceStride,
                          int period) = 0;
  virtual bool fillStream(unsigned stream, const tVector4s* data, unsigned first, int last, int sourceStride,
                          int period) = 0;
  virtual bool fillStream(unsigned stream, const tVector3s* data, unsigned first, int last, int sourceStride,
                          int period) = 0;
  virtual bool fillStream(unsigned stream, const tVector2s* data, unsigned first, int last, int sourceStride,
                          int period) = 0;
  virtual bool fillStream(unsigned stream, const Base::cVector4<float>* data, unsigned first, int last,
                          int sourceStride, int period) = 0;
  virtual bool fillStream(unsigned stream, const Base::cVector3<float>* data, unsigned first, int last,
                          int sourceStride, int period) = 0;
  virtual bool fillStream(unsigned stream, const Base::cVector2<float>* data, unsigned first, int last,
                          int sourceStride, int period) = 0;
  virtual bool fillStream(unsigned stream, const float* data, unsigned first, int last, int sourceStride,
                          int period) = 0;

  // Untyped forms, dispatching on the stream's element type; the last
  // argument of the form by code is not read (period 0).
  virtual int fill(int component, const void* data, unsigned first, int last, int sourceStride, int unused) = 0;
  virtual bool fillStream(unsigned stream, const void* data, unsigned first, int last, int sourceStride,
                          int period) = 0;

  virtual int streamCount() = 0;
  virtual const tVertexStream& stream(unsigned index) = 0;
  // Address of the stream's element of vertex first and the byte distance
  // between consecutive vertices.
  virtual bool lock(unsigned stream, unsigned first, unsigned last, void** data, int* stride) = 0;
  virtual bool unlock() = 0;
  // Drops the contents before dynamic streams are written again.
  virtual void discard() = 0;
  // Index of the first stream with the code; -1 when none has it.
  virtual int streamFind(int component) = 0;
  virtual int byteSize() = 0;
};

class cIndexBuffer : public cRendererObject {
 public:
  explicit cIndexBuffer(const cRendererObject* creator = nullptr) noexcept : cRendererObject(creator) {}

  // Writes indices first .. last - 1 (last -1: the index count), converting
  // to the buffer's width; the source advances by sourceStride bytes (0:
  // the element size).
  virtual bool fill(const uint32_t* data, unsigned first, int last, int sourceStride) = 0;
  virtual bool fill(const uint16_t* data, unsigned first, int last, int sourceStride) = 0;
  virtual bool fill(const uint8_t* data, unsigned first, int last, int sourceStride) = 0;
  // Address of index 0 of the storage; callers offset by first.
  virtual bool lock(unsigned first, unsigned last, void** data) = 0;
  virtual bool unlock() = 0;
  virtual int byteSize() = 0;
};

class cTextureBuffer : public cRendererObject {
 public:
  explicit cTextureBuffer(const cRendererObject* creator = nullptr) noexcept : cRendererObject(creator) {}

  // Uploads every part (cube face) and mip level of the image, which has
  // the texture's size.
  virtual void fill(const cRefPtr<Util::cImage>& image) = 0;
  // Uploads the pixels of `rect` (half-open, in pixels of level 0 of the
  // image's first part) into the same texels of level 0 of a texture of
  // one face; the rest of the texture keeps what it holds. So a picture
  // smaller than its texture goes into the corner it is sampled from, and
  // a changed part of a picture alone is sent again. A rectangle outside
  // the image or the texture is logged and nothing is uploaded.
  virtual void fillRect(const cRefPtr<Util::cImage>& image, const Base::cBounds2<int>& rect) = 0;
  virtual int byteSize() = 0;
  virtual bool isResident() = 0;
  virtual int width() = 0;
  virtual int height() = 0;
  virtual int depth() = 0;
  virtual int filter() = 0;
  virtual void filterSet(int filter) = 0;
  // Axis 0, 1, 2 = s, t, r.
  virtual int wrap(int axis) = 0;
  virtual void wrapSet(int axis, int mode) = 0;
  virtual Base::cColour borderColour() = 0;
  virtual void borderColourSet(const Base::cColour& colour) = 0;
  virtual int anisotropy() = 0;
  // At least 1; 0 is taken as 1.
  virtual void anisotropySet(int anisotropy) = 0;
  // For a texture made with kTextureRenderTarget, a new target that draws
  // into it; null otherwise.
  virtual cRefPtr<cTarget> image() = 0;
};

class cEffect : public cRendererObject {
 public:
  explicit cEffect(const cRendererObject* creator = nullptr) noexcept : cRendererObject(creator) {}

  virtual int id() = 0;
  virtual const char* name() = 0;
  // A string annotation of the technique; null when absent.
  virtual const char* techniqueAnnotation(const char* name) = 0;
  // The technique's "Opaque" annotation; true when absent.
  virtual bool isOpaque() = 0;
  virtual int passCount() = 0;
  virtual const char* passName(int pass) = 0;
  virtual const char* passAnnotation(int pass, const char* name) = 0;
  // The layer mask of the pass: bit i for render layer i.
  virtual unsigned int passLayer(int pass) = 0;
  // The vertex component codes the pass's program reads.
  virtual int passStreamCount(int pass) = 0;
  virtual int passStream(int pass, int index) = 0;
  virtual int parameterCount() = 0;
  // Without regard to case; -1 when absent.
  virtual int parameterFind(const char* name) = 0;
  virtual int parameterFindBySemantic(const char* semantic) = 0;
  virtual const char* parameterName(int index) = 0;
  // Value type id.
  virtual int parameterType(int index) = 0;
  virtual const char* parameterSemantic(int index) = 0;
  virtual const char* parameterAnnotation(int index, const char* name) = 0;
  // Bit p is set when pass p uses the parameter.
  virtual unsigned int parameterWord(int index) = 0;
  virtual void parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) = 0;
  virtual void parameterSet(int index, const std::string& text) = 0;
  virtual void parameterSet(int index, const Base::cColour& colour) = 0;
  virtual void parameterSet(int index, const Base::cMatrix4<float>& matrix) = 0;
  virtual void parameterSet(int index, const Base::cMatrix32<float>& matrix) = 0;
  virtual void parameterSet(int index, const Base::cVector4<float>& vector) = 0;
  virtual void parameterSet(int index, const Base::cVector3<float>& vector) = 0;
  virtual void parameterSet(int index, float value) = 0;
  virtual void parameterSet(int index, unsigned int value) = 0;
  virtual void parameterSet(int index, bool value) = 0;
};

// ---------------------------------------------------------------------------

class cRenderer : public cRendererObject {
 public:
  cRenderer() noexcept = default;

  // Fire "Renderer.Invalidate" and "Renderer.Restore" (the events of the
  // shared index, so listeners of either module hear them).
  virtual void invalidate();
  virtual void restore();
  // Binds to a window's device context (null: offscreen) with the flags;
  // again with the same ones does nothing; false when no context can be made.
  virtual bool init(tDeviceContext deviceContext, int flags) = 0;
  // Current on the calling thread (true) or on none (false).
  virtual bool activeSet(bool active) = 0;
  virtual const char* name() = 0;
  virtual const char* description() = 0;
  virtual tDeviceContext deviceContext() = 0;
  virtual int flags() = 0;
  virtual bool optionQuery() = 0;
  virtual void statisticsReset() = 0;
  virtual void statisticsGet(tRenderStatistics& out) = 0;

  // Frames.
  virtual bool targetBegin(const cRefPtr<cTarget>& target, int face) = 0;
  virtual bool targetEnd() = 0;
  virtual bool targetPresent(const cRefPtr<cTarget>& target) = 0;
  virtual unsigned int frameCount() = 0;

  // Scene-wide state.
  virtual void projectionSet(const Base::cMatrix4<float>& projection) = 0;
  virtual void viewSet(const Base::cMatrix4<float>& view) = 0;
  virtual void worldSet(const Base::cMatrix4<float>& world, int unused) = 0;
  virtual void worldReset() = 0;
  virtual void fogSet(bool enabled, const Base::cColour& colour, float start, float end, float density) = 0;
  virtual void backgroundSet(const Base::cColour& colour) = 0;
  virtual void timeSet(Base::tTime time) = 0;
  // At most 6 planes (a, b, c, d); more are refused and the planes set
  // before stay.
  virtual void clipPlanesSet(const Base::cVector4<float>* planes, unsigned int count) = 0;
  virtual void cylinderFogSet(const Base::cVector3<float>& centre, float start, float range, float densityStart,
                              float densityRange, const Base::cColour& colour) = 0;

  // Effects and drawing.
  virtual int renderBegin(const cRefPtr<cEffect>& effect) = 0;
  virtual int passBegin(int pass) = 0;
  virtual int passEnd(int pass) = 0;
  virtual void draw(const cRefPtr<cVertexBuffer>& vertices, const cRefPtr<cIndexBuffer>& indices,
                    const tDrawRange* ranges, unsigned int rangeCount, int pass, int repeat) = 0;
  virtual void boxDraw(const Base::cBounds3<float>& box, int pass) = 0;
  virtual void trianglesDraw(const Base::cVector3<float>* vertices, int count, int pass) = 0;
  virtual void quadsDraw(const Base::cVector3<float>* vertices, int count, int pass) = 0;
  virtual void linesDraw(const Base::cVector3<float>* vertices, int count, int pass) = 0;
  virtual void rectDraw(const Base::cBounds2<float>& rect, float depth, int pass) = 0;
  virtual bool renderEnd() = 0;
  virtual bool renderAll(const cRefPtr<cEffect>& effect, const cRefPtr<cVertexBuffer>& vertices,
                         const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges, unsigned int rangeCount,
                         unsigned int passMask) = 0;

  // Occlusion queries: results 0 not ready, 1 hidden, 2 visible.
  virtual unsigned int occlusionQueryCount() = 0;
  virtual void occlusionBegin(int index) = 0;
  virtual void occlusionEnd(int index) = 0;
  virtual int occlusionResult(int index, bool wait) = 0;

  // Debug drawing in object space, world space and target pixels.
  virtual void lineDraw(const Base::cVector3<float>& from, const Base::cVector3<float>& to,
                        const Base::cColour& colour) = 0;
  virtual int textDraw(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
                       const char* text) = 0;
  virtual int textPrintf(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
                         const char* format, ...) __attribute__((format(printf, 5, 6))) = 0;
  virtual void boxWireDraw(const Base::cBounds3<float>& box, const Base::cColour& colour) = 0;
  virtual void lineDrawWorld(const Base::cVector3<float>& from, const Base::cVector3<float>& to,
                             const Base::cColour& colour) = 0;
  virtual int textDrawWorld(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
                            const char* text) = 0;
  virtual int textPrintfWorld(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
                              const char* format, ...) __attribute__((format(printf, 5, 6))) = 0;
  virtual void boxWireDrawWorld(const Base::cBounds3<float>& box, const Base::cColour& colour, bool depthTest) = 0;
  virtual void lineDrawScreen(const Base::cVector2<float>& from, const Base::cVector2<float>& to,
                              const Base::cColour& colour) = 0;
  virtual int textDrawScreen(const Base::cVector2<float>& pixel, float scale, const Base::cColour& colour,
                             const char* text) = 0;
  virtual int textPrintfScreen(const Base::cVector2<float>& pixel, float scale, const Base::cColour& colour,
                               const char* format, ...) __attribute__((format(printf, 5, 6))) = 0;
  virtual void rectDrawScreen(const Base::cBounds2<float>& rect, const Base::cColour& colour) = 0;

  // Transforms: to target pixels (x = width (x' + 1) / 2, likewise y), and
  // homogeneous.
  virtual void projectObject(Base::cVector2<float>& out, const Base::cVector3<float>& point) = 0;
  virtual void projectWorld(Base::cVector2<float>& out, const Base::cVector3<float>& point, float* depth) = 0;
  virtual void transformObject(Base::cVector4<float>& out, const Base::cVector3<float>& point) = 0;
  virtual void transformWorld(Base::cVector4<float>& out, const Base::cVector3<float>& point) = 0;

  // Device objects; each fills `out`, null on failure.
  virtual void targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext, const Base::cBounds2<int>& rect,
                            bool flag) = 0;
  virtual void targetCreateOffscreen(cRefPtr<cTarget>& out, const Base::cBounds2<int>& rect, int flags) = 0;
  virtual void vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                                  int vertexCount) = 0;
  // 32-bit indices when wide, else 16-bit; the first integer is not read.
  virtual void indexBufferCreate(cRefPtr<cIndexBuffer>& out, int unused, int indexCount, bool wide) = 0;
  virtual bool featureQuery(int feature) = 0;
  virtual void textureCreate(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) = 0;
  virtual void textureCreateVolume(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int depth,
                                   int flags) = 0;
  virtual void textureCreateCube(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height,
                                 int flags) = 0;
  virtual void textureLoad(cRefPtr<cTextureBuffer>& out, const std::string& fileName) = 0;
  // From generated effect text or an effect name with preprocessor
  // defines; the same request answers the same effect. A request with a
  // payment is a scene's: what it compiles is charged through the payment
  // and counts against the bound (effectsMaxSet), and when either has no
  // room it is refused. One without is the viewer's own (its background,
  // grid, labels, panels, handles, sky): never refused, counted for no
  // scene.
  virtual void effect(cRefPtr<cEffect>& out, const std::string& nameOrSource, const std::vector<std::string>& defines,
                      tEffectPayment* payment = nullptr) = 0;
  virtual int effectIdCount() = 0;
  virtual void effectsSave(Util::cStream& stream) = 0;
  virtual void effectsRestore(Util::cStream& stream) = 0;
  // Lets go of the effects that nothing but the renderer holds, keeping
  // those effectsSave writes and those the requests of `kept` answer. The
  // application calls it when a scene has taken another's place, once the
  // old scene's content is gone and before the new one draws, with what
  // the new scene's materials ask for: what the scene before used and this
  // one does not goes before anything of the new one is compiled, and what
  // both use stays compiled, whether the new scene draws it at once or not.
  virtual void effectsUnusedRelease(const std::vector<tEffectRequest>& kept) = 0;
  // The most effects compiled for the open scene that the renderer keeps,
  // besides those effectsRestore made and the viewer's own; past it, a
  // request that would compile one more answers the effect "Standard", and
  // the log says so. Real scenes use tens to hundreds; tests set it low.
  virtual void effectsMaxSet(size_t max) = 0;
  virtual std::string textQuery() = 0;

 protected:
  // Fires the named event of the shared index with this renderer's context.
  void eventFire(const char* fullName);
};

}  // namespace Tarnwick::Renderer
