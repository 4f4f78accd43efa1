/*
 * Implements a renderer that draws nothing: it writes the calls it gets as text lines such as
 * "passBegin(0)" and keeps the state they set. Its buffers hold their contents in memory, so that
 * a test can read back vertices and indices, and its effects answer from scripts and note the
 * parameters set on them. The effect given to renderBegin stays current until renderEnd, and
 * draw() needs it: without one a draw leaves its text line but no tDraw and no statistics. The
 * matrices and target rectangles set on the way feed the projection methods.
 */
#include "tests/support/recording_renderer.h"

#include <cstdarg>
#include <cstring>

#include "util/base/format.h"
#include "util/system/log.h"
#include "util/value/value_types.h"
#include "util/base/text.h"

namespace Tarnwick::Test {

using namespace Tarnwick::Base;
using namespace Tarnwick::Renderer;
using Util::formatString;

namespace {

// The first entry whose key equals the name, case included. The result points into the stored
// string, so it holds only as long as the annotations stay unchanged; a null name finds nothing.
const char* annotationFind(const tAnnotations& annotations, const char* name) {
  if (!name) return nullptr;
  for (const auto& [key, value] : annotations)
    if (key == name) return value.c_str();
  return nullptr;
}

// Writes n values as one bracketed list: 1, 0.5 and 2 give "(1,0.5,2)". %g keeps six significant
// digits, so two values that differ only beyond those read the same in the recorded text.
std::string floats(const float* v, int n) {
  std::string out = "(";
  for (int i = 0; i < n; ++i) out += formatString(i ? ",%g" : "%g", double(v[i]));
  return out + ")";
}

// The order is blue, green, red, alpha: an opaque pure red reads "(0,0,255,255)". Expected texts
// in tests have to follow it.
std::string colourText(const cColour& c) {
  return formatString("(%d,%d,%d,%d)", c.blue, c.green, c.red, c.alpha);
}

std::string vectorText(const cVector3<float>& v) { return formatString("(%g,%g,%g)", v.x, v.y, v.z); }
std::string vectorText(const cVector2<float>& v) { return formatString("(%g,%g)", v.x, v.y); }

}  // namespace

// ---------------------------------------------------------------------------
// Effects

cRecordingEffect::cRecordingEffect(const cRecordingRenderer* creator, int id, std::string name, tEffectScript script)
    : cEffect(creator), id_(id), name_(std::move(name)), script_(std::move(script)) {
  // values_ and textures_ run parallel to script_.parameters, one slot for each, so a checked
  // parameter index fits all three. The size comes from the member script_, as the argument has
  // been moved from by now.
  values_.resize(script_.parameters.size());
  textures_.resize(script_.parameters.size());
}

const char* cRecordingEffect::techniqueAnnotation(const char* name) {
  return annotationFind(script_.techniqueAnnotations, name);
}

const char* cRecordingEffect::passName(int pass) {
  // passCount() bounds the index before it is cast to size_t; a negative pass would otherwise turn
  // into a huge one. The other pass methods keep the same check and answer null or 0.
  if (pass < 0 || pass >= passCount()) return nullptr;
  return script_.passes[size_t(pass)].name.c_str();
}

const char* cRecordingEffect::passAnnotation(int pass, const char* name) {
  if (pass < 0 || pass >= passCount()) return nullptr;
  // Null has two meanings here: no such pass, or a pass without that annotation.
  return annotationFind(script_.passes[size_t(pass)].annotations, name);
}

unsigned int cRecordingEffect::passLayer(int pass) {
  if (pass < 0 || pass >= passCount()) return 0;
  return script_.passes[size_t(pass)].layerMask;
}

int cRecordingEffect::passStreamCount(int pass) {
  if (pass < 0 || pass >= passCount()) return 0;
  return int(script_.passes[size_t(pass)].streams.size());
}

int cRecordingEffect::passStream(int pass, int index) {
  if (pass < 0 || pass >= passCount()) return 0;
  const auto& streams = script_.passes[size_t(pass)].streams;
  // A stream index outside the pass gives 0, the same answer as for a pass that does not exist, so
  // callers take the range from passStreamCount.
  if (index < 0 || size_t(index) >= streams.size()) return 0;
  return streams[size_t(index)];
}

// Ignores ASCII case, unlike value() and texture(), which compare the name exactly: "DIFFUSE"
// finds the parameter "Diffuse" here but gives an empty string there. With two matches the lower
// index wins, and a null name gives -1.
int cRecordingEffect::parameterFind(const char* name) {
  for (size_t i = 0; i < script_.parameters.size(); ++i)
    if (name && Util::asciiEqualNoCase(script_.parameters[i].name, name)) return int(i);
  return -1;
}

// Semantics are compared with case, unlike names in parameterFind; the first match wins.
int cRecordingEffect::parameterFindBySemantic(const char* semantic) {
  if (!semantic) return -1;
  for (size_t i = 0; i < script_.parameters.size(); ++i)
    if (script_.parameters[i].semantic == semantic) return int(i);
  return -1;
}

// The one bounds check behind the parameter getters and record(): null for an index out of range,
// including the -1 that a failed parameterFind returns.
const tEffectParameterScript* cRecordingEffect::parameter(int index) const {
  if (index < 0 || size_t(index) >= script_.parameters.size()) return nullptr;
  return &script_.parameters[size_t(index)];
}

const char* cRecordingEffect::parameterName(int index) {
  const auto* p = parameter(index);
  return p ? p->name.c_str() : nullptr;
}

int cRecordingEffect::parameterType(int index) {
  const auto* p = parameter(index);
  return p ? p->type : 0;
}

const char* cRecordingEffect::parameterSemantic(int index) {
  const auto* p = parameter(index);
  return p ? p->semantic.c_str() : nullptr;
}

const char* cRecordingEffect::parameterAnnotation(int index, const char* name) {
  const auto* p = parameter(index);
  return p ? annotationFind(p->annotations, name) : nullptr;
}

unsigned int cRecordingEffect::parameterWord(int index) {
  const auto* p = parameter(index);
  return p ? p->word : 0;
}

// Each parameterSet ends here. The set is added to sets_ even for an unknown index, so that a test
// can see the attempt: index 7 without a parameter gives "#7=..." and touches no value. For a
// known one, values_ keeps the latest text while sets_ keeps the whole sequence.
void cRecordingEffect::record(int index, const std::string& text) {
  const auto* p = parameter(index);
  sets_.push_back((p ? p->name : formatString("#%d", index)) + "=" + text);
  if (p) values_[size_t(index)] = text;
}

// The text of the last set, in the form record() was given: a float 1 reads "1", an unsigned 1
// reads "1u" and a string keeps its quotes. Empty when the parameter is unknown or has not been
// set.
std::string cRecordingEffect::value(const std::string& parameterName) const {
  for (size_t i = 0; i < script_.parameters.size(); ++i)
    if (script_.parameters[i].name == parameterName) return values_[i];
  return {};
}

cRefPtr<cTextureBuffer> cRecordingEffect::texture(const std::string& parameterName) const {
  for (size_t i = 0; i < script_.parameters.size(); ++i)
    if (script_.parameters[i].name == parameterName) return textures_[i];
  return nullptr;
}

// The text tells only whether a texture was given, so the object itself goes to textures_, where
// texture() finds it. Setting null replaces an earlier texture. The index is checked first because
// textures_ has no slot for an unknown one.
void cRecordingEffect::parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) {
  if (parameter(index)) textures_[size_t(index)] = texture;
  record(index, texture ? "texture" : "null");
}
void cRecordingEffect::parameterSet(int index, const std::string& text) { record(index, "\"" + text + "\""); }
void cRecordingEffect::parameterSet(int index, const cColour& colour) { record(index, colourText(colour)); }
void cRecordingEffect::parameterSet(int index, const cMatrix4<float>& matrix) { record(index, floats(matrix.m, 16)); }
// A 3 by 2 matrix has six elements, against the sixteen above; the count must match the array, as
// floats() reads exactly that many.
void cRecordingEffect::parameterSet(int index, const cMatrix32<float>& matrix) { record(index, floats(matrix.m, 6)); }
void cRecordingEffect::parameterSet(int index, const cVector4<float>& v) {
  // Copied into an array first, since floats() reads its values from consecutive memory.
  const float f[4] = {v.x, v.y, v.z, v.w};
  record(index, floats(f, 4));
}
void cRecordingEffect::parameterSet(int index, const cVector3<float>& v) { record(index, vectorText(v)); }
void cRecordingEffect::parameterSet(int index, float value) { record(index, formatString("%g", double(value))); }
void cRecordingEffect::parameterSet(int index, unsigned int value) { record(index, formatString("%uu", value)); }
void cRecordingEffect::parameterSet(int index, bool value) { record(index, value ? "true" : "false"); }

