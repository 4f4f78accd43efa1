// A renderer for tests: implements the renderer interface, records every
// call as a line of text, keeps what buffers are filled with, counts
// statistics the way a real renderer does, and answers effect requests with
// scripted effects (passes with layers and streams, parameters with
// semantics and pass words).
//
//   cRefPtr<cRecordingRenderer> r(new cRecordingRenderer);
//   tEffectScript script;
//   script.passes = {{"DepthOnly", 1u << kLayerDepthOnly, {kVertexPosition}}};
//   script.parameters = {{"World", "WORLD", kValueMatrix4f, 1}};
//   r->effectScriptSet("Standard", script);
//   ... code under test ...
//   EXPECT_EQ(r->callCount("draw"), 2);
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/renderer/renderer.h"

namespace Tarnwick::Test {

using Renderer::cEffect;
using Renderer::cIndexBuffer;
using Renderer::cTarget;
using Renderer::cTextureBuffer;
using Renderer::cVertexBuffer;
using Renderer::tDeviceContext;
using Renderer::tDrawRange;
using Renderer::tRenderStatistics;
using Renderer::tVertexStream;
using Util::cRefPtr;

using tAnnotations = std::vector<std::pair<std::string, std::string>>;

// One pass as the pass queries of cRecordingEffect see it. Its position in tEffectScript::passes
// is the pass number, so reordering passes also changes which pass each bit of a parameter's word
// refers to.
struct tEffectPassScript {
  std::string name;
  // For example, 0x5 puts the pass in render layers 0 and 2. The default 0 puts it in no layer, so
  // a script that leaves the mask out describes a pass no layer selects.
  unsigned int layerMask = 0;  // bit i: render layer i
  std::vector<int> streams;    // vertex component codes
  // Name and value pairs in a vector, not a map: the order written in the test is kept and a name
  // may occur twice.
  tAnnotations annotations;
};

// One parameter of a scripted effect. Its position in tEffectScript::parameters is the index that
// parameterSet and the other parameter queries take.
struct tEffectParameterScript {
  std::string name;
  std::string semantic;
  int type = 0;            // value type id
  // For example, 0x6 says that passes 1 and 2 use the parameter and pass 0 does not. The default 0
  // says that no pass uses it.
  unsigned int word = 0;   // bit p: pass p uses it
  tAnnotations annotations;
};

// A plain aggregate, so a test can fill it field by field or with braces. The renderer and the
// effects hold it by value, so the test's own copy may be changed or destroyed after it has been
// handed over.
struct tEffectScript {
  std::vector<tEffectPassScript> passes;
  std::vector<tEffectParameterScript> parameters;
  bool opaque = true;
  tAnnotations techniqueAnnotations;
};

// The constructor below takes a pointer to the renderer, which is defined last because it holds
// effects itself. The bare name is enough for a pointer.
class cRecordingRenderer;

// An effect with no shader behind it. It answers queries from its own copy of a script and keeps
// what the parameterSet overloads are given, both as a history and as the latest value per
// parameter. Since the script is a copy, registering a new one with the renderer leaves an effect
// that already exists unchanged.
class cRecordingEffect : public cEffect {
 public:
  // The name and the script come in by value, so the caller may pass temporaries.
  cRecordingEffect(const cRecordingRenderer* creator, int id, std::string name, tEffectScript script);

