/*
 * Keeps a mesh's geometry as one byte array per vertex stream, beside its faces, indices, draw
 * ranges, morph channels and skin binding, and compares, blends, stores and loads it. Dynamic
 * streams are described but hold no bytes here, so the vertex operations pass over them. Streams
 * are named by their place in the list, and a position or normal index equal to the stream count
 * means there is none. Loading keeps a fixed order: the record, the dropping of streams without
 * data, the size check, the memory charge, the allocation, the vertex data and last the check of
 * the record.
 */
#include "scene/geometry/mesh.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/instance_block.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cVector2;
using Base::cVector3;
using Base::cVector4;

// Vector4uc elements travel as the 32-bit word of their four memory bytes.
static_assert(std::endian::native == std::endian::little, "vertex words are read in memory order");
// Components are reached at fixed steps of 2 or 4 bytes from the start of an element, and whole
// arrays are streamed as plain numbers, so padding inside these types would break both.
static_assert(sizeof(cVector2<short>) == 4 && sizeof(cVector3<short>) == 6 && sizeof(cVector4<short>) == 8);
static_assert(sizeof(cVector4<unsigned char>) == 4 && sizeof(Base::cColour) == 4);

cComponentDescription cMesh::description_("Mesh", &cNode::description_, &createInstance<cMesh>, nullptr);
cComponentDescription cMesh::componentDescription_("Mesh", &cSceneComponent::description_, &createInstance<cMesh>,
                                                   nullptr);

bool cMesh::debugNormals = false;
bool cMesh::debugVertexNumbers = false;
bool cMesh::debugTangents = false;

