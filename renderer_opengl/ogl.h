// The OpenGL renderer: the renderer interface drawn through OpenGL on the GL
// platform layer, with effects compiled by the CgFX runtime.
//
// A window device context is the window layer's drawable; init chooses its
// pixel format, makes the context and sets the default GL state. Every GPU
// resource the renderer makes (targets, effects, buffers, textures) derives
// from cOGLResource and sits in one of the renderer's five lists while it
// lives, so that the renderer can report the ones still alive when it goes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl/gl_context.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Platform {
class cCgContext;
class cCgStateAssignment;
}  // namespace Tarnwick::Platform

namespace Tarnwick::Util {
class cContext;
class cEvent;
}  // namespace Tarnwick::Util

namespace Tarnwick::Renderer_OpenGL {

using Base::cBounds2;
using Base::cBounds3;
using Base::cColour;
using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;
using Base::cVector4;
using Renderer::cEffect;
using Renderer::cIndexBuffer;
using Renderer::cRenderer;
using Renderer::cTarget;
using Renderer::cTextureBuffer;
using Renderer::cVertexBuffer;
using Renderer::tDeviceContext;
using Renderer::tDrawRange;
using Renderer::tRenderStatistics;
using Renderer::tVertexStream;
using Util::cRefPtr;

class cOGL;
class cOGLEffect;
class cOGLIndexBufferFactory;
class cOGLTarget;
class cOGLTextureBuffer;
class cOGLVertexBufferFactory;
struct tFont;

// What every GPU resource of a cOGL holds: the renderer that made it. A
// resource adds itself to its list in the renderer when it is made and
// takes itself out when it goes. When the renderer goes first it detaches
// the survivors: their renderer becomes null, their GL objects go with the
// renderer's context, and from then on they make no GL call.
class cOGLResource {
 public:
  cOGL* renderer() const { return renderer_; }

 protected:
  explicit cOGLResource(cOGL* renderer) noexcept : renderer_(renderer) {}
  ~cOGLResource() = default;
  cOGLResource(const cOGLResource&) = delete;
  cOGLResource& operator=(const cOGLResource&) = delete;

  // Called while the renderer that is going still has its context current:
  // forget GL and Cg handles without deleting them.
  virtual void rendererDetached() {}
  // Called when effects of the renderer go: forget what is kept for their
  // ids (in ascending order), which the next effects made may take.
  virtual void effectsGone(const std::vector<int>& /*effectIds*/) {}
  // Called when a texture of the renderer goes: forget its GL name, which
  // the next texture made may take.
  virtual void textureGone(unsigned int /*texture*/) {}

 private:
  friend class cOGL;
  friend class cResourceList;
  static constexpr size_t kNoPlace = ~size_t(0);
  cOGL* renderer_;
  // Where the resource was first put in its list (see cResourceList).
  size_t listPlace_ = kNoPlace;
};

using tResourceList = std::vector<cOGLResource*>;

// The resources of one kind, in the order they were added. A removal takes
// the first entry equal to the resource, in constant time whatever the
// order resources go in (a scene of 100,000 meshes lets go of their
// buffers in the order they were made): the resource keeps its place, the
// entry becomes a gap, and the gaps are closed once they outnumber the
// entries. Used on the renderer's thread only.
class cResourceList {
 public:
  void add(cOGLResource* resource);
  // Nothing when the resource is absent.
  void remove(cOGLResource* resource);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The entries in order, without gaps.
  const tResourceList& entries() const;
  // Calls `f` with each entry in order; `f` neither adds nor removes.
  template <class F>
  void forEach(F&& f) const {
    for (cOGLResource* resource : entries_)
      if (resource) f(resource);
  }
  // The first entry for which `match` holds, else null.
  template <class F>
  cOGLResource* find(F&& match) const {
    for (cOGLResource* resource : entries_)
      if (resource && match(resource)) return resource;
    return nullptr;
  }
  // Empties the list, handing over its entries in order (with gaps).
  tResourceList release();