  int id() override { return id_; }
  // The pointer leads into name_, so it is good for as long as the effect lives. A caller that may
  // outlast the effect must copy the text.
  const char* name() override { return name_.c_str(); }
  const char* techniqueAnnotation(const char* name) override;
  bool isOpaque() override { return script_.opaque; }
  // Valid pass numbers run from 0 to one less than this. An effect with an empty script has 0
  // passes, so a loop over them does nothing.
  int passCount() override { return int(script_.passes.size()); }
  const char* passName(int pass) override;
  const char* passAnnotation(int pass, const char* name) override;
  unsigned int passLayer(int pass) override;
  int passStreamCount(int pass) override;
  int passStream(int pass, int index) override;
  int parameterCount() override { return int(script_.parameters.size()); }
  int parameterFind(const char* name) override;
  int parameterFindBySemantic(const char* semantic) override;
  const char* parameterName(int index) override;
  int parameterType(int index) override;
  const char* parameterSemantic(int index) override;
  const char* parameterAnnotation(int index, const char* name) override;
  unsigned int parameterWord(int index) override;
  void parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) override;
  // Text must arrive as a std::string. A bare literal or const char* converts to bool by a
  // built-in conversion, which C++ prefers to building a string, so it would select the bool
  // overload.
  void parameterSet(int index, const std::string& text) override;
  void parameterSet(int index, const Base::cColour& colour) override;
  void parameterSet(int index, const Base::cMatrix4<float>& matrix) override;
  void parameterSet(int index, const Base::cMatrix32<float>& matrix) override;
  void parameterSet(int index, const Base::cVector4<float>& vector) override;
  void parameterSet(int index, const Base::cVector3<float>& vector) override;
  // The argument's type picks the overload. A plain int converts equally well to float, unsigned
  // int and bool, so such a call is ambiguous and does not compile: write 1.0f, 1u or true.
  void parameterSet(int index, float value) override;
  void parameterSet(int index, unsigned int value) override;
  void parameterSet(int index, bool value) override;

  // Every parameterSet as "name=value" (the name "#i" for an index out of
  // range), in call order, and the last text per parameter ("" when unset).
  const std::vector<std::string>& sets() const { return sets_; }
  std::string value(const std::string& parameterName) const;
  // The texture last set on a parameter, or null.
  cRefPtr<cTextureBuffer> texture(const std::string& parameterName) const;
  // This is the effect's own copy, so the reference must not outlive the effect.
  const tEffectScript& script() const { return script_; }

 private:
  void record(int index, const std::string& text);
  const tEffectParameterScript* parameter(int index) const;

  int id_;
  std::string name_;
  tEffectScript script_;
  // The whole history; the class offers no call that empties it. A test that looks at one phase
  // should note the size before it and compare from there.
  std::vector<std::string> sets_;
  std::vector<std::string> values_;
  // Counted references: a texture set here stays alive at least until it is replaced or the effect
  // goes, even if the code under test lets go of it.
  std::vector<cRefPtr<cTextureBuffer>> textures_;
};

// A target without a window or pixels: it gives back the context, rectangle and flag it was given.
// The context and the offscreen mark are set at construction, while rectSet can change the
// rectangle and the flag later.
class cRecordingTarget : public cTarget {
 public:
  cRecordingTarget(const Renderer::cRendererObject* creator, tDeviceContext deviceContext,
                   const Base::cBounds2<int>& rect, bool flag, bool offscreen)
      : cTarget(creator), deviceContext_(deviceContext), rect_(rect), flag_(flag), offscreen_(offscreen) {}

  // Replaces both values without any check, so an empty rectangle is kept as given. It adds no
  // line to the renderer's record; a test sees the change through rect() and flag().
  void rectSet(const Base::cBounds2<int>& rect, bool flag) override {
    rect_ = rect;
    flag_ = flag;
  }
  tDeviceContext deviceContext() override { return deviceContext_; }
  const Base::cBounds2<int>& rect() override { return rect_; }
  bool flag() override { return flag_; }
  float aspect() override;
  // Offscreen targets answer true without touching the image; the image
  // given is kept for the test to look at.
  bool imageRead(cRefPtr<Util::cImage> image) override;

  bool offscreen() const { return offscreen_; }
  int imageReads() const { return imageReads_; }

 private:
  tDeviceContext deviceContext_;
  Base::cBounds2<int> rect_;
  bool flag_;
  bool offscreen_;
  // Counts up from 0 with no reset, so a test compares the values before and after the step it
  // checks.
  int imageReads_ = 0;
};