namespace {

// How the mesh compares and blends the elements of a value type.
enum class eElement { None, Short, Float, Word };

struct tElementKind {
  eElement kind = eElement::None;
  int components = 0;
};

// Colour and Vector4uc count as one 32-bit word, not as four components. Any type not listed gets
// None with no components, which makes the comparisons skip it and the stream store nothing for
// it.
tElementKind elementKind(int type) {
  switch (type) {
    case kValueShort: return {eElement::Short, 1};
    case kValueVector2s: return {eElement::Short, 2};
    case kValueVector3s: return {eElement::Short, 3};
    case kValueVector4s: return {eElement::Short, 4};
    case kValueFloat: return {eElement::Float, 1};
    case kValueVector2f: return {eElement::Float, 2};
    case kValueVector3f: return {eElement::Float, 3};
    case kValueVector4f: return {eElement::Float, 4};
    case kValueColour:
    case kValueVector4uc: return {eElement::Word, 1};
    default: return {};
  }
}

// Bytes of n elements of `size` bytes, refusing what does not fit a size_t.
size_t arrayBytes(uint32_t n, size_t size) {
  size_t bytes;
  // Matters where size_t has 32 bits: 0x20000000 elements of 12 bytes would wrap to 0x80000000,
  // and the array would be far shorter than its vertex count says.
  if (__builtin_mul_overflow(size_t(n), size, &bytes)) throw std::bad_alloc();
  return bytes;
}

template <class T>
T load(const uint8_t* p) {
  // Copied byte by byte because a pointer into a byte array need not have the alignment of T, nor
  // may it simply be read as one.
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// -1, 0 or 1 as element a orders before, with or after element b.
int elementCompare(const tElementKind& k, const uint8_t* a, const uint8_t* b) {
  // The first component that differs decides: (1, 5, 0) orders after (1, 3, 9) because of the 5,
  // and the third component is never looked at.
  for (int c = 0; c < k.components; ++c) {
    switch (k.kind) {
      case eElement::Short: {
        const int16_t x = load<int16_t>(a + 2 * c), y = load<int16_t>(b + 2 * c);
        if (x != y) return x < y ? -1 : 1;
        break;
      }
      case eElement::Float: {
        const float x = load<float>(a + 4 * c), y = load<float>(b + 4 * c);
        if (x < y) return -1;
        if (y < x) return 1;
        break;
      }
      case eElement::Word: {
        // A word has one component, so the offset needs no c. The order is that of the unsigned
        // number, in which the last of the four bytes in memory weighs most.
        const uint32_t x = load<uint32_t>(a), y = load<uint32_t>(b);
        if (x != y) return x < y ? -1 : 1;
        break;
      }
      case eElement::None: break;
    }
  }
  return 0;
}

bool elementEqual(const tElementKind& k, const uint8_t* a, const uint8_t* b) {
  // Integer elements are equal when their bytes are. Floats must be compared as numbers, since 0
  // and -0 are equal but differ in their bytes, and a NaN equals nothing.
  if (k.kind != eElement::Float)
    return std::memcmp(a, b, k.kind == eElement::Short ? 2u * unsigned(k.components) : 4u) == 0;
  for (int c = 0; c < k.components; ++c)
    if (!(load<float>(a + 4 * c) == load<float>(b + 4 * c))) return false;
  return true;
}

}  // namespace

cMesh::cMesh(const char* name, const std::vector<tVertexStream>& streams, uint32_t vertexCount, uint32_t faceCount)
    : cSceneComponent(name), streams_(streams), streamData_(streams.size()) {
  // The streams must be in place before this point: the searches read them, and vertexCountSet
  // sizes one array for each. The scene is told last, when the arrays have their sizes.
  positionStream_ = streamFind(Renderer::kVertexPosition);
  normalStream_ = streamFind(Renderer::kVertexNormal);
  vertexCountSet(vertexCount);
  faces_.resize(faceCount);
  enabledSet(true);
  if (scene()) scene()->meshAdd(this);
}

cMesh::~cMesh() {
  if (scene()) scene()->meshRemove(this);
}

uint32_t cMesh::streamFind(int code) const {
  for (uint32_t s = 0; s < streams_.size(); ++s)
    if (streams_[s].component == code) return s;
  // One past the last stream stands for "not found". Callers test it against the stream count, and
  // vector3Stream answers null for it.
  return streamCount();
}

size_t cMesh::elementSize(uint32_t s) const { return size_t(Renderer::vertexTypeSize(streams_[s].type)); }

// Existing vertices keep their bytes when the count grows, and new ones start as zero bytes. Faces
// and indices are not touched, so a caller that lowers the count must see to it that none of them
// refers to a vertex that is gone. Pointers into the arrays may be stale afterwards.
void cMesh::vertexCountSet(uint32_t n) {
  // All the memory first, so that a refusal leaves every array as it was.
  for (uint32_t s = 0; s < streams_.size(); ++s)
    if (!streams_[s].dynamic) streamData_[s].reserve(arrayBytes(n, elementSize(s)));
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    std::vector<uint8_t>& array = streamData_[s];
    if (streams_[s].dynamic) {
      // Swapping with an empty vector gives the memory back, where clear() would keep the
      // capacity.
      std::vector<uint8_t>().swap(array);
      continue;
    }
    array.resize(arrayBytes(n, elementSize(s)));
  }
  // Set only after every array has its new size, so the count does not run ahead of the data if an
  // allocation throws.
  vertexCount_ = n;
}

// Null covers an index past the streams, a dynamic stream, another element type and a mesh without
// vertices, so callers need just the one test. The pointer holds until the arrays are next
// resized.
const cVector3<float>* cMesh::vector3Stream(uint32_t s) const {
  if (s >= streams_.size() || streams_[s].dynamic || streams_[s].type != kValueVector3f || vertexCount_ == 0)
    return nullptr;
  return reinterpret_cast<const cVector3<float>*>(streamData_[s].data());
}

size_t cMesh::memorySize() const {
  size_t bytes = faces_.size() * sizeof(tFace);
  for (uint32_t s = 0; s < streams_.size(); ++s)
    if (!streams_[s].dynamic) bytes += elementSize(s) * vertexCount_;
  return bytes;
}

Base::cBounds3<float> cMesh::bounds() const {
  const cVector3<float>* p = positions();
  // Without readable positions the answer is a box of no size at the origin, not the default box
  // that the loop below starts from.
  if (!p) return Base::cBounds3<float>(cVector3<float>(0, 0, 0), cVector3<float>(0, 0, 0));
  Base::cBounds3<float> box;
  for (uint32_t i = 0; i < vertexCount_; ++i) box.extend(p[i]);
  return box;
}