 private:
  void gapsClose() const;
  mutable tResourceList entries_;
  size_t size_ = 0;
  mutable size_t gaps_ = 0;
};

class cOGL final : public cRenderer {
 public:
  cOGL(int layerCount, const char* const* layerNames);
  ~cOGL() override;

  // Set-up and the small constant answers.
  bool init(tDeviceContext deviceContext, int flags) override;
  bool activeSet(bool active) override;
  const char* name() override { return "OpenGL CgFX"; }
  const char* description() override;
  tDeviceContext deviceContext() override { return deviceContext_; }
  int flags() override { return flags_; }
  bool optionQuery() override { return false; }
  bool featureQuery(int) override { return true; }
  std::string textQuery() override { return {}; }
  void statisticsReset() override { statistics_ = tRenderStatistics(); }
  void statisticsGet(tRenderStatistics& out) override { out = statistics_; }
  unsigned int frameCount() override { return frameCount_; }
  unsigned int occlusionQueryCount() override { return occlusionQueryCount_; }
  int effectIdCount() override;

  // Frames.
  bool targetBegin(const cRefPtr<cTarget>& target, int face) override;
  bool targetEnd() override;
  bool targetPresent(const cRefPtr<cTarget>& target) override;

  // Scene-wide state.
  void projectionSet(const cMatrix4<float>& projection) override;
  void viewSet(const cMatrix4<float>& view) override;
  void worldSet(const cMatrix4<float>& world, int unused) override;
  void worldReset() override;
  void fogSet(bool enabled, const cColour& colour, float start, float end, float density) override;
  void backgroundSet(const cColour& colour) override;
  void timeSet(Base::tTime time) override;
  void clipPlanesSet(const cVector4<float>* planes, unsigned int count) override;
  void cylinderFogSet(const cVector3<float>& centre, float start, float range, float densityStart,
                      float densityRange, const cColour& colour) override;

  // Effects and drawing.
  int renderBegin(const cRefPtr<cEffect>& effect) override;
  int passBegin(int pass) override;
  int passEnd(int pass) override;
  void draw(const cRefPtr<cVertexBuffer>& vertices, const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges,
            unsigned int rangeCount, int pass, int repeat) override;
  void boxDraw(const cBounds3<float>& box, int pass) override;
  void trianglesDraw(const cVector3<float>* vertices, int count, int pass) override;
  void quadsDraw(const cVector3<float>* vertices, int count, int pass) override;
  void linesDraw(const cVector3<float>* vertices, int count, int pass) override;
  void rectDraw(const cBounds2<float>& rect, float depth, int pass) override;
  bool renderEnd() override;
  bool renderAll(const cRefPtr<cEffect>& effect, const cRefPtr<cVertexBuffer>& vertices,
                 const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges, unsigned int rangeCount,
                 unsigned int passMask) override;

  // Occlusion queries.
  void occlusionBegin(int index) override;
  void occlusionEnd(int index) override;
  int occlusionResult(int index, bool wait) override;

  // Debug drawing.
  void lineDraw(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour) override;
  int textDraw(const cVector3<float>& position, float scale, const cColour& colour, const char* text) override;
  int textPrintf(const cVector3<float>& position, float scale, const cColour& colour, const char* format, ...)
      override;
  void boxWireDraw(const cBounds3<float>& box, const cColour& colour) override;
  void lineDrawWorld(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour) override;
  int textDrawWorld(const cVector3<float>& position, float scale, const cColour& colour, const char* text) override;
  int textPrintfWorld(const cVector3<float>& position, float scale, const cColour& colour, const char* format, ...)
      override;
  void boxWireDrawWorld(const cBounds3<float>& box, const cColour& colour, bool depthTest) override;
  void lineDrawScreen(const cVector2<float>& from, const cVector2<float>& to, const cColour& colour) override;
  int textDrawScreen(const cVector2<float>& pixel, float scale, const cColour& colour, const char* text) override;
  int textPrintfScreen(const cVector2<float>& pixel, float scale, const cColour& colour, const char* format, ...)
      override;
  void rectDrawScreen(const cBounds2<float>& rect, const cColour& colour) override;