// Keeps its vertices: one byte vector per stream, element size from the
// stream's type.
class cRecordingVertexBuffer : public cVertexBuffer {
 public:
  cRecordingVertexBuffer(const Renderer::cRendererObject* creator, const std::vector<tVertexStream>& format,
                         int vertexCount);

// Each use declares two overrides for one element type: fill names its stream by vertex component
// code, fillStream by stream index. The macro is undefined after the last use, so it does not
// reach the files that include this header.
#define TW_RECORDING_FILL(T)                                                                           \
  int fill(int component, const T* data, unsigned first, int last, int sourceStride, int period) override; \
  bool fillStream(unsigned stream, const T* data, unsigned first, int last, int sourceStride, int period) override;
  TW_RECORDING_FILL(tVector4uc)
  TW_RECORDING_FILL(Base::cColour)
  TW_RECORDING_FILL(tVector4s)
  TW_RECORDING_FILL(tVector3s)
  TW_RECORDING_FILL(tVector2s)
  TW_RECORDING_FILL(Base::cVector4<float>)
  TW_RECORDING_FILL(Base::cVector3<float>)
  TW_RECORDING_FILL(Base::cVector2<float>)
  TW_RECORDING_FILL(float)
#undef TW_RECORDING_FILL
  int fill(int component, const void* data, unsigned first, int last, int sourceStride, int unused) override;
  // The untyped form. A pointer to one of the element types listed above prefers its own overload,
  // but a pointer to any other type, such as const int*, converts to const void* and lands here,
  // where the compiler no longer checks the element type.
  bool fillStream(unsigned stream, const void* data, unsigned first, int last, int sourceStride,
                  int period) override;

  int streamCount() override { return int(format_.size()); }
  const tVertexStream& stream(unsigned index) override;
  // Gives the caller direct access through data and stride. Step from vertex to vertex by the
  // returned stride, and end the access with unlock.
  bool lock(unsigned stream, unsigned first, unsigned last, void** data, int* stride) override;
  bool unlock() override;
  void discard() override;
  int streamFind(int component) override;
  int byteSize() override;

  int vertexCount() const { return vertexCount_; }
  // Element `vertex` of a stream, read as T (which must have the stream's
  // element size).
  template <class T>
  T element(unsigned stream, unsigned vertex) const {
    // The element is copied as sizeof(T) raw bytes, so T must be a plain type without pointers or
    // ownership. For example, element<float>(1, 2) asks for the 4 bytes of vertex 2 in stream 1.
    // Copying also avoids reading a byte vector through a pointer of another type.
    T value{};
    copyElement(stream, vertex, &value, sizeof(T));
    return value;
  }
  int discards() const { return discards_; }
  bool locked() const { return locked_; }

 private:
  // Takes the element's size and type as values in place of a template parameter, so data of
  // different element types can go through one routine.
  bool fillBytes(unsigned stream, const void* data, size_t elementSize, int elementType, unsigned first, int last,
                 int sourceStride, int period);
  void copyElement(unsigned stream, unsigned vertex, void* out, size_t size) const;

  std::vector<tVertexStream> format_;
  int vertexCount_;
  // Runs parallel to format_: entry s holds the bytes of stream s. The bytes carry no type of
  // their own, so format_ is needed to make sense of them, and the two must stay in step.
  std::vector<std::vector<uint8_t>> data_;
  // One flag for the whole buffer, not one per stream, so it cannot tell which stream is locked.
  bool locked_ = false;
  int discards_ = 0;
};

// Keeps its indices, 16 or 32 bits wide.
class cRecordingIndexBuffer : public cIndexBuffer {
 public:
  cRecordingIndexBuffer(const Renderer::cRendererObject* creator, int indexCount, bool wide);

  // The three overloads differ in the width of the source, which is independent of the buffer's
  // own width. A buffer that is not wide can hold indices up to 65535.
  bool fill(const uint32_t* data, unsigned first, int last, int sourceStride) override;
  bool fill(const uint16_t* data, unsigned first, int last, int sourceStride) override;
  bool fill(const uint8_t* data, unsigned first, int last, int sourceStride) override;
  // The pointer is untyped: the caller needs to know whether the buffer is wide to step by 4 or by
  // 2 bytes.
  bool lock(unsigned first, unsigned last, void** data) override;
  bool unlock() override;
  // Measured from the vector that wide_ selects, not from count_. Six stored indices give 24 bytes
  // when wide and 12 when not.
  int byteSize() override { return int(wide_ ? indices32_.size() * 4 : indices16_.size() * 2); }