// Compares the stored streams of known type and passes over the rest, the same choice that
// vertexLess makes. Keep the two alike: a stream seen by only one of them would let vertices be
// unequal although neither orders before the other. Both indices must be below the vertex count.
bool cMesh::vertexEqual(uint32_t a, uint32_t b) const {
  if (a == b) return true;
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    const tElementKind k = elementKind(streams_[s].type);
    if (streams_[s].dynamic || k.kind == eElement::None) continue;
    const size_t size = elementSize(s);
    const uint8_t* data = streamData_[s].data();
    if (!elementEqual(k, data + a * size, data + b * size)) return false;
  }
  return true;
}

// Orders vertices by the first stream in which they differ, so the order of the streams is part of
// the result. Vertices alike in every compared stream order neither way.
bool cMesh::vertexLess(uint32_t a, uint32_t b) const {
  if (a == b) return false;
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    const tElementKind k = elementKind(streams_[s].type);
    if (streams_[s].dynamic || k.kind == eElement::None) continue;
    const size_t size = elementSize(s);
    const uint8_t* data = streamData_[s].data();
    const int order = elementCompare(k, data + a * size, data + b * size);
    if (order != 0) return order < 0;
  }
  return false;
}

// The source arrays must be laid out like this mesh's own, one per stream with the same element
// sizes. They may be a saved copy or the mesh's own arrays, and memmove allows source and target
// to be the same bytes. Neither index is checked.
void cMesh::vertexCopy(uint32_t dst, uint32_t src, const tStreamArrays& arrays) {
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    const size_t size = elementSize(s);
    if (streams_[s].dynamic || size == 0) continue;
    std::memmove(streamData_[s].data() + dst * size, arrays[s].data() + src * size, size);
  }
}

// Appends a vertex at t of the way from a to b and returns its index, which is the old vertex
// count. Floats and colours are blended, other elements are taken from a whatever t is. No face
// refers to the new vertex until the caller makes one do so.
uint32_t cMesh::vertexInterpolate(uint32_t a, uint32_t b, float t) {
  const uint32_t v = vertexCount_;
  vertexCountSet(v + 1);
  const float u = 1.0f - t;
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    const size_t size = elementSize(s);
    if (streams_[s].dynamic || size == 0) continue;
    // Fetched after the count was raised, because growing the array may have moved it.
    uint8_t* data = streamData_[s].data();
    const uint8_t* pa = data + a * size;
    const uint8_t* pb = data + b * size;
    uint8_t* pv = data + size_t(v) * size;
    const int type = streams_[s].type;
    const tElementKind k = elementKind(type);
    if (type == kValueColour) {
      const Base::cColour c = lerp(load<Base::cColour>(pa), load<Base::cColour>(pb), t);
      std::memcpy(pv, &c, sizeof c);
    } else if (k.kind == eElement::Float) {
      for (int c = 0; c < k.components; ++c) {
        // With 2 at a, 6 at b and t = 0.25 this is 2 * 0.75 + 6 * 0.25 = 3.
        const float x = load<float>(pa + 4 * c) * u + load<float>(pb + 4 * c) * t;
        std::memcpy(pv + 4 * c, &x, 4);
      }
    } else {
      // Integer elements have no blend: the new vertex repeats vertex a.
      std::memcpy(pv, pa, size);
    }
  }
  return v;
}

bool cMesh::isEqual(const cMesh& other) const {
  if (vertexCount_ != other.vertexCount_ || streams_ != other.streams_ || positionStream_ != other.positionStream_ ||
      faces_ != other.faces_ || indices_ != other.indices_ || drawRanges_ != other.drawRanges_ ||
      morphChannels_ != other.morphChannels_)
    return false;
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    if (streams_[s].dynamic) continue;
    const size_t bytes = elementSize(s) * vertexCount_;
    // A comparison of bytes, stricter than vertexEqual: 0 and -0 make two meshes differ here.
    if (bytes && std::memcmp(streamData_[s].data(), other.streamData_[s].data(), bytes) != 0) return false;
  }
  return true;
}

void cMesh::clear() {
  invalidate(nullptr);
  streams_.clear();
  streamData_.clear();
  vertexCount_ = 0;
  // With no streams left, 0 equals the stream count and so means "none".
  positionStream_ = normalStream_ = 0;
  faces_.clear();
  indices_.clear();
  drawRanges_.clear();
  morphChannels_.clear();
  skinBinding_ = tSkinBinding();
  referenceBounds_ = Base::cBounds3<float>();
  bufferCharge_.release();
}

// ---- the stored record ----