  // Transforms.
  void projectObject(cVector2<float>& out, const cVector3<float>& point) override;
  void projectWorld(cVector2<float>& out, const cVector3<float>& point, float* depth) override;
  void transformObject(cVector4<float>& out, const cVector3<float>& point) override;
  void transformWorld(cVector4<float>& out, const cVector3<float>& point) override;

  // Device objects.
  void targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext, const cBounds2<int>& rect,
                    bool flag) override;
  void targetCreateOffscreen(cRefPtr<cTarget>& out, const cBounds2<int>& rect, int flags) override;
  void vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                          int vertexCount) override;
  void indexBufferCreate(cRefPtr<cIndexBuffer>& out, int unused, int indexCount, bool wide) override;
  void textureCreate(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) override;
  void textureCreateVolume(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int depth,
                           int flags) override;
  void textureCreateCube(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) override;
  void textureLoad(cRefPtr<cTextureBuffer>& out, const std::string& fileName) override;
  void effect(cRefPtr<cEffect>& out, const std::string& nameOrSource, const std::vector<std::string>& defines,
              Renderer::tEffectPayment* payment = nullptr) override;
  void effectsSave(Util::cStream& stream) override;
  void effectsRestore(Util::cStream& stream) override;
  void effectsUnusedRelease(const std::vector<Renderer::tEffectRequest>& kept) override;
  void effectsMaxSet(size_t max) override { effectsMax_ = max; }

  // ---- the plug-in's own operations

  // The bit of the render layer whose name is the longest that begins
  // `text` (ASCII case ignored); 0 when no name does. Effects read their
  // passes' "Layer" annotations with it.
  int layerMask(const char* text) const;

  // The live-resource lists, in creation order. A resource's constructor
  // adds it; its destructor removes the first entry equal to it (nothing
  // when it is absent), the later entries keeping their order.
  void targetAdd(cOGLResource* target) { targets_.add(target); }
  void effectAdd(cOGLResource* effect) { activeEffects_.add(effect); }
  void vertexBufferAdd(cOGLResource* buffer) { vertexBuffers_.add(buffer); }
  void indexBufferAdd(cOGLResource* buffer) { indexBuffers_.add(buffer); }
  void textureBufferAdd(cOGLResource* texture) { textureBuffers_.add(texture); }
  // A target that goes while begun stops being the current one.
  void targetRemove(cOGLResource* target);
  void effectRemove(cOGLResource* effect) { activeEffects_.remove(effect); }
  void vertexBufferRemove(cOGLResource* buffer) { vertexBuffers_.remove(buffer); }
  void indexBufferRemove(cOGLResource* buffer) { indexBuffers_.remove(buffer); }
  void textureBufferRemove(cOGLResource* texture) { textureBuffers_.remove(texture); }
  const tResourceList& targets() const { return targets_.entries(); }
  const tResourceList& activeEffects() const { return activeEffects_.entries(); }
  const tResourceList& vertexBuffers() const { return vertexBuffers_.entries(); }
  const tResourceList& indexBuffers() const { return indexBuffers_.entries(); }
  const tResourceList& textureBuffers() const { return textureBuffers_.entries(); }
  // The texture as one of this renderer's, else null.
  cOGLTextureBuffer* textureOwn(const cTextureBuffer* texture) const;
  // Every vertex buffer forgets what it matched for the effect id: the
  // effect is gone, and the id goes to the next effect made. While the
  // cache lets go of effects, their ids wait and go in one walk.
  void streamMappingsDrop(int effectId);
  // Every effect forgets the GL texture name: its texture is going.
  void textureNameDrop(unsigned int texture);

  // GL objects live in the renderer's context, whichever thread lets go of
  // them and whenever: a scene replaced between frames lets go of its
  // textures and buffers with no context current, thousands in one go, and
  // the effect cache of the programs of the effects it no longer uses.
  enum class eGLObject { texture, buffer, program };
  // Deletes the named objects (0s skipped) in a context that owns them. At
  // once where one is current on the calling thread (a frame); else they
  // wait, and all that wait go together, in one call per kind (programs,
  // which GL deletes one at a time, in one call each), where a
  // context of the renderer's is current anyway: at its next activation
  // (the renderer lock's outermost entry) or the end of it (the outermost
  // exit), or at its tear-down. Only when kDeadObjectsMax names wait are they
  // deleted at once, with the renderer's context borrowed once for all.
  void objectsDelete(eGLObject kind, std::initializer_list<unsigned int> names);
  // Names that may wait for an activation: objects are only made with a
  // context of the renderer's current, whose activation's end deletes what
  // waits, so what waits was alive at that end; the bound keeps the memory
  // of a scene let go of from waiting long for a frame that does not come.
  // Deleting this many programs at once gives the heap's empty pages back
  // (Platform::heapReturn).
  static constexpr size_t kProgramsReturned = 64;
  static constexpr size_t kDeadObjectsMax = 4096;
  // Runs `calls` with a context current that shares this renderer's
  // objects: the calling thread's own when it does, else the renderer's,
  // borrowed for the call and given back (what was current on the thread
  // is current again). False, with nothing run, when there is no context
  // or it is current on another thread.
  bool ownContextRun(const std::function<void()>& calls);

  // The compiled effects by request: generated text, or the effect name
  // followed by ":" and each define.
  const std::map<std::string, cRefPtr<cEffect>>& effectCache() const { return effects_; }
  // The key of a request in the cache.
  static std::string effectKey(const std::string& nameOrSource, const std::vector<std::string>& defines);
  // The most effects compiled for the open scene that the cache holds
  // (effectsMaxSet), those effectsRestore made and the viewer's own aside.
  // A real scene uses tens to hundreds. A compiled effect of a shade tree holds about 1 MB
  // resident on llvmpipe (its programs, their shader variants and its
  // effect model) and about 3 MB of address space, so that at this bound
  // a scene's effects stay near a gigabyte resident and within a few of
  // address space.
  static constexpr size_t kEffectsMax = 1024;
  // What a scene is charged for each effect compiled for it: what the
  // first kEffectCostSamples compiles for a scene were seen to take, in
  // address space or resident memory, whichever grew more (the ceiling
  // bounds both); until then the figure measured on llvmpipe, whose links
  // of shade-tree effects each map about 3 MB (its machine code and the
  // modules it is made from).
  uint64_t effectCost() const;
  static constexpr uint64_t kEffectCostDefault = uint64_t(3) << 20;
  static constexpr unsigned kEffectCostSamples = 8;
  static constexpr uint64_t kEffectCostLeast = uint64_t(256) << 10, kEffectCostMost = uint64_t(64) << 20;
  // What a scene's effect leaves free of a limited address space, at the
  // least: an eighth of it, or this.
  static constexpr uint64_t kEffectAddressReserve = uint64_t(64) << 20;
  // The cached effects of the scene's requests (those the bound counts).
  size_t effectsOfScene() const { return effectsScene_; }
  // Effects compiled since init: the scene's and the viewer's own.
  uint64_t effectsCompiled() const { return effectsCompiled_; }
  // An effect nothing but the cache holds stays for this many targets
  // begun (frames, or a few to a frame) after it was last handed out before
  // a request past the bound may let it go: a scene whose materials switch
  // between more variants than fit (a fog turned on and off) keeps what it
  // has and refuses the rest, rather than compiling without end.
  static constexpr unsigned kEffectsIdleFrames = 32;

  // The state init gives the renderer's context, given to the current
  // context: every context the renderer makes for a target starts as its
  // own did, so that a frame draws alike wherever it goes.
  void contextDefaultsSet();

  // The context every effect of this renderer is made in; null before init.
  Platform::cCgContext* cgContext() const { return cgContext_.get(); }
  // major * 16 + minor of the context's OpenGL (0x11 for versions this
  // renderer does not tell apart).
  int glVersion() const { return glVersion_; }

  // The scene-wide values effects read.
  bool fogEnabled() const { return fogEnabled_; }
  const cVector4<float>& fogColour() const { return fogColour_; }
  float fogHither() const { return fogHither_; }
  float fogYon() const { return fogYon_; }
  float fogParameter() const { return fogParameter_; }
  float time() const { return time_; }
  const cVector4<float>* clipPlanes() const { return clipPlanes_; }
  unsigned int clipPlaneCount() const { return clipPlaneCount_; }
  const cVector3<float>& cylFogCentre() const { return cylFogCentre_; }
  float cylFogStart() const { return cylFogStart_; }
  float cylFogRange() const { return cylFogRange_; }
  float cylFogDensityStart() const { return cylFogDensityStart_; }
  float cylFogDensityRange() const { return cylFogDensityRange_; }
  const cVector4<float>& cylFogColour() const { return cylFogColour_; }
  static constexpr unsigned int kClipPlaneMax = 6;

  // The transforms, with every product and inverse effects read; kept up
  // to date by each set. Products apply the left matrix first.
  const cMatrix4<float>& world() const { return world_; }
  const cMatrix4<float>& view() const { return view_; }
  const cMatrix4<float>& projection() const { return projection_; }
  const cMatrix4<float>& worldView() const { return worldView_; }
  const cMatrix4<float>& worldViewProjection() const { return worldViewProjection_; }
  const cMatrix4<float>& viewProjection() const { return viewProjection_; }
  const cMatrix4<float>& worldInverse() const { return worldInverse_; }
  const cMatrix4<float>& viewInverse() const { return viewInverse_; }
  const cMatrix4<float>& projectionInverse() const { return projectionInverse_; }
  const cMatrix4<float>& worldViewInverse() const { return worldViewInverse_; }
  const cMatrix4<float>& worldViewProjectionInverse() const { return worldViewProjectionInverse_; }
  const cMatrix4<float>& viewProjectionInverse() const { return viewProjectionInverse_; }
  // The eye in object coordinates (w 1 for an affine view).
  const cVector4<float>& eyePosition() const { return eyePosition_; }
  // Negative when object space is mirrored on its way to clip space, which
  // swaps the faces that count as front.
  float frontFaceSign() const { return frontFaceSign_; }

  // The built-in font debug text is drawn with, and its texture; made by
  // init.
  const tFont* font() const { return font_; }
  unsigned int fontTexture() const { return fontTexture_; }

 private:
  // Cuts the resources of a list loose from this renderer (see
  // cOGLResource) and empties it.
  static void listDetach(cResourceList& list);

  // Context creation: through the strict pixel-format chooser, else the
  // best match of the classic descriptor.
  Platform::tPixelFormatDescriptor pixelFormatDescriptor(tDeviceContext deviceContext, int flags) const;
  Platform::tGLContext contextCreateARB(tDeviceContext deviceContext, int flags);
  Platform::tGLContext contextCreate(tDeviceContext deviceContext, int flags);
  int pixelFormatChoose(tDeviceContext deviceContext, std::vector<int> attributes, int flags);
  // Releases the context and everything made in it, and forgets the device
  // context and flags.
  void tearDown();
  void cgContextCreate();
  // Whether a context that shares this renderer's objects is current on the
  // calling thread.
  bool ownContextCurrent() const;
  // Deletes the objects that wait where a context of the renderer's is
  // current on the calling thread, or, with `borrow`, where ownContextRun
  // can run.
  void deadObjectsDelete(bool borrow);
  void leakReport();
  void survivorsDetach();
  // Selects a pass of the current effect when it is not the selected one,
  // and gives the pass the renderer's values.
  void passApply(int pass);
  // What each transform set refreshes (see ogl_transform.cpp).
  void objectProductsUpdate();
  void objectInversesUpdate();
  void viewProjectionUpdate();
  // (point, 1) times the matrix, projected to pixels of the current target.
  void project(cVector2<float>& out, const cVector3<float>& point, const cMatrix4<float>& matrix, float* depth);
  // Around a draw through the current effect's pass; begin is false, with
  // the failure logged, when no effect is begun.
  bool immediateBegin(const char* operation, int pass);
  void immediateEnd(int pass);
  // Debug drawing (see ogl_debug.cpp): the effect runtime's programs
  // stepping aside, screen-space matrices and the renderer's own back.
  void programsSuspend();
  void programsResume();
  void screenSpaceBegin(double zNear, double zFar);
  void matricesRestore();
  void lineRender(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour);
  void boxWireRender(const cBounds3<float>& box, const cColour& colour);
  void fontTextureCreate();
  int textRender(const cColour& colour, const char* text);
  // The target as one of this renderer's, else null.
  cOGLTarget* targetOwn(const cRefPtr<cTarget>& target) const;

  int layerCount_;
  const char* const* layerNames_;  // the caller's array, kept by pointer
  bool destroyed_ = false;
  int glVersion_ = 0;
  tRenderStatistics statistics_;
  unsigned int frameCount_ = 0;
  pid_t threadId_ = 0;
  tDeviceContext deviceContext_ = nullptr;
  int flags_ = 0;
  Platform::tGLContext context_ = nullptr;
  cColour background_{0, 0, 0, 255};
  // The frame: the target drawn to, the effect begun (not counted; its
  // caller keeps it) and its selected pass, the pass begun explicitly.
  cOGLTarget* target_ = nullptr;
  cOGLEffect* effect_ = nullptr;
  int effectPass_ = -1;
  int drawPass_ = -1;
  bool fogEnabled_ = false;
  cVector4<float> fogColour_{0, 0, 0, 0};
  float fogHither_ = 0, fogYon_ = 0, fogParameter_ = 0;
  float time_ = 0;
  cVector4<float> clipPlanes_[kClipPlaneMax] = {};
  unsigned int clipPlaneCount_ = 0;
  cVector3<float> cylFogCentre_{0, 0, 0};
  float cylFogStart_ = 0, cylFogRange_ = 0, cylFogDensityStart_ = 0, cylFogDensityRange_ = 0;
  cVector4<float> cylFogColour_{0, 0, 0, 0};
  // True only while the world is the identity that init or worldReset
  // loaded, so that worldReset after a worldSet always loads.
  bool worldIsIdentity_ = true;
  cMatrix4<float> world_, view_, projection_, worldView_, worldViewProjection_, viewProjection_;
  cMatrix4<float> worldInverse_, viewInverse_, projectionInverse_, worldViewInverse_, worldViewProjectionInverse_,
      viewProjectionInverse_;
  float frontFaceSign_ = 1;
  cVector4<float> eyePosition_;
  const tFont* font_ = nullptr;
  unsigned int fontTexture_ = 0;
  int occlusionQueryActive_ = 0;
  // The effect cache, by request.
  std::map<std::string, cRefPtr<cEffect>> effects_;
  // How many entries of the cache a scene's requests compiled: they count
  // against effectsMax_.
  size_t effectsScene_ = 0;
  size_t effectsMax_ = kEffectsMax;
  // Requests answered with "Standard" since the scene was taken, past the
  // bound or past what the scene may hold; the log tells of the first, then
  // of each power of two.
  uint64_t effectsRefused_ = 0;
  uint64_t effectsCompiled_ = 0;
  // What the first compiles took, summed: address space and resident
  // memory, over effectCostSamples_ compiles.
  uint64_t effectCostAddress_ = 0, effectCostResident_ = 0;
  unsigned effectCostSamples_ = 0;
  // Counts the targets begun: the effect cache's sense of time, which goes
  // on whether frames are presented or read back.
  unsigned effectsClock_ = 0;
  // When a drop past the bound last found nothing to let go of: nothing
  // more can go until the clock moves on.
  unsigned effectsDropFruitless_ = ~0u;
  // A scene's request that has no room: answered with "Standard", marked
  // refused, and logged (`reason` says what is full).
  void effectRefused(cRefPtr<cEffect>& out, const std::string& name, Renderer::tEffectPayment& payment,
                     const std::string& reason);
  // Compiles the request's effect (generated text, or the file by name),
  // noting what the first few for a scene took; null when it does not
  // compile.
  cRefPtr<cEffect> effectMake(const std::string& nameOrSource, const std::vector<std::string>& defines,
                              bool generated, bool forScene);
  // Lets go of the cached effects nothing else holds that effectsSave does
  // not write and no material of the scene asks for; with `idleOnly`, only
  // those not handed out in the last kEffectsIdleFrames targets begun.
  // Whether any went.
  bool effectsUnusedDrop(bool idleOnly = false);
  // The ids of the effects the cache is letting go of, while it does.
  std::vector<int>* effectsGoing_ = nullptr;
  unsigned int occlusionQueryCount_ = 0;
  std::vector<unsigned int> occlusionQueries_;
  std::unique_ptr<Platform::cCgContext> cgContext_;
  // What init chose to make buffers with.
  std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactory_;
  std::unique_ptr<cOGLIndexBufferFactory> indexBufferFactory_;
  cResourceList targets_, activeEffects_, vertexBuffers_, indexBuffers_, textureBuffers_;
  // Objects let go of where no context of the renderer's was current, by
  // kind (eGLObject); any thread may add to them.
  std::mutex deadLock_;
  std::vector<unsigned int> deadObjects_[3];
  std::string description_;
  // The driver's strings, read by init while its context is current: the
  // description is asked for between frames too, when no context is.
  struct tDriverText {
    std::string vendor, renderer, version, extensions, wglExtensions;
  } driver_;
  void driverRead();
};