  bool wide() const { return wide_; }
  int indexCount() const { return count_; }
  // Returns 32 bits for either width, so a test can compare indices without asking which kind of
  // buffer it has.
  uint32_t index(unsigned i) const;

 private:
  // T is the width of the source data. The width of the destination depends on wide_.
  template <class T>
  bool fillFrom(const T* data, unsigned first, int last, int sourceStride);

  int count_;
  // Decides which of the two vectors below is in use. Code that reads the indices must choose by
  // this flag, as byteSize does.
  bool wide_;
  std::vector<uint32_t> indices32_;
  std::vector<uint16_t> indices16_;
};

// A texture without device memory. Sampler settings are stored and read back, and an upload leaves
// a count, the image and the rectangle for the test to check.
class cRecordingTextureBuffer : public cTextureBuffer {
 public:
  enum eKind { k2D, kVolume, kCube, kLoaded };

  cRecordingTextureBuffer(const Renderer::cRendererObject* creator, eKind kind, int pixelFormat, int width,
                          int height, int depth, int flags, std::string fileName = {});

  void fill(const cRefPtr<Util::cImage>& image) override;
  void fillRect(const cRefPtr<Util::cImage>& image, const Base::cBounds2<int>& rect) override;
  // Zero whatever the dimensions, so textures add nothing to a memory total that the code under
  // test sums up.
  int byteSize() override { return 0; }
  // Code that waits for a texture to become resident can go on at once.
  bool isResident() override { return true; }
  int width() override { return width_; }
  int height() override { return height_; }
  int depth() override { return depth_; }
  int filter() override { return filter_; }
  void filterSet(int filter) override { filter_ = filter; }
  // Axes 0 to 2 are valid. Any other axis reads as 0, the same answer as an axis that was never
  // set.
  int wrap(int axis) override { return axis >= 0 && axis < 3 ? wrap_[axis] : 0; }
  void wrapSet(int axis, int mode) override {
    // The check keeps the write inside the three entries of wrap_. A mode for another axis is
    // dropped silently.
    if (axis >= 0 && axis < 3) wrap_[axis] = mode;
  }
  Base::cColour borderColour() override { return border_; }
  void borderColourSet(const Base::cColour& colour) override { border_ = colour; }
  int anisotropy() override { return anisotropy_; }
  // Zero is stored as 1 and other values as they are: setting 0 reads back 1, setting 8 reads back
  // 8. With the initial value of 1, anisotropy() therefore never returns 0.
  void anisotropySet(int anisotropy) override { anisotropy_ = anisotropy == 0 ? 1 : anisotropy; }
  // A new target drawing into the texture when it was made with
  // kTextureRenderTarget.
  cRefPtr<cTarget> image() override;

  eKind kind() const { return kind_; }
  int pixelFormat() const { return pixelFormat_; }
  int flags() const { return flags_; }
  const std::string& fileName() const { return fileName_; }
  // Uploads of either kind, and what the last one was given (an empty
  // rectangle for a whole fill).
  int fills() const { return fills_; }
  const cRefPtr<Util::cImage>& lastImage() const { return lastImage_; }
  const Base::cBounds2<int>& lastRect() const { return lastRect_; }

 private:
  eKind kind_;
  int pixelFormat_, width_, height_, depth_, flags_;
  std::string fileName_;
  int filter_ = 1;
  int wrap_[3] = {0, 0, 0};
  Base::cColour border_;
  int anisotropy_ = 1;
  int fills_ = 0;
  Base::cBounds2<int> lastRect_;
  // Shares the image and does not copy it. It stays alive for the test, but if the code under test
  // writes to the image after the upload, the test sees the later contents.
  cRefPtr<Util::cImage> lastImage_;
};