// ---------------------------------------------------------------------------
// Targets

float cRecordingTarget::aspect() {
  const int width = rect_.max.x - rect_.min.x;
  const int height = rect_.max.y - rect_.min.y;
  if (width == 0 || height == 0) return 1.0f;
  return float(width) / float(height);
}

// Counts the attempt even when it fails, and leaves the image's pixels as they are. True needs
// both an offscreen target and an image.
bool cRecordingTarget::imageRead(cRefPtr<Util::cImage> image) {
  ++imageReads_;
  return offscreen_ && image;
}

// ---------------------------------------------------------------------------
// Vertex buffers

cRecordingVertexBuffer::cRecordingVertexBuffer(const cRendererObject* creator, const std::vector<tVertexStream>& format,
                                               int vertexCount)
    : cVertexBuffer(creator), format_(format), vertexCount_(vertexCount < 0 ? 0 : vertexCount) {
  // One byte array for each stream, in the order of the format, rather than one interleaved block.
  // The size uses vertexCount_, which is already clamped to zero for a negative count; the raw
  // argument would become a huge size here.
  for (const tVertexStream& s : format_) data_.emplace_back(size_t(vertexTypeSize(s.type)) * size_t(vertexCount_));
}

// The typed and untyped fills meet here. The vertices written are first up to but not including
// last, and a negative last means up to the end of the buffer. Nothing is written unless the
// checks pass; an empty range passes and returns true.
bool cRecordingVertexBuffer::fillBytes(unsigned stream, const void* data, size_t elementSize, int elementType,
                                       unsigned first, int last, int sourceStride, int period) {
  if (stream >= format_.size() || !data) return false;
  const tVertexStream& s = format_[stream];
  // A size of 0 marks a type without a vertex layout and is refused below. A negative elementType
  // skips the type comparison and leaves the size as the only test.
  const size_t size = size_t(vertexTypeSize(s.type));
  // The element type must be the stream's (Colour and Vector4uc share a
  // layout, as do the other same-sized pairs only by accident: be strict).
  if (size == 0 || size != elementSize || (elementType >= 0 && elementType != s.type &&
                                           !(elementType == Util::kValueColour && s.type == Util::kValueVector4uc) &&
                                           !(elementType == Util::kValueVector4uc && s.type == Util::kValueColour)))
    return false;
  const unsigned end = last < 0 ? unsigned(vertexCount_) : unsigned(last);
  // Both comparisons are needed: the first rejects a reversed range, the second one that runs past
  // the buffer.
  if (first > end || end > unsigned(vertexCount_)) return false;
  // A stride of 0 means that the source elements lie directly one after another.
  const size_t stride = sourceStride ? size_t(sourceStride) : size;
  const auto* source = static_cast<const uint8_t*>(data);
  // n counts source elements and starts at 0 whatever first is: data points to the element meant
  // for vertex first, not for vertex 0.
  size_t n = 0;
  for (unsigned v = first; v < end; ++v) {
    std::memcpy(&data_[stream][size_t(v) * size], source + n * stride, size);
    ++n;
    // Starts the source over after period elements, so a short pattern fills a longer range: with
    // first 0, last 6 and period 4 the vertices get elements 0, 1, 2, 3, 0, 1. A period of 0 reads
    // straight on.
    if (period > 0 && n == size_t(period)) n = 0;
  }
  return true;
}