// The renderer the "gldescription" command describes: the one made last in
// this module, until it goes.
extern cOGL* rendererInstance;

// The version code of a GL_VERSION text: its first three characters "1.0"
// to "1.5" and "2.0" give 0x10 to 0x15 and 0x20; any other text 0x11.
int glVersionCode(const char* version);

// One line "    name\n" for each space-separated name, in order; runs of
// spaces are skipped. Empty for an empty or null text.
std::string extensionListAppend(const char* names);

// Reads one GL error and logs it as "GL Error: <text>\n"; nothing when
// there is none. Further queued errors are left for later calls.
void reportGlError();
// Logs a GL error as reportGlError does; nothing for GL_NO_ERROR.
void glErrorLog(unsigned int error);
// After a call that makes storage for content (a buffer's or texture's
// upload): true, with "<what> not made: GL is out of memory" logged, when
// GL ran out of memory, and the content is refused; any other error is
// logged as reportGlError logs it.
bool storageOutOfMemory(const char* what);

// The handler of the console command "gldescription".
void glDescriptionCommand(cRefPtr<Util::cContext>& context, Util::cEvent* from);

// The effect console commands: "gleffects" lists the effect cache,
// "glshoweffect" describes the cached effect of one key, "gldumppasses" is
// a switch (one argument sets it; otherwise it is logged).
void effectsList(cRefPtr<Util::cContext>& context, Util::cEvent* from);
void effectShow(cRefPtr<Util::cContext>& context, Util::cEvent* from);
void dumpPassesCommand(cRefPtr<Util::cContext>& context, Util::cEvent* from);
// The "gldumppasses" switch; nothing reads it.
extern bool dumpPasses;

// The callbacks of the effect state "VertexProgramTwoSideEnable".
bool twoSideStateSet(Platform::cCgStateAssignment& assignment);
bool twoSideStateReset(Platform::cCgStateAssignment& assignment);
bool twoSideStateValidate(Platform::cCgStateAssignment& assignment);

}  // namespace Tarnwick::Renderer_OpenGL