namespace {

// A list of UInt: count, the values, end.
void serializeUIntList(cStream& stream, std::vector<uint32_t>& list) {
  if (stream.isLoading()) {
    list.assign(size_t(stream.countRead()), 0);
  } else {
    stream.countWrite(int(list.size()));
  }
  for (uint32_t& v : list) stream.serialize(v);
  stream.blockEnd();
}

void serializePairs(cStream& stream, std::vector<tSkinBinding::tPair>& pairs) {
  if (stream.isLoading()) {
    pairs.assign(size_t(stream.countRead()), {});
  } else {
    stream.countWrite(int(pairs.size()));
  }
  for (tSkinBinding::tPair& pair : pairs) stream.serialize(pair.first).serialize(pair.second);
  stream.blockEnd();
}

// The count of a list: read and applied on load, written on save.
template <class T>
void listCount(cStream& stream, std::vector<T>& list) {
  if (stream.isLoading()) {
    list.assign(size_t(stream.countRead()), T());
  } else {
    stream.countWrite(int(list.size()));
  }
}

// Every element of a stream through the typed operation of its value type,
// the whole array at once: Short and float elements per component, Colour
// as its four bytes, Vector4uc as one UInt word. Other types store nothing.
void elementsSerialize(cStream& stream, int type, uint8_t* data, uint32_t count) {
  const tElementKind k = elementKind(type);
  // Counted in components, not in elements: 100 elements of Vector3s are 300 shorts.
  const size_t values = size_t(count) * size_t(k.components);
  switch (k.kind) {
    case eElement::Short: stream.serializeArray(reinterpret_cast<int16_t*>(data), values); break;
    case eElement::Float: stream.serializeArray(reinterpret_cast<float*>(data), values); break;
    case eElement::Word:
      if (type == kValueColour) stream.serializeArray(data, 4 * size_t(count));
      else stream.serializeArray(reinterpret_cast<uint32_t*>(data), count);
      break;
    case eElement::None: break;
  }
}

}  // namespace

// Saving writes the record and then the vertex data. Loading ends in one of three ways: a complete
// mesh, an empty mesh with the stream in step when the charge or the record check fails, or an
// empty mesh and the exception passed on when reading fails.
cStream& cMesh::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  if (!stream.isLoading()) {
    recordSerialize(stream);
    vertexDataSerialize(stream);
    return stream;
  }
  invalidate(nullptr);
  bool charged = true;
  try {
    recordSerialize(stream);
    unknownStreamsDrop();
    if (!vertexCountFits(stream)) {
      logError("Mesh '%s': %u vertices do not fit the data left\n", name_.c_str(), vertexCount_);
      throw cFileException{cFileException::eRead, 0};
    }
    // Refused, the mesh is still read through, so that the stream stays in
    // step, and then left empty.
    charged = madeCharge(bufferCharge_, bufferBytes(), "Mesh");
    // The record has replaced the stream list and the vertex count, but the arrays still belong to
    // the old streams. There must be one array per stream before vertexCountSet goes through them.
    streamData_.assign(streams_.size(), {});
    vertexCountSet(vertexCount_);
    vertexDataSerialize(stream);
  } catch (const cFileException&) {
    clear();
    throw;
  }
  // Checked after the vertex data has been read, so a refused record leaves the stream at the end
  // of this mesh and whatever follows can still be loaded.
  if (!charged || !recordCheck()) clear();
  return stream;
}

// The size to be charged for the renderer's buffers. Unlike memorySize it counts dynamic streams
// too: 100 vertices with a stored and a dynamic Vector3f stream come to 2400 bytes before the
// indices. A mesh without vertices, faces or streams is charged nothing.
uint64_t cMesh::bufferBytes() const {
  if (vertexCount_ == 0 || faces_.empty() || streams_.empty()) return 0;
  uint64_t stride = 0;
  for (uint32_t s = 0; s < streams_.size(); ++s) stride += elementSize(s);
  return uint64_t(vertexCount_) * stride + uint64_t(indices_.size()) * sizeof(uint32_t);
}