// Defines, for one element type, the fill by component and the fill by stream number. The fill by
// component returns an int with three outcomes: -1 when the format has no such component, 0 when
// fillBytes refuses the data, 1 when it was written. A plain test for non-zero would therefore
// take a missing component for success.
#define TW_RECORDING_FILL(T, id)                                                                              \
  int cRecordingVertexBuffer::fill(int component, const T* data, unsigned first, int last, int sourceStride,  \
                                   int period) {                                                              \
    const int stream = streamFind(component);                                                                 \
    if (stream < 0) return -1;                                                                                \
    return fillStream(unsigned(stream), data, first, last, sourceStride, period);                             \
  }                                                                                                           \
  bool cRecordingVertexBuffer::fillStream(unsigned stream, const T* data, unsigned first, int last,           \
                                          int sourceStride, int period) {                                     \
    return fillBytes(stream, data, sizeof(T), id, first, last, sourceStride, period);                         \
  }
// T and its id have to describe the same layout: fillBytes compares sizeof(T) with the stream's
// element size and the id with the stream's type.
TW_RECORDING_FILL(tVector4uc, Util::kValueVector4uc)
TW_RECORDING_FILL(cColour, Util::kValueColour)
TW_RECORDING_FILL(tVector4s, Util::kValueVector4s)
TW_RECORDING_FILL(tVector3s, Util::kValueVector3s)
TW_RECORDING_FILL(tVector2s, Util::kValueVector2s)
TW_RECORDING_FILL(cVector4<float>, Util::kValueVector4f)
TW_RECORDING_FILL(cVector3<float>, Util::kValueVector3f)
TW_RECORDING_FILL(cVector2<float>, Util::kValueVector2f)
TW_RECORDING_FILL(float, Util::kValueFloat)
#undef TW_RECORDING_FILL

int cRecordingVertexBuffer::fill(int component, const void* data, unsigned first, int last, int sourceStride, int) {
  // As in the typed versions, -1 tells a missing component from a refused fill, which is 0.
  const int stream = streamFind(component);
  if (stream < 0) return -1;
  return fillStream(unsigned(stream), data, first, last, sourceStride, 0);
}

// Untyped data carries no layout to compare, so the stream's own type and size are handed to
// fillBytes and its type test is met by construction. The caller must supply elements in exactly
// that layout.
bool cRecordingVertexBuffer::fillStream(unsigned stream, const void* data, unsigned first, int last,
                                        int sourceStride, int period) {
  if (stream >= format_.size()) return false;
  const int type = format_[stream].type;
  switch (type) {
    case Util::kValueFloat:
    case Util::kValueVector2s:
    case Util::kValueVector3s:
    case Util::kValueVector4s:
    case Util::kValueVector4uc:
    case Util::kValueVector2f:
    case Util::kValueVector3f:
    case Util::kValueVector4f:
    case Util::kValueColour:
      return fillBytes(stream, data, size_t(vertexTypeSize(type)), type, first, last, sourceStride, period);
    // A stream of another type cannot be filled from untyped data, even when its index is valid.
    default:
      return false;
  }
}

const tVertexStream& cRecordingVertexBuffer::stream(unsigned index) {
  // The result is a reference, so an index out of range needs an object that outlives the call;
  // the static default-constructed stream serves for that.
  static const tVertexStream none;
  if (index >= format_.size()) return none;
  return format_[index];
}

// Gives direct access to one stream's array, starting at vertex first. last is used for the range
// check alone, and first equal to last is accepted. On failure *data and *stride stay as they
// were.
bool cRecordingVertexBuffer::lock(unsigned stream, unsigned first, unsigned last, void** data, int* stride) {
  // One flag covers the whole buffer: while a stream is locked, a lock on another stream fails
  // too, until unlock().
  if (stream >= format_.size() || !data || locked_) return false;
  if (first > last || last > unsigned(vertexCount_)) return false;
  const int size = vertexTypeSize(format_[stream].type);
  *data = data_[stream].data() + size_t(first) * size_t(size);
  // The stride equals the element size because streams are stored apart; a caller that steps by it
  // also works with interleaved buffers.
  if (stride) *stride = size;
  locked_ = true;
  return true;
}

bool cRecordingVertexBuffer::unlock() {
  // Reports whether a lock was held, so an unlock without a lock, or a second one, returns false.
  const bool was = locked_;
  locked_ = false;
  return was;
}

// Counts the calls and leaves the vertex data as it was.
void cRecordingVertexBuffer::discard() { ++discards_; }

// When a component stands in the format more than once, the first stream is taken.
int cRecordingVertexBuffer::streamFind(int component) {
  for (size_t i = 0; i < format_.size(); ++i)
    if (format_[i].component == component) return int(i);
  return -1;
}