// Stands in for a real renderer. It keeps three views of what happened: text lines for the order
// of calls, structured entries for draws and effect requests, and the current state (target,
// effect, pass, matrices) for checks between calls. Scripts, texture files and the switches for
// refusals should be set before the code under test asks for them.
class cRecordingRenderer : public Renderer::cRenderer {
 public:
  struct tDraw {
    // Identities only: the record keeps nothing alive.
    cVertexBuffer* vertices = nullptr;
    // Compare these pointers with buffers the test still holds, and do not follow them otherwise:
    // the buffer may be gone, and a later one may have the same address.
    cIndexBuffer* indices = nullptr;
    // Draw receives a pointer and a count that belong to its caller, so the ranges are held here
    // as a copy.
    std::vector<tDrawRange> ranges;
    int pass = 0;
    int repeat = 1;
    // Minus one means no effect. It cannot be mistaken for an id, as those are counted from 0.
    int effectId = -1;
    // Held by value, so a later worldSet does not alter the draws already recorded.
    Base::cMatrix4<float> world;
  };
  using tEffectRequest = Renderer::tEffectRequest;

  cRecordingRenderer() = default;

  // Scripts: a request whose name (or, for effect text, whose whole text)
  // equals `key` gets an effect of this script; every other request gets
  // the default script when one is set, else null. Equal requests (text and
  // defines) answer the same effect.
  void effectScriptSet(const std::string& key, const tEffectScript& script) { scripts_[key] = script; }
  // Copies the script, and a second call replaces the first. The class has no call to take a
  // default away again, so a test that needs null for unknown names must not set one.
  void effectScriptDefaultSet(const tEffectScript& script) {
    defaultScript_ = script;
    // The flag is needed because an empty script is a valid default: without it, an effect with no
    // passes could not be told from no default at all.
    hasDefault_ = true;
  }
  // Files textureLoad may answer; any other name gives null.
  void textureFileAdd(const std::string& fileName) { textureFiles_.push_back(fileName); }
  // Answer of activeSet (true unless a test makes the renderer refuse).
  void activeAnswerSet(bool answer) { activeAnswer_ = answer; }

  // The record: one line per call, "name(arguments)".
  const std::vector<std::string>& calls() const { return calls_; }
  // Lines that begin with `name(`.
  int callCount(const std::string& name) const;
  // Empties the text lines and nothing else. Afterwards callCount("draw") starts again from 0,
  // while draws(), effectRequests() and effects() still include what came before.
  void callsClear() { calls_.clear(); }
  const std::vector<tDraw>& draws() const { return draws_; }
  const std::vector<tEffectRequest>& effectRequests() const { return effectRequests_; }
  // Typed as cRecordingEffect, so a test can reach sets(), value() and texture() without a cast.
  const std::vector<cRefPtr<cRecordingEffect>>& effects() const { return effects_; }

  const Base::cMatrix4<float>& projection() const { return projection_; }
  const Base::cMatrix4<float>& view() const { return view_; }
  const Base::cMatrix4<float>& world() const { return world_; }
  const std::vector<Base::cVector4<float>>& clipPlanes() const { return clipPlanes_; }
  Base::tTime time() const { return time_; }
  Base::cColour background() const { return background_; }
  // Null when no effect is current. The pointer is borrowed from the renderer's own reference, so
  // a test that wants to keep the effect must take a reference itself.
  cEffect* currentEffect() const { return effect_.get(); }
  // Minus one stands for no pass, since 0 is a valid pass number.
  int currentPass() const { return pass_; }
  cTarget* currentTarget() const { return target_.get(); }

