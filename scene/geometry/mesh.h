// Meshes: the engine's indexed triangle data. Several nodes may share one.
//
// A mesh keeps per-vertex data in a free set of typed vertex streams, one
// packed element array per stream (a dynamic stream, which a skin or a morph
// writes straight into the renderer's buffer at each draw, has none), the
// triangles with 32-bit corner indices, the 16-bit index list and the draw
// ranges built from them, blend-shape channels and a skin binding. Its
// renderer buffers are made lazily, at the first draw after a load or a
// renderer change, and hold every copy its instance blocks ask for.
//
// The element accessors do not check their indices: callers stay below the
// stream and vertex counts. What a file gives is checked when it is loaded:
// a mesh whose record does not hold together is refused, logged, and loads
// as the empty mesh. A stream of a type that holds no vertex data is dropped
// at load; a Position0 or Normal0 stream that is not three floats is kept
// and counts as absent for everything that reads positions or normals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "scene/core/scene_component.h"
#include "util/math/bounds.h"
#include "util/math/colour.h"
#include "util/math/matrix.h"
#include "util/math/vector.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

class cInstanceBlock;
class cMaterial;
class cNode;
class cNodeSkin;
class cRenderContext;
struct tRenderItem;

using Renderer::tDrawRange;
using Renderer::tVertexStream;

// One triangle: corners 0, 1, 2 in winding order. Flag bit i belongs to the
// edge from corner i to corner (i + 1) mod 3.
struct tFace {
  uint32_t indices[3] = {0, 0, 0};
  uint32_t faceFlags = 0;

  friend bool operator==(const tFace&, const tFace&) = default;
};
static_assert(sizeof(tFace) == 16);

// A blend-shape channel: the dynamic stream `target` receives the sum of the
// `sources` streams weighted by the node's weights, one weight per slot.
struct tMorphChannel {
  uint32_t target = 0;
  std::vector<uint32_t> sources;
  std::vector<uint32_t> weightSlots;

  friend bool operator==(const tMorphChannel&, const tMorphChannel&) = default;
};

// Software skinning: four bone weights (a Vector4f stream) and four one-byte
// bone indices (a Vector4uc stream) per vertex; each pair is (dynamic target
// stream, source stream).
struct tSkinBinding {
  using tPair = std::pair<uint32_t, uint32_t>;

  uint32_t weightStream = 0;
  uint32_t boneIndexStream = 0;
  uint32_t influenceCount = 0;
  std::vector<tPair> positionPairs;
  std::vector<tPair> normalPairs;
};

// One element array per stream, packed, little-endian as in memory.
using tStreamArrays = std::vector<std::vector<uint8_t>>;

class cMesh : public cSceneComponent {
 public:
  // Files name a mesh "Mesh" under "Node". A mesh is no node, though: its
  // attributes, and the description that code walks for them, are those of
  // a scene component, under "SceneComponent", the path that files of the
  // first releases used and that still loads.
  static Util::cComponentDescription description_;
  static Util::cComponentDescription componentDescription_;
  Util::cSerializableDescription* serializableDescription() const override { return &description_; }
  const Util::cComponentDescription* componentDescription() const override { return &componentDescription_; }

  // Vertex count above which the 16-bit index list cannot address the mesh.
  static constexpr uint32_t kShortIndexVertices = 65536;

  // Copies the stream records, allocates their arrays for `vertexCount`
  // vertices (zero-filled) and makes `faceCount` zero faces; enabled, and
  // listed in the current scene's mesh registry.
  explicit cMesh(const char* name = nullptr, const std::vector<tVertexStream>& streams = {},
                 uint32_t vertexCount = 0, uint32_t faceCount = 0);
  ~cMesh() override;

  // The scene-component part, then the mesh record; see mesh.cpp.
  Util::cStream& serialize(Util::cStream& stream) override;

  // ---- streams and elements ----
  uint32_t streamCount() const { return uint32_t(streams_.size()); }
  const std::vector<tVertexStream>& streams() const { return streams_; }
  // The first stream with the component code; the stream count when none.
  uint32_t streamFind(int code) const;
  // Indices of the first Position0 and Normal0 streams as the mesh records
  // them; the stream count when absent.
  uint32_t positionStream() const { return positionStream_; }
  uint32_t normalStream() const { return normalStream_; }
  // Bytes of one element of stream s (0 for types that are no vertex data).
  size_t elementSize(uint32_t s) const;
  // The element array of stream s; null for a dynamic stream.
  uint8_t* streamData(uint32_t s) { return streams_[s].dynamic ? nullptr : streamData_[s].data(); }
  const uint8_t* streamData(uint32_t s) const {
    return streams_[s].dynamic ? nullptr : streamData_[s].data();
  }
  const tStreamArrays& streamArrays() const { return streamData_; }