// Sums the element sizes over the streams, then multiplies by the vertex count: streams of 12 and
// 4 bytes with 100 vertices give 1600. draw() adds this to the statistics.
int cRecordingVertexBuffer::byteSize() {
  int size = 0;
  for (const tVertexStream& s : format_) size += vertexTypeSize(s.type);
  return size * vertexCount_;
}

// Copies one vertex's element out for a test. On a bad index or a size other than the element's,
// out is left untouched and nothing is reported, so the caller should give it a known value first.
void cRecordingVertexBuffer::copyElement(unsigned stream, unsigned vertex, void* out, size_t size) const {
  if (stream >= format_.size() || vertex >= unsigned(vertexCount_)) return;
  const size_t element = size_t(vertexTypeSize(format_[stream].type));
  if (size != element) return;
  std::memcpy(out, &data_[stream][size_t(vertex) * element], size);
}

// ---------------------------------------------------------------------------
// Index buffers

cRecordingIndexBuffer::cRecordingIndexBuffer(const cRendererObject* creator, int indexCount, bool wide)
    : cIndexBuffer(creator), count_(indexCount < 0 ? 0 : indexCount), wide_(wide) {
  // Only the array of the chosen width gets a size; the other stays empty. Each access must
  // therefore ask wide_ first.
  if (wide_)
    indices32_.resize(size_t(count_));
  else
    indices16_.resize(size_t(count_));
}

// The three fills share this code: it reads elements of T and converts them to the buffer's own
// width. The range follows the rules of the vertex buffer: last is excluded, negative means the
// end, and data belongs to index first.
template <class T>
bool cRecordingIndexBuffer::fillFrom(const T* data, unsigned first, int last, int sourceStride) {
  if (!data) return false;
  const unsigned end = last < 0 ? unsigned(count_) : unsigned(last);
  if (first > end || end > unsigned(count_)) return false;
  const size_t stride = sourceStride ? size_t(sourceStride) : sizeof(T);
  const auto* source = reinterpret_cast<const uint8_t*>(data);
  for (unsigned i = first; i < end; ++i) {
    T value;
    // Copied by memcpy, as a caller's stride may leave an element at an address not aligned for T.
    std::memcpy(&value, source + size_t(i - first) * stride, sizeof(T));
    // A 16-bit buffer keeps the low 16 bits of a 32-bit source value: 65537 is stored as 1.
    if (wide_)
      indices32_[i] = uint32_t(value);
    else
      indices16_[i] = uint16_t(value);
  }
  return true;
}

bool cRecordingIndexBuffer::fill(const uint32_t* data, unsigned first, int last, int sourceStride) {
  return fillFrom(data, first, last, sourceStride);
}
bool cRecordingIndexBuffer::fill(const uint16_t* data, unsigned first, int last, int sourceStride) {
  return fillFrom(data, first, last, sourceStride);
}
bool cRecordingIndexBuffer::fill(const uint8_t* data, unsigned first, int last, int sourceStride) {
  return fillFrom(data, first, last, sourceStride);
}

bool cRecordingIndexBuffer::lock(unsigned first, unsigned last, void** data) {
  // The pointer is to 32-bit or 16-bit elements depending on wide_, and the call does not say
  // which; the caller has to know the width it created the buffer with.
  if (!data || first > last || last > unsigned(count_)) return false;
  *data = wide_ ? static_cast<void*>(indices32_.data()) : static_cast<void*>(indices16_.data());
  return true;
}

// Locks are not tracked for index buffers, so this succeeds without a lock as well.
bool cRecordingIndexBuffer::unlock() { return true; }

uint32_t cRecordingIndexBuffer::index(unsigned i) const {
  // Out of range gives 0, which is also a valid index value; a test has to check the count
  // separately.
  if (i >= unsigned(count_)) return 0;
  return wide_ ? indices32_[i] : indices16_[i];
}

// ---------------------------------------------------------------------------
// Textures

cRecordingTextureBuffer::cRecordingTextureBuffer(const cRendererObject* creator, eKind kind, int pixelFormat,
                                                 int width, int height, int depth, int flags, std::string fileName)
    : cTextureBuffer(creator),
      kind_(kind),
      pixelFormat_(pixelFormat),
      width_(width),
      height_(height),
      depth_(depth),
      flags_(flags),
      fileName_(std::move(fileName)) {}

// No pixels are copied: lastImage_ refers to the image given, for the test to inspect.
void cRecordingTextureBuffer::fill(const cRefPtr<Util::cImage>& image) {
  ++fills_;
  lastImage_ = image;
  // Cleared so that a rectangle from an earlier fillRect is not taken for part of this fill.
  lastRect_ = cBounds2<int>();
}

void cRecordingTextureBuffer::fillRect(const cRefPtr<Util::cImage>& image, const cBounds2<int>& rect) {
  ++fills_;
  lastImage_ = image;
  lastRect_ = rect;
}

cRefPtr<cTarget> cRecordingTextureBuffer::image() {
  // Only a texture created with the render target flag can be drawn into; others give null.
  if (!(flags_ & kTextureRenderTarget)) return nullptr;
  // Each call makes a new target of the texture's full size, so counts such as imageReads_ do not
  // carry over from one call to the next. The texture, not the renderer, is passed as its creator.
  return cRefPtr<cTarget>(
      new cRecordingTarget(this, nullptr, cBounds2<int>(cVector2<int>(0, 0), cVector2<int>(width_, height_)),
                           false, true));
}

// ---------------------------------------------------------------------------
// The renderer

void cRecordingRenderer::record(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A line has 1024 bytes to fit in, terminator included. Sixteen matrix values of at most 12
  // characters each, with commas and brackets, take 209 and stay well below that.
  char buffer[1024];
  Util::formatC(buffer, sizeof buffer, format, args);
  va_end(args);
  calls_.emplace_back(buffer);
}