// The same sequence of calls reads and writes, so a change of order here changes the stored form.
// Only the vertex count is taken over on load; the arrays are sized later, once the count has been
// checked against the data left.
void cMesh::recordSerialize(cStream& stream) {
  const bool loading = stream.isLoading();
  stream.serialize(vertexCount_);

  if (loading) {
    // Placeholder values, each overwritten by the loop below.
    streams_.assign(size_t(stream.countRead()), tVertexStream{kValueVoid, false, Renderer::kVertexPosition});
  } else {
    stream.countWrite(int(streams_.size()));
  }
  for (tVertexStream& record : streams_) Renderer::serializeVertexStream(stream, record);
  stream.blockEnd();
  stream.serialize(positionStream_).serialize(normalStream_);

  // A face is its three indices and its flags, four UInt one after another.
  static_assert(sizeof(tFace) == 4 * sizeof(uint32_t) && offsetof(tFace, faceFlags) == 3 * sizeof(uint32_t));
  listCount(stream, faces_);
  // An empty list has no first face whose address could be taken, hence the null.
  stream.serializeArray(faces_.empty() ? nullptr : &faces_[0].indices[0], 4 * faces_.size());
  stream.blockEnd();

  listCount(stream, indices_);
  stream.serializeArray(indices_.data(), indices_.size());
  stream.blockEnd();

  listCount(stream, drawRanges_);
  for (tDrawRange& range : drawRanges_) Renderer::serializeDrawRange(stream, range);
  stream.blockEnd();

  listCount(stream, morphChannels_);
  for (tMorphChannel& channel : morphChannels_) {
    stream.serialize(channel.target);
    serializeUIntList(stream, channel.sources);
    serializeUIntList(stream, channel.weightSlots);
  }
  stream.blockEnd();

  stream.serialize(skinBinding_.weightStream).serialize(skinBinding_.boneIndexStream);
  stream.serialize(skinBinding_.influenceCount);
  serializePairs(stream, skinBinding_.positionPairs);
  serializePairs(stream, skinBinding_.normalPairs);

  stream.serialize(referenceBounds_);
}

void cMesh::vertexDataSerialize(cStream& stream) {
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    const tVertexStream& record = streams_[s];
    const size_t size = elementSize(s);
    if (record.dynamic || size == 0) continue;
    elementsSerialize(stream, record.type, streamData_[s].data(), vertexCount_);
  }
}

// Guards the allocation against a damaged count. Streams of 12, 12 and 8 bytes need 32 bytes per
// vertex, so 1000 vertices pass only if at least 32000 bytes are left.
bool cMesh::vertexCountFits(cStream& stream) const {
  size_t perVertex = 0;
  for (uint32_t s = 0; s < streams_.size(); ++s)
    if (!streams_[s].dynamic) perVertex += elementSize(s);
  // A mesh without stored data is still held to one byte per vertex, so
  // that a few bytes cannot ask for vast buffers.
  perVertex = std::max<size_t>(perVertex, 1);
  unsigned left = 0;
  cFile* file = stream.file();
  // When the length left is unknown, the limit that applies to stored counts has to do.
  if (!file || !file->remaining(left)) return vertexCount_ <= uint32_t(cStream::kCountMax);
  return uint64_t(vertexCount_) * perVertex <= left;
}

// Removes the streams whose type has no size and renumbers all that names a stream. If stream 1 of
// 4 goes, the others become 0, 1 and 2, and an index of 4, meaning none, becomes 3, which is the
// new count. It must run before the arrays are made, since they follow the new numbering.
void cMesh::unknownStreamsDrop() {
  const uint32_t count = streamCount();
  // New index of each stream; kDropped for the streams that go.
  constexpr uint32_t kDropped = 0xFFFFFFFFu;
  std::vector<uint32_t> renumbered(count);
  uint32_t kept = 0, first = count;
  int firstType = 0;
  for (uint32_t s = 0; s < count; ++s) {
    if (Renderer::vertexTypeSize(streams_[s].type) > 0) {
      renumbered[s] = kept;
      // Moving entries down in place works because kept never passes s.
      streams_[kept++] = streams_[s];
    } else {
      renumbered[s] = kDropped;
      if (first == count) first = s, firstType = streams_[s].type;
    }
  }
  if (kept == count) return;
  logError("Mesh '%s': %u streams of types that hold no vertex data are dropped (stream %u is of type %d)\n",
           name_.c_str(), count - kept, first, firstType);
  streams_.resize(kept);
  const uint32_t dropped = count - kept;
  // An index past the old streams stays past the new ones, by as much.
  const auto index = [&](uint32_t s) { return s < count ? renumbered[s] : s - dropped; };
  // A dropped Position0 or Normal0 leaves the mesh without one.
  for (uint32_t* s : {&positionStream_, &normalStream_}) *s = index(*s) == kDropped ? kept : index(*s);
  // A channel that blends a dropped stream blends nothing.
  std::erase_if(morphChannels_, [&](tMorphChannel& channel) {
    channel.target = index(channel.target);
    for (uint32_t& source : channel.sources) source = index(source);
    return channel.target == kDropped ||
           std::find(channel.sources.begin(), channel.sources.end(), kDropped) != channel.sources.end();
  });
  // Skinning reads and writes only streams that hold data: a binding that
  // named a dropped stream never fitted and is refused as before.
  tSkinBinding& skin = skinBinding_;
  skin.weightStream = index(skin.weightStream);
  skin.boneIndexStream = index(skin.boneIndexStream);
  for (auto* pairs : {&skin.positionPairs, &skin.normalPairs})
    for (tSkinBinding::tPair& pair : *pairs) pair = {index(pair.first), index(pair.second)};
}