  // cRenderer
  bool init(tDeviceContext deviceContext, int flags) override;
  bool activeSet(bool active) override;
  const char* name() override { return "Recording"; }
  const char* description() override { return "Recording Renderer"; }
  tDeviceContext deviceContext() override { return deviceContext_; }
  int flags() override { return flags_; }
  bool optionQuery() override { return false; }
  void statisticsReset() override;
  void statisticsGet(tRenderStatistics& out) override;
  bool targetBegin(const cRefPtr<cTarget>& target, int face) override;
  bool targetEnd() override;
  bool targetPresent(const cRefPtr<cTarget>& target) override;
  unsigned int frameCount() override { return frameCount_; }
  void projectionSet(const Base::cMatrix4<float>& projection) override;
  void viewSet(const Base::cMatrix4<float>& view) override;
  void worldSet(const Base::cMatrix4<float>& world, int unused) override;
  void worldReset() override;
  void fogSet(bool enabled, const Base::cColour& colour, float start, float end, float density) override;
  void backgroundSet(const Base::cColour& colour) override;
  void timeSet(Base::tTime time) override;
  void clipPlanesSet(const Base::cVector4<float>* planes, unsigned int count) override;
  void cylinderFogSet(const Base::cVector3<float>& centre, float start, float range, float densityStart,
                      float densityRange, const Base::cColour& colour) override;
  int renderBegin(const cRefPtr<cEffect>& effect) override;
  int passBegin(int pass) override;
  int passEnd(int pass) override;
  void draw(const cRefPtr<cVertexBuffer>& vertices, const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges,
            unsigned int rangeCount, int pass, int repeat) override;
  void boxDraw(const Base::cBounds3<float>& box, int pass) override;
  void trianglesDraw(const Base::cVector3<float>* vertices, int count, int pass) override;
  void quadsDraw(const Base::cVector3<float>* vertices, int count, int pass) override;
  void linesDraw(const Base::cVector3<float>* vertices, int count, int pass) override;
  void rectDraw(const Base::cBounds2<float>& rect, float depth, int pass) override;
  bool renderEnd() override;
  bool renderAll(const cRefPtr<cEffect>& effect, const cRefPtr<cVertexBuffer>& vertices,
                 const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges, unsigned int rangeCount,
                 unsigned int passMask) override;
  // Tells callers that there are no occlusion queries, so code that asks first has no valid index
  // to pass to the three calls below.
  unsigned int occlusionQueryCount() override { return 0; }
  void occlusionBegin(int index) override;
  void occlusionEnd(int index) override;
  int occlusionResult(int index, bool wait) override;
  void lineDraw(const Base::cVector3<float>& from, const Base::cVector3<float>& to,
                const Base::cColour& colour) override;
  int textDraw(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
               const char* text) override;
  int textPrintf(const Base::cVector3<float>& position, float scale, const Base::cColour& colour, const char* format,
                 ...) override;
  void boxWireDraw(const Base::cBounds3<float>& box, const Base::cColour& colour) override;
  void lineDrawWorld(const Base::cVector3<float>& from, const Base::cVector3<float>& to,
                     const Base::cColour& colour) override;
  int textDrawWorld(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
                    const char* text) override;
  int textPrintfWorld(const Base::cVector3<float>& position, float scale, const Base::cColour& colour,
                      const char* format, ...) override;
  void boxWireDrawWorld(const Base::cBounds3<float>& box, const Base::cColour& colour, bool depthTest) override;
  void lineDrawScreen(const Base::cVector2<float>& from, const Base::cVector2<float>& to,
                      const Base::cColour& colour) override;
  int textDrawScreen(const Base::cVector2<float>& pixel, float scale, const Base::cColour& colour,
                     const char* text) override;
  int textPrintfScreen(const Base::cVector2<float>& pixel, float scale, const Base::cColour& colour,
                       const char* format, ...) override;
  void rectDrawScreen(const Base::cBounds2<float>& rect, const Base::cColour& colour) override;
  // Real transforms through world, view and projection (row vectors); the
  // pixel size is that of the current target, else of the last target made.
  void projectObject(Base::cVector2<float>& out, const Base::cVector3<float>& point) override;
  void projectWorld(Base::cVector2<float>& out, const Base::cVector3<float>& point, float* depth) override;
  // The result keeps all four components, including w, whereas the two project calls deliver a
  // position in pixels.
  void transformObject(Base::cVector4<float>& out, const Base::cVector3<float>& point) override;
  void transformWorld(Base::cVector4<float>& out, const Base::cVector3<float>& point) override;
  void targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext, const Base::cBounds2<int>& rect,
                    bool flag) override;
  // Null while offscreen targets are switched off (a driver without pixel
  // buffers).
  void targetCreateOffscreen(cRefPtr<cTarget>& out, const Base::cBounds2<int>& rect, int flags) override;
  // On by default. The call just stores the switch, so offscreen targets that already exist are
  // not affected.
  void offscreenTargetsSet(bool available) { offscreenTargets_ = available; }
  void vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                          int vertexCount) override;
  void indexBufferCreate(cRefPtr<cIndexBuffer>& out, int unused, int indexCount, bool wide) override;
  // Says yes to every feature, so code under test takes the path for a capable device, while
  // optionQuery always says no.
  bool featureQuery(int) override { return true; }
  void textureCreate(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) override;
  void textureCreateVolume(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int depth,
                           int flags) override;
  void textureCreateCube(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) override;
  void textureLoad(cRefPtr<cTextureBuffer>& out, const std::string& fileName) override;
  // Payments are not charged: nothing is refused.
  void effect(cRefPtr<cEffect>& out, const std::string& nameOrSource, const std::vector<std::string>& defines,
              Renderer::tEffectPayment* payment = nullptr) override;
  // The counter for the next id doubles as the count: after ids 0, 1 and 2 it stands at 3. A
  // caller can size a table by it and index that table by effect id.
  int effectIdCount() override { return nextEffectId_; }
  void effectsSave(Util::cStream& stream) override;
  void effectsRestore(Util::cStream& stream) override;
  // Recorded, with the count of requests kept; the effects answered stay in
  // the record, and the requests kept are those of the last call.
  void effectsUnusedRelease(const std::vector<tEffectRequest>& kept) override;
  const std::vector<tEffectRequest>& effectsKept() const { return effectsKept_; }
  void effectsMaxSet(size_t max) override;
  std::string textQuery() override { return {}; }

 private:
  // Has the compiler check the arguments against the format, as for printf. The positions are 2
  // and 3, not 1 and 2, because the hidden this pointer of a member function counts as the first
  // argument.
  void record(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Starts from a vector already in clip space, so points given in object space and in world space
  // can share this last step.
  void project(Base::cVector2<float>& out, const Base::cVector4<float>& clip, float* depth);
  Base::cBounds2<int> pixelRect() const;

  // Each line needs its opening bracket straight after the name, because callCount matches both.
  // That keeps lineDrawWorld( from being counted as lineDraw.
  std::vector<std::string> calls_;
  std::vector<tDraw> draws_;
  std::vector<tEffectRequest> effectRequests_;
  std::vector<tEffectRequest> effectsKept_;
  std::map<std::string, tEffectScript> scripts_;
  tEffectScript defaultScript_;
  bool hasDefault_ = false;
  // Holds a reference to each cached effect, so an effect stays alive and is found again after the
  // code under test has dropped it. A script registered after the first request therefore does not
  // change the effect that an equal request gets from here.
  std::map<std::string, cRefPtr<cRecordingEffect>> cache_;
  std::vector<cRefPtr<cRecordingEffect>> effects_;
  std::vector<std::string> textureFiles_;
  int nextEffectId_ = 0;

  tDeviceContext deviceContext_ = nullptr;
  int flags_ = 0;
  bool activeAnswer_ = true;
  bool offscreenTargets_ = true;
  tRenderStatistics statistics_;
  unsigned int frameCount_ = 0;
  // A counted reference, so the current target stays alive while it is set here, even if the code
  // under test releases its own.
  cRefPtr<cTarget> target_;
  // Kept as a plain rectangle, so the size remains known without holding on to the target. It
  // starts empty: until a target has been made, projected points have no pixel area to map to.
  Base::cBounds2<int> lastTargetRect_{Base::cVector2<int>(0, 0), Base::cVector2<int>(0, 0)};
  cRefPtr<cEffect> effect_;
  int pass_ = -1;
  Base::cMatrix4<float> projection_, view_, world_;
  std::vector<Base::cVector4<float>> clipPlanes_;
  Base::tTime time_;
  Base::cColour background_;
};

}  // namespace Tarnwick::Test