// Counts recorded lines that begin with the name and an opening bracket. The bracket keeps
// "lineDraw" from counting "lineDrawWorld(...)" as well. Calls that pass through another method
// are found under that method's name: textPrintf under textDraw, and renderAll under renderBegin,
// draw and renderEnd.
int cRecordingRenderer::callCount(const std::string& name) const {
  const std::string prefix = name + "(";
  int n = 0;
  for (const std::string& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

bool cRecordingRenderer::init(tDeviceContext deviceContext, int flags) {
  record("init(%s, 0x%x)", deviceContext ? "dc" : "null", unsigned(flags));
  // Kept for targetCreate, which falls back on it when it is given no device context.
  deviceContext_ = deviceContext;
  flags_ = flags;
  return true;
}

bool cRecordingRenderer::activeSet(bool active) {
  record("activeSet(%s)", active ? "true" : "false");
  // The answer is activeAnswer_ whatever state was asked for, so a refusal can be played through.
  return activeAnswer_;
}

void cRecordingRenderer::statisticsReset() {
  record("statisticsReset()");
  // Clears the counters in statistics_ only; frameCount_, the recorded calls and draws_ go on.
  statistics_ = tRenderStatistics();
}

void cRecordingRenderer::statisticsGet(tRenderStatistics& out) {
  record("statisticsGet()");
  out = statistics_;
}

bool cRecordingRenderer::targetBegin(const cRefPtr<cTarget>& target, int face) {
  record("targetBegin(%s, %d)", target ? "target" : "null", face);
  target_ = target;
  // Remembered beyond targetEnd, so that projection still has a size when no target is active. A
  // null target leaves the earlier rectangle in place.
  if (target) lastTargetRect_ = target->rect();
  return true;
}

bool cRecordingRenderer::targetEnd() {
  record("targetEnd()");
  target_ = nullptr;
  return true;
}

bool cRecordingRenderer::targetPresent(const cRefPtr<cTarget>& target) {
  record("targetPresent(%s)", target ? "target" : "null");
  ++statistics_.frames;
  // Counted a second time outside statistics_, so this total survives statisticsReset.
  ++frameCount_;
  return true;
}

void cRecordingRenderer::projectionSet(const cMatrix4<float>& projection) {
  // The format has no brackets because floats() brings its own; the line reads
  // "projectionSet(...)" and callCount finds it like the others.
  record("projectionSet%s", floats(projection.m, 16).c_str());
  projection_ = projection;
}

void cRecordingRenderer::viewSet(const cMatrix4<float>& view) {
  record("viewSet%s", floats(view.m, 16).c_str());
  view_ = view;
}

void cRecordingRenderer::worldSet(const cMatrix4<float>& world, int) {
  record("worldSet%s", floats(world.m, 16).c_str());
  // Used by transformObject and copied into each accepted draw.
  world_ = world;
}

void cRecordingRenderer::worldReset() {
  record("worldReset()");
  world_ = cMatrix4<float>();
}

void cRecordingRenderer::fogSet(bool enabled, const cColour& colour, float start, float end, float density) {
  record("fogSet(%s, %s, %g, %g, %g)", enabled ? "true" : "false", colourText(colour).c_str(), double(start),
         double(end), double(density));
}

void cRecordingRenderer::backgroundSet(const cColour& colour) {
  record("backgroundSet(%s)", colourText(colour).c_str());
  background_ = colour;
}

void cRecordingRenderer::timeSet(tTime time) {
  record("timeSet(%u)", time.v);
  time_ = time;
}

void cRecordingRenderer::clipPlanesSet(const cVector4<float>* planes, unsigned int count) {
  record("clipPlanesSet(%u)", count);
  constexpr unsigned kMax = 6;
  // More than six planes are refused with an error, and the planes set before stay in force. The
  // call has been recorded by then, so its line shows the count that was asked for.
  if (count > kMax) {
    Util::logError("Try to use %d clip planes, only %d supported\n", int(count), int(kMax));
    return;
  }
  // Null planes make an empty range, which clears the list whatever count says.
  clipPlanes_.assign(planes, planes ? planes + count : planes);
}

void cRecordingRenderer::cylinderFogSet(const cVector3<float>& centre, float start, float range, float densityStart,
                                        float densityRange, const cColour& colour) {
  record("cylinderFogSet(%s, %g, %g, %g, %g, %s)", vectorText(centre).c_str(), double(start), double(range),
         double(densityStart), double(densityRange), colourText(colour).c_str());
}

// Makes the effect current and returns how many passes the caller should run. Null logs an error
// and returns 0, so a loop over the passes does nothing; an effect that was current before is not
// replaced.
int cRecordingRenderer::renderBegin(const cRefPtr<cEffect>& effect) {
  if (!effect) {
    record("renderBegin(null)");
    Util::logError("renderBegin: effect == 0\n");
    return 0;
  }
  record("renderBegin(%s#%d)", effect->name(), effect->id());
  effect_ = effect;
  // -1 means that no pass is open, which lets draw() use the pass number given to it.
  pass_ = -1;
  ++statistics_.materials;
  return effect->passCount();
}

int cRecordingRenderer::passBegin(int pass) {
  record("passBegin(%d)", pass);
  // The number is taken as it is, without a check against the effect's pass count.
  pass_ = pass;
  return pass;
}

int cRecordingRenderer::passEnd(int pass) {
  record("passEnd(%d)", pass);
  pass_ = -1;
  return pass;
}

void cRecordingRenderer::draw(const cRefPtr<cVertexBuffer>& vertices, const cRefPtr<cIndexBuffer>& indices,
                              const tDrawRange* ranges, unsigned int rangeCount, int pass, int repeat) {
  // Recorded before the checks, so the line also appears for a draw that is turned down. To count
  // accepted draws, look at draws_, not at the call list.
  record("draw(%s, %s, %u, %d, %d)", vertices ? "vb" : "null", indices ? "ib" : "null", rangeCount, pass, repeat);
  // Null ranges are allowed with a count of 0, which gives a tDraw without ranges and adds nothing
  // to the statistics.
  if (!effect_ || !vertices || repeat == 0 || (!ranges && rangeCount)) return;
  tDraw d;
  d.vertices = vertices.get();
  d.indices = indices.get();
  d.ranges.assign(ranges, ranges + rangeCount);
  // A pass opened by passBegin takes precedence over the argument: with pass 2 open, draw(..., 0,
  // 1) is stored as pass 2. The argument counts only when none is open, as in renderAll.
  d.pass = pass_ >= 0 ? pass_ : pass;
  d.repeat = repeat;
  d.effectId = effect_->id();
  // Copied at the time of the draw, so a later worldSet does not change draws already stored.
  d.world = world_;
  draws_.push_back(std::move(d));
  for (unsigned i = 0; i < rangeCount; ++i) {
    // Repeats multiply the elements, not the draw calls: a range with count 36 and repeat 2 hands
    // 72 to primitiveCount and still adds one draw call.
    const uint32_t n = ranges[i].count * uint32_t(repeat);
    ++statistics_.drawCalls;
    statistics_.primitives += int32_t(primitiveCount(ranges[i].primitive, n));
    // The whole buffer's size is added for each range, not the part it uses: two ranges over a
    // 1600-byte buffer add 3200.
    statistics_.vertexBytes += vertices->byteSize();
    if (indices) statistics_.indexBytes += indices->byteSize();
  }
}

// This and the next four methods leave just a text line: they need no current effect and change
// neither draws_ nor the statistics.
void cRecordingRenderer::boxDraw(const cBounds3<float>&, int pass) { record("boxDraw(%d)", pass); }
void cRecordingRenderer::trianglesDraw(const cVector3<float>*, int count, int pass) {
  record("trianglesDraw(%d, %d)", count, pass);
}
void cRecordingRenderer::quadsDraw(const cVector3<float>*, int count, int pass) {
  record("quadsDraw(%d, %d)", count, pass);
}
void cRecordingRenderer::linesDraw(const cVector3<float>*, int count, int pass) {
  record("linesDraw(%d, %d)", count, pass);
}
void cRecordingRenderer::rectDraw(const cBounds2<float>& rect, float depth, int pass) {
  record("rectDraw((%g,%g,%g,%g), %g, %d)", rect.min.x, rect.min.y, rect.max.x, rect.max.y, double(depth), pass);
}

bool cRecordingRenderer::renderEnd() {
  record("renderEnd()");
  // Catches an end without a begin, and a second end in a row, since the first one clears effect_.
  if (!effect_) {
    Util::logError("renderEnd: effect == 0\n");
    return false;
  }
  effect_ = nullptr;
  pass_ = -1;
  return true;
}

// Draws the passes selected by passMask, one bit for each: mask 5 with three passes draws 0 and 2.
// A null effect runs no pass, and when no effect was current before, renderEnd then fails with an
// error of its own and the result is false.
bool cRecordingRenderer::renderAll(const cRefPtr<cEffect>& effect, const cRefPtr<cVertexBuffer>& vertices,
                                   const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges,
                                   unsigned int rangeCount, unsigned int passMask) {
  const int passes = renderBegin(effect);
  // The limit of 32 keeps the shift below the width of the mask, where it would be undefined.
  for (int p = 0; p < passes && p < 32; ++p)
    if (passMask & (1u << p)) draw(vertices, indices, ranges, rangeCount, p, 1);
  return renderEnd();
}

void cRecordingRenderer::occlusionBegin(int index) { record("occlusionBegin(%d)", index); }
void cRecordingRenderer::occlusionEnd(int index) { record("occlusionEnd(%d)", index); }
int cRecordingRenderer::occlusionResult(int index, bool wait) {
  record("occlusionResult(%d, %s)", index, wait ? "true" : "false");
  // The same answer for every query, whether or not the caller waits and whether or not the query
  // was begun.
  return 2;
}

void cRecordingRenderer::lineDraw(const cVector3<float>& from, const cVector3<float>& to, const cColour& colour) {
  record("lineDraw(%s, %s, %s)", vectorText(from).c_str(), vectorText(to).c_str(), colourText(colour).c_str());
}

int cRecordingRenderer::textDraw(const cVector3<float>& position, float scale, const cColour& colour,
                                 const char* text) {
  record("textDraw(%s, %g, %s, \"%s\")", vectorText(position).c_str(), double(scale), colourText(colour).c_str(),
         text ? text : "");
  // Returns the length in bytes. Null text is recorded as an empty string and gives 0.
  return text ? int(std::strlen(text)) : 0;
}

int cRecordingRenderer::textPrintf(const cVector3<float>& position, float scale, const cColour& colour,
                                   const char* format, ...) {
  // Formatted here and handed to textDraw, so the line is recorded under "textDraw" with the
  // finished text, and the result is that text's length. The buffer leaves room for 255 characters
  // and the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  Util::formatC(text, sizeof text, format ? format : "", args);
  va_end(args);
  return textDraw(position, scale, colour, text);
}

void cRecordingRenderer::boxWireDraw(const cBounds3<float>& box, const cColour& colour) {
  record("boxWireDraw(%s, %s, %s)", vectorText(box.min).c_str(), vectorText(box.max).c_str(),
         colourText(colour).c_str());
}

void cRecordingRenderer::lineDrawWorld(const cVector3<float>& from, const cVector3<float>& to,
                                       const cColour& colour) {
  record("lineDrawWorld(%s, %s, %s)", vectorText(from).c_str(), vectorText(to).c_str(), colourText(colour).c_str());
}

int cRecordingRenderer::textDrawWorld(const cVector3<float>& position, float scale, const cColour& colour,
                                      const char* text) {
  record("textDrawWorld(%s, %g, %s, \"%s\")", vectorText(position).c_str(), double(scale),
         colourText(colour).c_str(), text ? text : "");
  return text ? int(std::strlen(text)) : 0;
}

int cRecordingRenderer::textPrintfWorld(const cVector3<float>& position, float scale, const cColour& colour,
                                        const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  Util::formatC(text, sizeof text, format ? format : "", args);
  va_end(args);
  // Goes through textDrawWorld, so a test looks for that name and not for the printf form.
  return textDrawWorld(position, scale, colour, text);
}

void cRecordingRenderer::boxWireDrawWorld(const cBounds3<float>& box, const cColour& colour, bool depthTest) {
  record("boxWireDrawWorld(%s, %s, %s, %s)", vectorText(box.min).c_str(), vectorText(box.max).c_str(),
         colourText(colour).c_str(), depthTest ? "true" : "false");
}

void cRecordingRenderer::lineDrawScreen(const cVector2<float>& from, const cVector2<float>& to,
                                        const cColour& colour) {
  record("lineDrawScreen(%s, %s, %s)", vectorText(from).c_str(), vectorText(to).c_str(),
         colourText(colour).c_str());
}

int cRecordingRenderer::textDrawScreen(const cVector2<float>& pixel, float scale, const cColour& colour,
                                       const char* text) {
  record("textDrawScreen(%s, %g, %s, \"%s\")", vectorText(pixel).c_str(), double(scale), colourText(colour).c_str(),
         text ? text : "");
  return text ? int(std::strlen(text)) : 0;
}

int cRecordingRenderer::textPrintfScreen(const cVector2<float>& pixel, float scale, const cColour& colour,
                                         const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  Util::formatC(text, sizeof text, format ? format : "", args);
  va_end(args);
  // Goes through textDrawScreen in the same way, with a pixel position in place of a point in
  // space.
  return textDrawScreen(pixel, scale, colour, text);
}

void cRecordingRenderer::rectDrawScreen(const cBounds2<float>& rect, const cColour& colour) {
  record("rectDrawScreen((%g,%g,%g,%g), %s)", rect.min.x, rect.min.y, rect.max.x, rect.max.y,
         colourText(colour).c_str());
}

// The active target's rectangle, else the one last begun or created. This lets code project points
// before targetBegin and after targetEnd.
cBounds2<int> cRecordingRenderer::pixelRect() const { return target_ ? target_->rect() : lastTargetRect_; }

// Divides by w and maps -1..1 onto the target's size, with y growing in the same direction as in
// clip space. In 640 x 480, clip (1, -1, 0, 2) becomes (0.5, -0.5) after the division, then pixel
// (480, 120) and depth 0.5.
void cRecordingRenderer::project(cVector2<float>& out, const cVector4<float>& clip, float* depth) {
  const cBounds2<int> rect = pixelRect();
  // A w of 0 counts as 1, which keeps the division defined.
  const float w = clip.w != 0.0f ? clip.w : 1.0f;
  const float width = float(rect.max.x - rect.min.x);
  const float height = float(rect.max.y - rect.min.y);
  out = cVector2<float>(width * (clip.x / w + 1.0f) / 2.0f, height * (clip.y / w + 1.0f) / 2.0f);
  if (depth) *depth = (clip.z / w + 1.0f) / 2.0f;
}

void cRecordingRenderer::projectObject(cVector2<float>& out, const cVector3<float>& point) {
  cVector4<float> clip;
  transformObject(clip, point);
  // Null for depth: callers of this form get the pixel position only.
  project(out, clip, nullptr);
}

void cRecordingRenderer::projectWorld(cVector2<float>& out, const cVector3<float>& point, float* depth) {
  cVector4<float> clip;
  transformWorld(clip, point);
  project(out, clip, depth);
}

void cRecordingRenderer::transformObject(cVector4<float>& out, const cVector3<float>& point) {
  // Points are row vectors, so the matrices apply from left to right: world, view, projection.
  // Another order would give different positions.
  out = cVector4<float>(point, 1.0f) * world_ * view_ * projection_;
}

void cRecordingRenderer::transformWorld(cVector4<float>& out, const cVector3<float>& point) {
  // The point is already in world space, so world_ is left out; a worldSet does not affect it.
  out = cVector4<float>(point, 1.0f) * view_ * projection_;
}

void cRecordingRenderer::targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext,
                                      const cBounds2<int>& rect, bool flag) {
  record("targetCreate(%s, (%d,%d,%d,%d), %s)", deviceContext ? "dc" : "null", rect.min.x, rect.min.y, rect.max.x,
         rect.max.y, flag ? "true" : "false");
  // Without a device context the one from init() is used, while the recorded line still says
  // "null", as the caller passed it.
  out = new cRecordingTarget(this, deviceContext ? deviceContext : deviceContext_, rect, flag, false);
  // Taken at creation already, so projection works with this size before the target is begun.
  lastTargetRect_ = rect;
}

void cRecordingRenderer::targetCreateOffscreen(cRefPtr<cTarget>& out, const cBounds2<int>& rect, int flags) {
  record("targetCreateOffscreen((%d,%d,%d,%d), 0x%x)", rect.min.x, rect.min.y, rect.max.x, rect.max.y,
         unsigned(flags));
  // With offscreenTargets_ off, out becomes null, which lets a test follow the path of a caller
  // that gets no target. The flags are recorded but not passed on to the target.
  out = offscreenTargets_ ? new cRecordingTarget(this, nullptr, rect, false, true) : nullptr;
  if (out) lastTargetRect_ = rect;
}

void cRecordingRenderer::vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                                            int vertexCount) {
  record("vertexBufferCreate(%zu, %d)", format.size(), vertexCount);
  out = new cRecordingVertexBuffer(this, format, vertexCount);
}