bool cMesh::recordCheck() const {
  const char* name = name_.c_str();
  const uint32_t count = streamCount();
  // Position0 and Normal0 are read as Vector3f; one of another type is
  // kept and counts as absent (positions() and normals() answer null).
  for (uint32_t s : {positionStream_, normalStream_}) {
    // An index equal to the count is let through, since it means the mesh has no such stream.
    if (s > count) {
      logError("Mesh '%s': position or normal stream %u past the %u streams\n", name, s, count);
      return false;
    }
  }
  for (uint32_t f = 0; f < faces_.size(); ++f) {
    for (uint32_t index : faces_[f].indices) {
      if (index >= vertexCount_) {
        logError("Mesh '%s': face %u refers to vertex %u of %u\n", name, f, index, vertexCount_);
        return false;
      }
    }
  }
  for (uint16_t index : indices_) {
    if (index >= vertexCount_) {
      logError("Mesh '%s': index %u beyond %u vertices\n", name, unsigned(index), vertexCount_);
      return false;
    }
  }
  for (const tDrawRange& range : drawRanges_) {
    // Added in 64 bits, because in 32 bits a first of 0xFFFFFFFF and a count of 2 would wrap to 1
    // and pass.
    if (uint64_t(range.first) + range.count > indices_.size()) {
      logError("Mesh '%s': draw range %u + %u beyond %zu indices\n", name, range.first, range.count, indices_.size());
      return false;
    }
  }
  // A morph target is dynamic and takes the blend of sources of its type.
  for (const tMorphChannel& channel : morphChannels_) {
    // The range test comes first in each condition, so no stream is looked up by an index past the
    // list. A channel without sources passes if its target is dynamic.
    bool fits = channel.target < count && streams_[channel.target].dynamic;
    for (uint32_t source : channel.sources)
      fits = fits && source < count && !streams_[source].dynamic &&
             streams_[source].type == streams_[channel.target].type;
    if (!fits) {
      logError("Mesh '%s': a morph channel names streams the mesh cannot blend\n", name);
      return false;
    }
  }
  // Skinning reads Vector4f weights, Vector4uc bone indices and Vector3f
  // sources, and writes dynamic Vector3f targets.
  const tSkinBinding& skin = skinBinding_;
  // Without pairs nothing is skinned, so the stream indices of the binding are left unchecked.
  if (!skin.positionPairs.empty() || !skin.normalPairs.empty()) {
    auto typed = [&](uint32_t s, int type, bool dynamic) {
      return s < count && streams_[s].type == type && streams_[s].dynamic == dynamic;
    };
    // A Vector4f holds four weights, which is why the influence count stops at 4.
    bool fits = skin.influenceCount <= 4 && typed(skin.weightStream, kValueVector4f, false) &&
                typed(skin.boneIndexStream, kValueVector4uc, false);
    for (const auto* pairs : {&skin.positionPairs, &skin.normalPairs})
      for (const tSkinBinding::tPair& pair : *pairs)
        fits = fits && typed(pair.first, kValueVector3f, true) && typed(pair.second, kValueVector3f, false);
    if (!fits) {
      logError("Mesh '%s': the skin binding names streams the mesh cannot skin\n", name);
      return false;
    }
  }
  return true;
}

}  // namespace Tarnwick::Scene