  // Element i of stream s seen with the accessor's element width.
  int16_t* streamShort(uint32_t s, uint32_t i) { return element<int16_t>(s, i); }
  float* streamFloat(uint32_t s, uint32_t i) { return element<float>(s, i); }
  Base::cVector2<float>* streamVector2f(uint32_t s, uint32_t i) { return element<Base::cVector2<float>>(s, i); }
  template <class T>
  T* vertex(uint32_t s, uint32_t i) {
    return element<T>(s, i);
  }
  template <class T>
  const T* vertex(uint32_t s, uint32_t i) const {
    return reinterpret_cast<const T*>(streamData_[s].data() + size_t(i) * sizeof(T));
  }

  // The Position0 and Normal0 elements as Vector3f, or null when the mesh
  // has no such stream with data of that type (a dynamic skin target has
  // none).
  const Base::cVector3<float>* positions() const { return vector3Stream(positionStream_); }
  const Base::cVector3<float>* normals() const { return vector3Stream(normalStream_); }

  uint32_t vertexCount() const { return vertexCount_; }
  // Resizes every array that is not dynamic, keeping the elements below the
  // smaller count; new elements are zero. Raises std::bad_alloc, with
  // nothing changed, when the memory cannot be had.
  void vertexCountSet(uint32_t n);

  // ---- faces, indices, ranges, morphs, skin ----
  std::vector<tFace>& faces() { return faces_; }
  const std::vector<tFace>& faces() const { return faces_; }
  uint32_t faceCount() const { return uint32_t(faces_.size()); }
  void faceCountSet(uint32_t n) { faces_.resize(n); }
  std::vector<uint16_t>& indices() { return indices_; }
  const std::vector<uint16_t>& indices() const { return indices_; }
  std::vector<tDrawRange>& drawRanges() { return drawRanges_; }
  const std::vector<tDrawRange>& drawRanges() const { return drawRanges_; }
  std::vector<tMorphChannel>& morphChannels() { return morphChannels_; }
  const std::vector<tMorphChannel>& morphChannels() const { return morphChannels_; }
  tSkinBinding& skinBinding() { return skinBinding_; }
  const tSkinBinding& skinBinding() const { return skinBinding_; }

  // ---- measures and comparisons ----
  // Bytes of the element arrays (dynamic streams take none) plus 16 per face.
  size_t memorySize() const;
  // The box of the positions; all six values 0 without vertices or positions.
  Base::cBounds3<float> bounds() const;
  // Vertices a and b hold equal elements in every stream with data (Short,
  // float and their vectors per component, Colour and Vector4uc as one
  // word; other types are not compared).
  bool vertexEqual(uint32_t a, uint32_t b) const;
  // A strict order over the same elements, stream by stream.
  bool vertexLess(uint32_t a, uint32_t b) const;
  // Element `src` of the given per-stream arrays into element `dst`.
  void vertexCopy(uint32_t dst, uint32_t src, const tStreamArrays& arrays);
  // Appends a vertex between a and b at t and returns its index: float
  // streams and Colour are blended, integer streams copy vertex a.
  uint32_t vertexInterpolate(uint32_t a, uint32_t b, float t);
  // Same vertex and face data, stream records, position stream, indices,
  // ranges and morph channels; the normal stream, the skin, the bounds and
  // the instancing take no part.
  bool isEqual(const cMesh& other) const;

  // ---- build pipeline (mesh_optimize.cpp) ----
  // Turns a mesh filled vertex by vertex into the form the renderer draws.
  // Quality 0 (High) removes repeated faces, closes T-junction cracks
  // (unskinned meshes only), welds equal vertices and drops unused ones;
  // every quality removes degenerate faces and rebuilds the index list and
  // its range; High then renumbers vertices in order of first use. A mesh
  // whose faces refer past its vertices is logged and left as it is.
  // Either way the mesh is invalidated: the next submit builds its buffers
  // from the data as it now stands.
  void optimize(int quality);
  // Removes each face that repeats the positions of an earlier one in the
  // same cyclic order (a reversed winding is no repeat); the count removed.
  uint32_t duplicateFacesRemove();
  // Splits every face one of whose edges runs through a corner position of
  // another face, so that neighbours share vertices along common edges.
  void tJunctionsRepair();
  // Points every face corner at the lowest vertex equal to it.
  void verticesWeld();
  // Drops the vertices no face uses, keeping the others in order.
  void verticesCompact();
  // Removes faces with two equal corners; the count removed.
  uint32_t degenerateFacesRemove();
  // The 16-bit index list (low 16 bits of each corner) and its one range.
  void indicesBuild();
  // Renumbers the vertices in order of first use by the faces; unused ones
  // follow in their old order. Rebuilds the index list and its range.
  void verticesReorder();

  // ---- render buffers (mesh_render.cpp) ----
  // Builds the vertex and the 32-bit index buffer with every instance copy.
  void restore(Renderer::cRenderer* renderer) override;
  // Drops both buffers; the next validate restores again.
  void invalidate(Renderer::cRenderer* renderer) override;
  // Queues part `part` of `node` with `material` on the context.
  void submit(cRenderContext* context, cNode* node, int part, cMaterial* material);
  // Draws every range of the buffers, once per instance copy.
  void draw(cRenderContext* context, tRenderItem* item, unsigned unused, int pass);