void cRecordingRenderer::indexBufferCreate(cRefPtr<cIndexBuffer>& out, int, int indexCount, bool wide) {
  record("indexBufferCreate(%d, %s)", indexCount, wide ? "true" : "false");
  // The first number of the call is neither recorded nor kept; the buffer depends on the count and
  // width alone.
  out = new cRecordingIndexBuffer(this, indexCount, wide);
}

void cRecordingRenderer::textureCreate(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height,
                                       int flags) {
  record("textureCreate(%d, %d, %d, 0x%x)", pixelFormat, width, height, unsigned(flags));
  // A 2D texture has depth 1, and so has a cube below; the kind tells them apart.
  out = new cRecordingTextureBuffer(this, cRecordingTextureBuffer::k2D, pixelFormat, width, height, 1, flags);
}

void cRecordingRenderer::textureCreateVolume(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height,
                                             int depth, int flags) {
  record("textureCreateVolume(%d, %d, %d, %d, 0x%x)", pixelFormat, width, height, depth, unsigned(flags));
  out = new cRecordingTextureBuffer(this, cRecordingTextureBuffer::kVolume, pixelFormat, width, height, depth,
                                    flags);
}

void cRecordingRenderer::textureCreateCube(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height,
                                           int flags) {
  record("textureCreateCube(%d, %d, %d, 0x%x)", pixelFormat, width, height, unsigned(flags));
  out = new cRecordingTextureBuffer(this, cRecordingTextureBuffer::kCube, pixelFormat, width, height, 1, flags);
}