  // ---- morphing and skinning (mesh_skin.cpp) ----
  // Rewrites the dynamic streams in the vertex buffer for part `part` of a
  // skin node: first each morph channel blended with the node's weights,
  // then the skinned positions and normals under the part's bones. A mesh
  // with neither leaves its buffer untouched; so does a node that is no
  // skin (null), which has no weights or bones to give.
  void dynamicStreamsUpdate(const cNodeSkin* node, int part);
  // Element i of the target, every `stride` bytes from `target`, becomes
  // the sum over the channel's sources j of weights[j] times element i of
  // source j (0.0 past the given weights). Float and its vectors are summed
  // in single precision, Short as products truncated toward zero; a channel
  // of another type, or without sources, writes nothing.
  void morphApply(uint8_t* target, int stride, const tMorphChannel& channel, const std::vector<float>& weights) const;
  // Writes, every `stride` bytes from `data`, the source stream's Vector3f
  // element of each vertex blended over the binding's first influenceCount
  // bones: the sum of weight k times the point through matrices[index k].
  // `matrices` must hold an entry for every one-byte index (256).
  void skinVertices(uint8_t* data, int stride, uint32_t source, const Base::cMatrix4<float>* matrices) const;
  // Whether the channel names a dynamic target and sources of its own
  // blendable type, all within the mesh.
  bool morphChannelUsable(const tMorphChannel& channel) const;
  // Whether the skin binding names streams of the types skinning reads and
  // writes, with at most four influences.
  bool skinBindingUsable() const;
  // Whether every bone index the vertices use is below `paletteSize`.
  bool skinIndicesBelow(size_t paletteSize) const;

  const cRefPtr<Renderer::cVertexBuffer>& vertexBuffer() const { return vertexBuffer_; }
  const cRefPtr<Renderer::cIndexBuffer>& indexBuffer() const { return indexBuffer_; }

  // ---- instancing ----
  const Base::cBounds3<float>& referenceBounds() const { return referenceBounds_; }
  void referenceBoundsSet(const Base::cBounds3<float>& bounds) { referenceBounds_ = bounds; }
  bool referenceBoundsTaken() const { return referenceBoundsSet_ != 0; }
  void referenceBoundsTakenSet(bool taken) { referenceBoundsSet_ = taken ? 1 : 0; }
  bool instanced() const { return instanced_; }
  void instancedSet(bool instanced) { instanced_ = instanced; }
  int instanceCount() const { return instanceCount_; }
  std::vector<cRefPtr<cInstanceBlock>>& instanceBlocks() { return instanceBlocks_; }

  // The debug overlay's switches, process-wide and off at start.
  static bool debugNormals;
  static bool debugVertexNumbers;
  static bool debugTangents;

 private:
  // Drops both buffers, leaving the valid flag to the caller: whatever
  // else releases them invalidates the mesh, so that the next submit
  // builds them again.
  void buffersRelease();
  template <class T>
  T* element(uint32_t s, uint32_t i) {
    return reinterpret_cast<T*>(streamData_[s].data() + size_t(i) * sizeof(T));
  }
  const Base::cVector3<float>* vector3Stream(uint32_t s) const;
  // The parts of the record after the scene-component fields.
  void recordSerialize(Util::cStream& stream);
  void vertexDataSerialize(Util::cStream& stream);
  // Drops the streams of a loaded record whose type holds no vertex data
  // (they store nothing), renumbering what names streams; logs once.
  void unknownStreamsDrop();
  // What a loaded record must hold to be used; logs the first fault.
  bool recordCheck() const;
  bool vertexCountFits(Util::cStream& stream) const;
  // Bytes of the buffers restore makes in the renderer: every stream of
  // every vertex (those a skin fills, which the file does not hold, too)
  // and the 32-bit indices.
  uint64_t bufferBytes() const;
  // Back to the state of a new mesh without streams.
  void clear();
  void debugDraw(cRenderContext* context, cNode* node);

  uint32_t vertexCount_ = 0;
  std::vector<tVertexStream> streams_;
  uint32_t positionStream_ = 0;
  uint32_t normalStream_ = 0;
  tStreamArrays streamData_;
  // What the buffers the file declared were charged.
  Util::cCharge bufferCharge_;
  std::vector<tFace> faces_;
  std::vector<uint16_t> indices_;
  std::vector<tDrawRange> drawRanges_;
  std::vector<tMorphChannel> morphChannels_;
  tSkinBinding skinBinding_;
  cRefPtr<Renderer::cVertexBuffer> vertexBuffer_;
  cRefPtr<Renderer::cIndexBuffer> indexBuffer_;
  Base::cBounds3<float> referenceBounds_;
  uint32_t referenceBoundsSet_ = 0;
  bool instanced_ = false;
  int instanceCount_ = 0;
  std::vector<cRefPtr<cInstanceBlock>> instanceBlocks_;
};

}  // namespace Tarnwick::Scene