void cRecordingRenderer::textureLoad(cRefPtr<cTextureBuffer>& out, const std::string& fileName) {
  record("textureLoad(\"%s\")", fileName.c_str());
  // Cleared first, so that a failed load does not leave the caller's previous texture in out.
  out = nullptr;
  for (const std::string& file : textureFiles_)
    if (file == fileName) {
      // Only names listed in textureFiles_ load, and the file itself is not opened: the texture is
      // 1 x 1 x 1 with format 0. Each load makes a new object, even for the same name.
      out = new cRecordingTextureBuffer(this, cRecordingTextureBuffer::kLoaded, 0, 1, 1, 1, 0, fileName);
      return;
    }
}

// Finds or makes an effect. The order is cache, then the script registered for the name, then the
// default script when there is one; with none of them out stays null.
void cRecordingRenderer::effect(cRefPtr<cEffect>& out, const std::string& nameOrSource,
                                const std::vector<std::string>& defines, Renderer::tEffectPayment*) {
  const bool generated = nameOrSource.compare(0, 6, "//CGFX") == 0;
  // Generated source is shortened in the recorded line; effectRequests_ keeps its full text, also
  // for requests that fail.
  record("effect(\"%s\", %zu)", generated ? "//CGFX..." : nameOrSource.c_str(), defines.size());
  effectRequests_.push_back({nameOrSource, defines});
  out = nullptr;

  // Generated text carries its own defines; names are keyed with theirs.
  std::string key = nameOrSource;
  // Defines join the key in the order given: "a.fx" with X and Y gives "a.fx:X:Y", and Y before X
  // makes a separate effect.
  if (!generated)
    for (const std::string& d : defines) key += ":" + d;
  // A hit returns the same object, so the sets recorded on it add up over all its users.
  if (auto it = cache_.find(key); it != cache_.end()) {
    out = it->second.get();
    return;
  }
  const tEffectScript* script = nullptr;
  // Looked up without the defines: variants of one name share a script but become effects with
  // their own ids.
  if (auto it = scripts_.find(nameOrSource); it != scripts_.end())
    script = &it->second;
  else if (hasDefault_)
    script = &defaultScript_;
  // A failure is not cached, so a script registered later is found by the next request.
  if (!script) return;
  cRefPtr<cRecordingEffect> e(
      new cRecordingEffect(this, nextEffectId_++, generated ? "cgfx" : nameOrSource, *script));
  // Stored in the cache for the next request and in effects_, which lists the effects in order of
  // creation.
  cache_[key] = e;
  effects_.push_back(e);
  out = e.get();
}

// Nothing is written to the stream here, and effectsRestore reads nothing from it, so the two
// leave its position unchanged.
void cRecordingRenderer::effectsSave(Util::cStream&) { record("effectsSave()"); }
void cRecordingRenderer::effectsRestore(Util::cStream&) { record("effectsRestore()"); }
void cRecordingRenderer::effectsUnusedRelease(const std::vector<tEffectRequest>& kept) {
  record("effectsUnusedRelease(%zu)", kept.size());
  // The list is kept for the test to inspect, but no effect is released: cache_ stays as it is,
  // and an effect missing from the list is still returned by the next request.
  effectsKept_ = kept;
}

// The limit is recorded and not applied; the cache may grow past it.
void cRecordingRenderer::effectsMaxSet(size_t max) { record("effectsMaxSet(%zu)", max); }

}  // namespace Tarnwick::Test
