// The OpenGL renderer's buffers on Mesa (EGL surfaceless): the range
// allocator, vertex buffers of the three kinds read back from GL and from
// memory, the vertex-array-range pool through a fake driver, and index
// buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_index_buffer.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "renderer_opengl/range_allocator.h"
#include "tests/gl/ogl_test_support.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using Renderer::kVertexColour;
using Renderer::kVertexNormal;
using Renderer::kVertexPosition;
using Renderer::kVertexTexture;
using tFreeRanges = std::vector<std::pair<int, int>>;  // offset from base, bytes

// ------------------------------------------------------------ range allocator

tFreeRanges freeRanges(const cRangeAllocator& pool) {
  tFreeRanges ranges;
  // Starts become offsets from the pool's base, so expectations can be written as plain numbers
  // that don't depend on where the block lies in memory.
  for (const auto& [start, bytes] : pool.freeRanges()) ranges.emplace_back(int(start - pool.base()), bytes);
  return ranges;
}

// Each case gets a fresh pool over the same 1024 bytes, so cases don't depend on one another's
// order. The block is only handed out, never written to; what is checked is addresses, the free
// list and the used count.
TEST(RangeAllocator, Cases) {
  alignas(16) static uint8_t block[1024];
  uint8_t* const base = block;
  const struct {
    const char* what;
    std::function<void(cRangeAllocator&)> run;
  } cases[] = {
      {"init rounds the capacity down",
       [&](cRangeAllocator& pool) {
         // This replaces the 1024-byte setup made by the loop below. 1000 is not a multiple of 16,
         // so the last 8 bytes are left out: 62 * 16 = 992.
         pool.init(base, 1000);
         EXPECT_EQ(pool.capacity(), 992);
         EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 992}}));
       }},
      {"an allocation is the tail of the range",
       [&](cRangeAllocator& pool) {
         // 100 bytes round up to 112, taken from the end of the free range: 1024 - 112 = 912. The
         // free range keeps its start and just gets shorter.
         EXPECT_EQ(pool.allocate(100), base + 912);
         EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 912}}));
         EXPECT_EQ(pool.used(), 112);
       }},
      {"no fit, then an exact fit",
       [&](cRangeAllocator& pool) {
         pool.allocate(100);
         // 912 bytes are free after the first allocation, so 1024 can't be met and the answer is
         // null, with the free list left as it was for the next request.
         EXPECT_EQ(pool.allocate(1024), nullptr);
         // An exact fit uses up the range, which must then leave the list rather than stay as an
         // entry of zero bytes.
         EXPECT_EQ(pool.allocate(912), base);
         EXPECT_EQ(freeRanges(pool), tFreeRanges{});
         EXPECT_EQ(pool.used(), 1024);
       }},
      {"freeing both in either order",
       [&](cRangeAllocator& pool) {
         // Starting again from init in each round gives both orders the same pool. Whichever block
         // comes back last has to join up with the other.
         for (const bool tailFirst : {true, false}) {
           pool.init(base, 1024);
           void* tail = pool.allocate(100);
           void* head = pool.allocate(912);
           // The caller passes back the size it asked for, 100, not the 112 that were taken. free
           // has to round in the same way as allocate, or 12 bytes would stay lost and the final
           // range would not reach 1024.
           pool.free(tailFirst ? tail : head, tailFirst ? 100 : 912);
           pool.free(tailFirst ? head : tail, tailFirst ? 912 : 100);
           EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 1024}}));
           EXPECT_EQ(pool.used(), 0);
         }
       }},
      {"freed neighbours merge",
       [&](cRangeAllocator& pool) {
         // Allocating from the tail puts a at 992, b at 944 and c at 928, so the three blocks are
         // neighbours in falling order.
         auto* a = static_cast<uint8_t*>(pool.allocate(32));
         auto* b = static_cast<uint8_t*>(pool.allocate(48));
         auto* c = static_cast<uint8_t*>(pool.allocate(16));
         EXPECT_TRUE(a > b && b > c);
         // c still separates b from the free bytes below it and a lies above it, so b becomes a
         // range of its own: 48 bytes at 944.
         pool.free(b, 48);
         EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 928}, {int(b - base), 48}}));
         // a begins where b ends, so it extends the existing range upwards: 48 + 32 = 80 bytes,
         // still starting at b.
         pool.free(a, 32);
         EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 928}, {int(b - base), 80}}));
         // c closes the gap between two free ranges and has to merge with both sides: 928 + 16 +
         // 80 = 1024.
         pool.free(c, 16);
         pool.free(nullptr, 64);  // ignored
         EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 1024}}));
         EXPECT_EQ(pool.used(), 0);
       }},
      {"allocate(0) changes nothing",
       [&](cRangeAllocator& pool) {
         pool.allocate(100);
         // A request for nothing answers the end of the free range, which is the tail of a block
         // of zero bytes. The pointer is not null, yet no memory belongs to it.
         EXPECT_EQ(pool.allocate(0), base + 912);
         EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, 912}}));
         EXPECT_EQ(pool.used(), 112);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cRangeAllocator pool;
    pool.init(base, 1024);
    c.run(pool);
  }
}

// ------------------------------------------------------------ vertex buffers

using V2 = cVector2<float>;
using V3 = cVector3<float>;

// The parameters are in a different order from the struct's members, where the dynamic flag comes
// second; here it is last so that it can default to false.
tVertexStream streamOf(int type, int component, bool dynamic = false) { return {type, dynamic, component}; }

// Where vertex buffers come from: the renderer's own factory (buffer
// objects on Mesa), a pool over memory of the test's own, system memory.
enum eKind { kObjects, kPool, kSystem };
// Indexed by eKind, so the names must stay in the order of the enumerators.
const char* const kindNames[] = {"buffer objects", "pool", "system memory"};

// Gives a test a renderer with a live GL context and one source of buffers for each eKind, so that
// the same checks can run over all three. A failed assertion in SetUp keeps the test body from
// running.
class OGLBuffers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(renderer_->init(freshWindow(8, 8), 0x23));
    // Mesa has no vertex-array-range: the pool's driver calls do nothing.
    pool_ = std::make_unique<cOGLVertexBufferFactoryArrayVAR>(renderer_.get(), memory_.data(), int(memory_.size()),
                                                              GL_VERTEX_ARRAY_RANGE_NV);
    system_ = vertexBufferFactoryCreateArray(renderer_.get());
  }

  // Makes a buffer of the wanted kind, or an empty reference if the source refuses. Tests that
  // expect a refusal rely on null passing through here unchanged.
  cRefPtr<cOGLVertexBuffer> make(eKind kind, const std::vector<tVertexStream>& format, int count) {
    if (kind == kObjects) {
      cRefPtr<cVertexBuffer> made;
      renderer_->vertexBufferCreate(made, format, count);
      // The renderer hands out the base type, so the reference is made again for the derived one.
      // It is built before the local one lets go, so the buffer is never without an owner.
      return cRefPtr<cOGLVertexBuffer>(static_cast<cOGLVertexBuffer*>(made.get()));
    }
    return cRefPtr<cOGLVertexBuffer>((kind == kPool ? pool_->create(format, count) : system_->create(format, count)));
  }

  // Members are destroyed in reverse order: the two factories first, then the memory the pool lies
  // in, and the renderer they were given last. Keep this order when adding members.
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
  // The pool holds a raw pointer into this vector, so it must not be resized once SetUp has run.
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(1 << 16);
  std::unique_ptr<cOGLVertexBufferFactoryArrayVAR> pool_;
  std::unique_ptr<cOGLVertexBufferFactory> system_;
};

// A GL buffer's bytes, through glGetBufferSubData.
std::vector<uint8_t> bufferRead(GLenum target, GLuint buffer) {
  // Stays 0 if the query fails, in which case nothing is read. The target is left with no buffer
  // bound, so a test that looks at the binding must do so before calling this.
  GLint size = 0;
  glBindBufferARB(target, buffer);
  glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  glGetBufferSubDataARB(target, 0, size, bytes.data());
  glBindBufferARB(target, 0);
  return bytes;
}

// The elements of one stream, packed, from wherever its kind keeps them.
std::vector<uint8_t> streamRead(cOGLVertexBuffer& buffer, unsigned stream) {
  // Brings the different storage layouts to one form, elements side by side without gaps, so a
  // test can compare any kind with the same expected values.
  const size_t size = size_t(buffer.elementSize(stream)), count = size_t(buffer.vertexCount());
  std::vector<uint8_t> elements(size * count);
  if (auto* objects = dynamic_cast<cOGLVertexBufferVBO*>(&buffer)) {
    // The whole GL buffer is fetched and the stream is picked out of it by offset and stride. With
    // an offset of 16 and a stride of 24, the element of vertex 1 starts at byte 16 + 24 = 40.
    const std::vector<uint8_t> all = bufferRead(GL_ARRAY_BUFFER_ARB, objects->bufferOf(stream));
    const tStreamLayout& layout = objects->layout(stream);
    for (size_t i = 0; i < count; ++i)
      std::memcpy(&elements[i * size], &all[size_t(layout.offset) + i * size_t(layout.stride)], size);
  } else {
    // Whatever is not a buffer object is taken to be an array buffer, the pool's kind included.
    // Those keep each stream in a block of its own without gaps, so one copy is enough. A further
    // kind of buffer would need its own branch.
    std::memcpy(elements.data(), static_cast<cOGLVertexBufferArray&>(buffer).blocks()[stream].data, elements.size());
  }
  return elements;
}

// T must have the size of the stream's element, as the bytes are simply cut into pieces of
// sizeof(T); no check is made. Copying the bytes avoids any demand on their alignment.
template <class T>
std::vector<T> elementsRead(cOGLVertexBuffer& buffer, unsigned stream) {
  const std::vector<uint8_t> bytes = streamRead(buffer, stream);
  std::vector<T> elements(bytes.size() / sizeof(T));
  std::memcpy(elements.data(), bytes.data(), elements.size() * sizeof(T));
  return elements;
}

// Static streams share one GL buffer, vertex by vertex. One vertex is 12 + 4 + 8 = 24 bytes, so
// three take 72.
TEST_F(OGLBuffers, InterleavedStaticLayoutReadsBackFromGL) {
  const std::vector<tVertexStream> format = {streamOf(Util::kValueVector3f, kVertexPosition),
                                             streamOf(Util::kValueColour, kVertexColour),
                                             streamOf(Util::kValueVector2f, kVertexTexture)};
  cRefPtr<cOGLVertexBuffer> made = make(kObjects, format, 3);
  auto* buffer = dynamic_cast<cOGLVertexBufferVBO*>(made.get());
  ASSERT_TRUE(buffer);
  EXPECT_EQ(renderer_->vertexBuffers(), tResourceList{buffer});
  // A layout holds the bytes of the block the stream lies in, the stream's offset in it and the
  // stride. Interleaved streams share block and stride, so they differ in the offset: 0, then 12
  // after the position, then 16 after the colour.
  EXPECT_EQ(buffer->layout(0), (tStreamLayout{72, 0, 24}));
  EXPECT_EQ(buffer->layout(1), (tStreamLayout{72, 12, 24}));
  EXPECT_EQ(buffer->layout(2), (tStreamLayout{72, 16, 24}));
  // No stream is dynamic, so no second buffer is made and its name stays 0.
  EXPECT_EQ(buffer->streamBuffer(), 0u);
  EXPECT_EQ(buffer->byteSize(), 72);

  const V3 positions[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const cColour colour(10, 20, 30, 40);
  const V2 coordinates[] = {{0.5f, 1.5f}, {2.5f, 3.5f}, {4.5f, 5.5f}};
  // The last four arguments are the first vertex, the end (-1 for the end of the buffer), the
  // source stride (0 for packed) and the length of the repeated pattern (0 for no repeat). Filling
  // by code answers 1 for a copy made.
  EXPECT_EQ(buffer->fill(kVertexPosition, positions, 0, -1, 0, 0), 1);
  // A pattern of one element gives the same colour to the three vertices, which is why a single
  // value is source enough.
  EXPECT_TRUE(buffer->fillStream(1, &colour, 0, -1, 0, 1));
  EXPECT_EQ(buffer->fill(kVertexTexture, static_cast<const void*>(coordinates), 0, -1, 0, 0), 1);
  std::vector<uint8_t> expected;
  // Builds the 72 bytes by hand in the interleaved order. Comparing the entire buffer also shows
  // that filling one stream doesn't spill into its neighbours.
  for (int v = 0; v < 3; ++v) {
    for (const auto& [data, size] : {std::pair<const void*, size_t>{&positions[v], 12}, {&colour, 4},
                                     {&coordinates[v], 8}})
      expected.insert(expected.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  }
  EXPECT_EQ(bufferRead(GL_ARRAY_BUFFER_ARB, buffer->staticBuffer()), expected);
  GLint usage = 0;
  // bufferRead has left the target unbound, so the buffer is bound again for the query.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer->staticBuffer());
  glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &usage);
  EXPECT_EQ(usage, GL_STATIC_DRAW_ARB);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

  // Buffers are deleted with the vertex buffer.
  const GLuint name = buffer->staticBuffer();
  EXPECT_TRUE(glIsBufferARB(name));
  // This drops the last reference, after which the raw pointer taken from it above dangles; the GL
  // name was copied beforehand for that reason.
  made = nullptr;
  EXPECT_FALSE(glIsBufferARB(name));
  EXPECT_TRUE(renderer_->vertexBuffers().empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Dynamic streams are kept apart from static ones in a buffer of their own, so that discarding
// them can't touch data that was filled once and has to last.
TEST_F(OGLBuffers, DynamicStreamsLiveInTheStreamBufferThatDiscardRespecifies) {
  const std::vector<tVertexStream> dynamic = {streamOf(Util::kValueVector3f, kVertexPosition, true),
                                              streamOf(Util::kValueVector4uc, kVertexColour, true)};
  cRefPtr<cOGLVertexBuffer> made = make(kObjects, dynamic, 4);
  auto* all = static_cast<cOGLVertexBufferVBO*>(made.get());
  EXPECT_EQ(all->staticBuffer(), 0u);
  ASSERT_NE(all->streamBuffer(), 0u);
  // The two dynamic streams are interleaved with each other: 12 + 4 = 16 bytes a vertex, 64 for
  // four.
  EXPECT_EQ(all->layout(1), (tStreamLayout{64, 12, 16}));
  all->discard();
  // Only the size is compared, since the contents are undefined after a respecification without
  // data.
  EXPECT_EQ(bufferRead(GL_ARRAY_BUFFER_ARB, all->streamBuffer()).size(), 64u);

  // Mixed: discard leaves the static buffer's contents.
  cRefPtr<cOGLVertexBuffer> mixed = make(kObjects, {dynamic[0], streamOf(Util::kValueVector2f, kVertexTexture)}, 4);
  auto* both = static_cast<cOGLVertexBufferVBO*>(mixed.get());
  // Offsets and strides count within the stream's own buffer. The dynamic position fills 4 * 12 =
  // 48 bytes, the static coordinates 4 * 8 = 32, and both start at 0.
  EXPECT_EQ(both->layout(0), (tStreamLayout{48, 0, 12}));
  EXPECT_EQ(both->layout(1), (tStreamLayout{32, 0, 8}));
  const V2 coordinate{0.25f, 0.75f};
  EXPECT_TRUE(both->fillStream(1, &coordinate, 0, -1, 0, 1));
  both->discard();
  // The coordinates written before the discard must still be there for the four vertices.
  EXPECT_EQ(elementsRead<V2>(*both, 1), std::vector<V2>(4, coordinate));
  GLint usage = 0;
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, both->streamBuffer());
  glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &usage);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  EXPECT_EQ(usage, GL_STREAM_DRAW_ARB);

  // No vertices, no GL buffers.
  cRefPtr<cOGLVertexBuffer> empty = make(kObjects, dynamic, 0);
  auto* none = static_cast<cOGLVertexBufferVBO*>(empty.get());
  // Or-ing the two names gives 0 only if both are 0.
  EXPECT_EQ(none->staticBuffer() | none->streamBuffer(), 0u);
  EXPECT_EQ(none->byteSize(), 0);
  // There is no buffer to respecify here, and the call must not raise a GL error either.
  empty->discard();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLBuffers, PackedLayoutGivesEachStreamABlock) {
  // This switch is global and takes effect when a buffer is created, so it is on for the one
  // creation and off again before anything else is checked. Left on, it would change the layouts
  // other tests expect.
  vertexBufferPackedLayout = true;
  cRefPtr<cOGLVertexBuffer> made = make(kObjects,
                                        {streamOf(Util::kValueVector3f, kVertexPosition),
                                         streamOf(Util::kValueFloat, kVertexTexture, true),
                                         streamOf(Util::kValueColour, kVertexColour)},
                                        5);
  vertexBufferPackedLayout = false;
  auto* buffer = static_cast<cOGLVertexBufferVBO*>(made.get());
  // Here a block belongs to one stream and the stride is just the element's size. The five
  // positions take 60 bytes, so the colours start at 60 in the static buffer and end at 80. The
  // dynamic floats are alone in the stream buffer and start at 0.
  EXPECT_EQ(buffer->layout(0), (tStreamLayout{60, 0, 12}));
  EXPECT_EQ(buffer->layout(1), (tStreamLayout{20, 0, 4}));
  EXPECT_EQ(buffer->layout(2), (tStreamLayout{20, 60, 4}));
  EXPECT_EQ(buffer->staticBytes(), 80);
  EXPECT_EQ(buffer->streamBytes(), 20);
  const cColour colour(1, 2, 3, 4);
  EXPECT_TRUE(buffer->fillStream(2, &colour, 0, -1, 0, 1));
  const std::vector<uint8_t> all = bufferRead(GL_ARRAY_BUFFER_ARB, buffer->staticBuffer());
  // The first and the last colour, bytes 60 to 63 and 76 to 79, show that the fill began at the
  // block's offset and went on to its end.
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + 60, all.begin() + 64), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<uint8_t>(all.end() - 4, all.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// Position (Vector3f), a Short stream, Texture0 (Vector2f) and Colour0.
const std::vector<tVertexStream> mixedFormat = {
    streamOf(Util::kValueVector3f, kVertexPosition), streamOf(Util::kValueShort, kVertexNormal),
    streamOf(Util::kValueVector2f, kVertexTexture), streamOf(Util::kValueColour, kVertexColour)};

// The same fills must leave the same elements whether a buffer is interleaved in GL or held in
// blocks in memory. Each step builds on what the steps before it wrote.
TEST_F(OGLBuffers, FillsRepeatTheirPatternUpToLastInEveryKind) {
  for (const eKind kind : {kObjects, kPool, kSystem}) {
    SCOPED_TRACE(kindNames[kind]);
    cRefPtr<cOGLVertexBuffer> buffer = make(kind, mixedFormat, 10);
    ASSERT_TRUE(buffer);
    // The size is the plain sum of the elements, 260 bytes, for the pool as well, where the blocks
    // taken are rounded up.
    EXPECT_EQ(buffer->byteSize(), 10 * (12 + 2 + 8 + 4));
    EXPECT_EQ(buffer->streamCount(), 4);
    EXPECT_EQ(buffer->stream(2), mixedFormat[2]);
    EXPECT_EQ(buffer->streamFind(kVertexColour), 3);

    const V3 blank{-1, -1, -1};
    // Gives the vertices a known value first, so that the next fill shows exactly which ones it
    // reached.
    ASSERT_TRUE(buffer->fillStream(0, &blank, 0, -1, 0, 1));
    const V3 pattern[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    // The end is exclusive: vertices 2 to 7 are written. Six vertices from a pattern of four give
    // elements 1, 2, 3, 4, 1, 2.
    EXPECT_TRUE(buffer->fillStream(0, pattern, 2, 8, 0, 4));
    EXPECT_EQ(elementsRead<V3>(*buffer, 0),
              (std::vector<V3>{blank, blank, pattern[0], pattern[1], pattern[2], pattern[3], pattern[0], pattern[1],
                               blank, blank}));

    // A source stride of two elements reads every second one.
    const V3 spaced[] = {{5, 0, 0}, {0, 0, 0}, {6, 0, 0}};
    // Vertices 8 and 9 are left to fill. With 24 bytes between sources of 12, vertex 8 takes
    // spaced[0] and vertex 9 takes spaced[2].
    EXPECT_TRUE(buffer->fillStream(0, spaced, 8, -1, 24, 0));
    EXPECT_EQ(elementsRead<V3>(*buffer, 0)[9], spaced[2]);

    const cColour colour(9, 8, 7, 6);
    EXPECT_EQ(buffer->fill(kVertexColour, &colour, 0, -1, 0, 1), 1);
    EXPECT_EQ(elementsRead<cColour>(*buffer, 3), std::vector<cColour>(10, colour));

    // The untyped fill by code copies once, whatever its last argument.
    const V2 coordinates[] = {{1, 1}, {2, 2}, {3, 3}};
    // The typed fill would have repeated coordinates[0] with this last argument of 1; here the
    // three vertices get three different values.
    EXPECT_EQ(buffer->fill(kVertexTexture, static_cast<const void*>(coordinates), 0, 3, 0, 1), 1);
    const std::vector<V2> read = elementsRead<V2>(*buffer, 2);
    EXPECT_EQ(std::vector<V2>(read.begin(), read.begin() + 3), std::vector<V2>(coordinates, coordinates + 3));
  }
}

TEST_F(OGLBuffers, LockGivesTheFirstVertexOfTheStreamInEveryKind) {
  for (const eKind kind : {kObjects, kPool, kSystem}) {
    SCOPED_TRACE(kindNames[kind]);
    cRefPtr<cOGLVertexBuffer> buffer = make(kind, mixedFormat, 10);
    void* data = nullptr;
    int stride = 0;
    // Unlocking a buffer that isn't locked answers false, and so does the second unlock below.
    EXPECT_FALSE(buffer->unlock());
    ASSERT_TRUE(buffer->lock(2, 5, 0, &data, &stride));
    // In GL the next element of the stream is a whole vertex further, 12 + 2 + 8 + 4 = 26 bytes.
    // In the other kinds it follows directly, 8 bytes on. Code that writes through a lock has to
    // step by this value and not by the element's size.
    EXPECT_EQ(stride, kind == kObjects ? 26 : 8);
    const V2 fifth{55, 56}, sixth{65, 66};
    // A stride of 26 isn't a multiple of 4, so neighbouring elements can't both be aligned for
    // floats; memcpy has no need of that.
    std::memcpy(data, &fifth, sizeof fifth);
    std::memcpy(static_cast<uint8_t*>(data) + stride, &sixth, sizeof sixth);
    EXPECT_TRUE(buffer->unlock());
    EXPECT_FALSE(buffer->unlock());
    const std::vector<V2> read = elementsRead<V2>(*buffer, 2);
    EXPECT_EQ(read[5], fifth);
    EXPECT_EQ(read[6], sixth);
    if (kind != kObjects) {
      // Memory kinds hand out the address in the stream's own block, not a copy: vertex 5 is at 5
      // * 8 = 40.
      EXPECT_EQ(data, static_cast<cOGLVertexBufferArray&>(*buffer).blocks()[2].data + 40);
    }
    // Streams run from 0 to 3, and the first vertex may be at most the vertex count, 10, so stream
    // 4 and vertex 11 are refused.
    EXPECT_FALSE(buffer->lock(4, 0, 0, &data, &stride));
    EXPECT_FALSE(buffer->lock(0, 11, 0, &data, &stride));
    EXPECT_TRUE(buffer->lock(0, 10, 0, &data, &stride));  // one past the last vertex
    EXPECT_TRUE(buffer->unlock());
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Fills that would write outside the buffer or read what is not there
// answer false and leave every stream as it was.
TEST_F(OGLBuffers, RefusedFillsLeaveTheBufferUnchanged) {
  // Twelve elements are more than the ten vertices of the buffer. They are zeros, so a fill that
  // got through would show against the pattern written below.
  const V3 v3[12] = {};
  const float f[12] = {};
  const short s[12] = {};
  const struct {
    const char* what;
    // Returning int lets one table hold both kinds of fill: the bool of fillStream becomes 0 or 1,
    // while fill by code can also answer -1.
    std::function<int(cOGLVertexBuffer&)> fill;
    // 0 stands for a refused fill, -1 for a component code that no stream of the buffer has.
    int result;
  } cases[] = {
      {"stream beyond the streams", [&](cOGLVertexBuffer& b) { return b.fillStream(4, v3, 0, -1, 0, 0); }, 0},
      {"first after last", [&](cOGLVertexBuffer& b) { return b.fillStream(0, v3, 6, 5, 0, 0); }, 0},
      {"last beyond the vertices", [&](cOGLVertexBuffer& b) { return b.fillStream(0, v3, 0, 11, 0, 0); }, 0},
      {"first beyond the vertices", [&](cOGLVertexBuffer& b) { return b.fillStream(0, v3, 11, -1, 0, 0); }, 0},
      {"last below -1", [&](cOGLVertexBuffer& b) { return b.fillStream(0, v3, 0, -2, 0, 0); }, 0},
      {"negative pattern", [&](cOGLVertexBuffer& b) { return b.fillStream(0, v3, 0, -1, 0, -1); }, 0},
      {"null source", [&](cOGLVertexBuffer& b) { return b.fillStream(0, static_cast<const V3*>(nullptr), 0, -1, 0, 0); }, 0},
      {"untyped null source", [&](cOGLVertexBuffer& b) { return b.fill(kVertexPosition, static_cast<const void*>(nullptr), 0, -1, 0, 0); }, 0},
      {"Vector3f into Vector2f", [&](cOGLVertexBuffer& b) { return b.fill(kVertexTexture, v3, 0, -1, 0, 0); }, 0},
      {"float into Short", [&](cOGLVertexBuffer& b) { return b.fillStream(1, f, 0, -1, 0, 0); }, 0},
      {"untyped into Short", [&](cOGLVertexBuffer& b) { return b.fillStream(1, static_cast<const void*>(s), 0, -1, 0, 0); }, 0},
      {"untyped by code into Short", [&](cOGLVertexBuffer& b) { return b.fill(kVertexNormal, static_cast<const void*>(s), 0, -1, 0, 0); }, 0},
      {"no stream with the code", [&](cOGLVertexBuffer& b) { return b.fill(kVertexTexture + 1, v3, 0, -1, 0, 0); }, -1},
      {"untyped, no stream with the code", [&](cOGLVertexBuffer& b) { return b.fill(0x901, static_cast<const void*>(v3), 0, -1, 0, 0); }, -1},
  };
  for (const eKind kind : {kObjects, kPool, kSystem}) {
    cRefPtr<cOGLVertexBuffer> buffer = make(kind, mixedFormat, 10);
    // Room for the largest element, 12 bytes, at each vertex. Smaller elements take the first
    // bytes of their vertex's 12.
    std::vector<uint8_t> bytes(10 * 12);
    // Steps of 7, an odd number, don't repeat within 256 values, so the 120 bytes all differ and a
    // misplaced write is visible.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
    for (unsigned stream = 0; stream < 4; ++stream) {
      void* data = nullptr;
      int stride = 0;
      // Writing through a lock takes no notice of element types, so the Short stream gets its
      // bytes in the same way as the others.
      ASSERT_TRUE(buffer->lock(stream, 0, 0, &data, &stride));
      for (int v = 0; v < 10; ++v)
        std::memcpy(static_cast<uint8_t*>(data) + v * stride, &bytes[size_t(v) * 12], size_t(buffer->elementSize(stream)));
      buffer->unlock();
    }
    std::vector<std::vector<uint8_t>> before;
    // The snapshot covers the four streams and is compared in full after each case, so a write
    // that lands in the wrong stream is caught as well.
    for (unsigned stream = 0; stream < 4; ++stream) before.push_back(streamRead(*buffer, stream));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kindNames[kind]) + ": " + c.what);
      EXPECT_EQ(c.fill(*buffer), c.result);
      for (unsigned stream = 0; stream < 4; ++stream) EXPECT_EQ(streamRead(*buffer, stream), before[stream]);
    }
    // A refused fill must not leave the buffer locked; if one had, this unlock would answer true.
    EXPECT_FALSE(buffer->unlock());
  }
}

// References may be held longer than the GL context lives. The renderer then cuts its ties to such
// buffers, which remain valid objects but refuse to be locked or filled.
TEST_F(OGLBuffers, BuffersOutlivingTheContextLetGoOfIt) {
  cRefPtr<cOGLVertexBuffer> vertices = make(kObjects, mixedFormat, 4);
  cRefPtr<cIndexBuffer> indices;
  renderer_->indexBufferCreate(indices, 0, 6, false);
  ASSERT_TRUE(indices);
  EXPECT_EQ(renderer_->indexBuffers().size(), 1u);
  // A new context: the old one, and the GL buffers in it, are gone.
  ASSERT_TRUE(renderer_->init(freshWindow(8, 8), 0x23));
  EXPECT_EQ(vertices->renderer(), nullptr);
  EXPECT_TRUE(renderer_->vertexBuffers().empty());
  EXPECT_TRUE(renderer_->indexBuffers().empty());
  void* data = nullptr;
  int stride = 0;
  EXPECT_FALSE(vertices->lock(0, 0, 0, &data, &stride));
  const uint16_t index = 1;
  EXPECT_FALSE(indices->fill(&index, 0, 1, 0));
  // Letting the buffers go now must work without a renderer behind them.
  vertices = nullptr;
  indices = nullptr;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLBuffers, NegativeOrOversizedCountsMakeNoBuffer) {
  for (const eKind kind : {kObjects, kPool, kSystem}) {
    SCOPED_TRACE(kindNames[kind]);
    EXPECT_FALSE(make(kind, mixedFormat, -1));
    // 2^27 vertices of 26 bytes are 3489660928 bytes, more than a signed 32-bit size can hold,
    // although the count itself fits. The product has to be checked before anything is allocated.
    EXPECT_FALSE(make(kind, mixedFormat, 1 << 27));
  }
  cRefPtr<cIndexBuffer> indices;
  renderer_->indexBufferCreate(indices, 0, -3, true);
  // A refused creation is reported by the reference staying empty.
  EXPECT_FALSE(indices);
}

// ------------------------------------------------------- the pool, faked

// A driver with the vertex-array-range extensions and memory that it
// grants from `largest` bytes down.
struct tFakePool {
  // The state is static because the driver's functions are plain function pointers with no object
  // to go with them. SetUp clears the three lists but not this limit, so a test has to set it
  // before it asks for a pool.
  static inline int largest = 0;
  static inline std::vector<int> asked;
  static inline std::vector<std::pair<int, const void*>> ranges;
  static inline std::vector<void*> freed;

  // Stands in for the platform's lookup of entry points. A name that isn't in the table answers
  // null, as for a driver that lacks the function.
  static void* lookup(const char* name) {
    const std::pair<const char*, void*> functions[] = {
        {"wglGetExtensionsStringARB", reinterpret_cast<void*>(&extensions)},
        {"wglAllocateMemoryNV", reinterpret_cast<void*>(&allocate)},
        {"wglFreeMemoryNV", reinterpret_cast<void*>(&release)},
        {"glVertexArrayRangeNV", reinterpret_cast<void*>(&range)},
    };
    for (const auto& [known, address] : functions)
      if (std::strcmp(known, name) == 0) return address;
    return nullptr;
  }
  static const char* extensions(Platform::tGLDeviceContext) { return "WGL_ARB_extensions_string WGL_NV_vertex_array_range"; }
  static void* allocate(GLsizei size, GLfloat read, GLfloat write, GLfloat priority) {
    EXPECT_EQ(read, 0.0f);
    EXPECT_EQ(write, 0.0f);
    EXPECT_EQ(priority, 0.5f);
    // Recorded before the decision, so refused sizes are in the list too and a test can follow the
    // whole search.
    asked.push_back(size);
    // Granted memory is real heap memory, so buffers in the pool can be written to as usual.
    return size <= largest ? std::malloc(size_t(size)) : nullptr;
  }
  static void release(void* memory) {
    // Kept for comparison as an address; the memory behind it is gone after the next line.
    freed.push_back(memory);
    std::free(memory);
  }
  static void APIENTRY range(GLsizei size, const void* memory) { ranges.emplace_back(size, memory); }
};

// Replaces the driver for the length of one test, so the pool can be tried where the extension
// doesn't exist.
class OGLPool : public testing::Test {
 protected:
  void SetUp() override {
    tFakePool::asked.clear();
    tFakePool::ranges.clear();
    tFakePool::freed.clear();
    // Entry points from an earlier test are dropped before the fake lookup goes in, so that the
    // fake is the one asked.
    Platform::GL::entryPointsReset();
    Platform::GL::entryPointLookupSet(&tFakePool::lookup);
  }
  void TearDown() override {
    // The fake must not outlast the test, since other tests in this program talk to the real
    // driver. Lookup and strings go back first, then the entry points found through the fake are
    // dropped.
    Platform::GL::entryPointLookupSet(nullptr);
    Platform::GL::driverStringsSet(nullptr, nullptr);
    Platform::GL::entryPointsReset();
  }
  // Not initialised: the pool needs only the renderer's lists.
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

constexpr int MiB = 1 << 20;

TEST_F(OGLPool, TheMakerHalvesTheSizeUntilTheDriverGrantsIt) {
  Platform::GL::driverStringsSet("GL_NV_vertex_array_range GL_NV_vertex_array_range2", "1.5");
  tFakePool::largest = 4 * MiB;
  std::unique_ptr<cOGLVertexBufferFactory> made = vertexBufferFactoryCreateVAR(renderer_.get());
  auto* factory = dynamic_cast<cOGLVertexBufferFactoryArrayVAR*>(made.get());
  ASSERT_TRUE(factory);
  // The search starts at 64 MiB and ends with the first size granted; nothing smaller is asked for
  // after that.
  EXPECT_EQ(tFakePool::asked, (std::vector<int>{64 * MiB, 32 * MiB, 16 * MiB, 8 * MiB, 4 * MiB}));
  // The range is declared to GL once, for the block that was granted, and not for the four refused
  // sizes.
  ASSERT_EQ(tFakePool::ranges.size(), 1u);
  EXPECT_EQ(tFakePool::ranges[0].first, 4 * MiB);
  EXPECT_EQ(tFakePool::ranges[0].second, factory->pool().base());
  EXPECT_EQ(factory->pool().capacity(), 4 * MiB);
  // The second extension in the driver string brings the variant without flush. The next test,
  // with the first extension alone, gets the plain one.
  EXPECT_EQ(factory->enableCap(), unsigned(GL_VERTEX_ARRAY_RANGE_WITHOUT_FLUSH_NV));
  // Copied now because the pool goes away with the factory on the next line.
  void* memory = factory->pool().base();
  made = nullptr;
  // Destroying the factory withdraws the range from GL by declaring an empty one, and returns the
  // block to the driver exactly once.
  EXPECT_EQ(tFakePool::ranges.back(), (std::pair<int, const void*>{0, nullptr}));
  EXPECT_EQ(tFakePool::freed, std::vector<void*>{memory});
}

TEST_F(OGLPool, NoExtensionOrNoMemoryMakesNoPool) {
  Platform::GL::driverStringsSet("GL_NV_vertex_array_range", "1.5");
  // Half a MiB lies below the smallest size the search tries, so the driver refuses seven requests
  // and no factory is made.
  tFakePool::largest = MiB / 2;
  EXPECT_FALSE(vertexBufferFactoryCreateVAR(renderer_.get()));
  EXPECT_EQ(tFakePool::asked, (std::vector<int>{64 * MiB, 32 * MiB, 16 * MiB, 8 * MiB, 4 * MiB, 2 * MiB, MiB}));

  // A limit of exactly 1 MiB is met by the last request of the search, so the smallest size still
  // counts as a success.
  tFakePool::largest = MiB;
  std::unique_ptr<cOGLVertexBufferFactory> made = vertexBufferFactoryCreateVAR(renderer_.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(static_cast<cOGLVertexBufferFactoryArrayVAR&>(*made).enableCap(), unsigned(GL_VERTEX_ARRAY_RANGE_NV));
  made = nullptr;

  Platform::GL::entryPointsReset();
  Platform::GL::driverStringsSet("GL_ARB_vertex_buffer_object", "1.5");
  // Emptied so that the check below speaks of this call alone. The fake could still grant 1 MiB,
  // but without the extension in the driver string it must not be asked.
  tFakePool::asked.clear();
  EXPECT_FALSE(vertexBufferFactoryCreateVAR(renderer_.get()));
  EXPECT_TRUE(tFakePool::asked.empty());
}

// Follows the pool's books through creation, release and a creation that fails halfway.
TEST_F(OGLPool, BuffersTakeBlocksAndGiveThemBack) {
  Platform::GL::driverStringsSet("GL_NV_vertex_array_range", "1.5");
  tFakePool::largest = MiB;
  std::unique_ptr<cOGLVertexBufferFactory> made = vertexBufferFactoryCreateVAR(renderer_.get());
  ASSERT_TRUE(made);
  cRangeAllocator& pool = static_cast<cOGLVertexBufferFactoryArrayVAR&>(*made).pool();
  const std::vector<tVertexStream> format = {streamOf(Util::kValueVector3f, kVertexPosition),
                                             streamOf(Util::kValueColour, kVertexColour),
                                             streamOf(Util::kValueVector2f, kVertexTexture)};
  // 100 vertices: 1200, 400 and 800 bytes, each rounded up to 16.
  cRefPtr<cVertexBuffer> first(made->create(format, 100));
  ASSERT_TRUE(dynamic_cast<cOGLVertexBufferArrayVAR*>(first.get()));
  // 1200, 400 and 800 are already multiples of 16, so rounding adds nothing here.
  EXPECT_EQ(pool.used(), 1200 + 400 + 800);
  const tFreeRanges afterFirst = freeRanges(pool);

  cRefPtr<cVertexBuffer> second(made->create(format, 3));
  // With three vertices rounding does show: 36, 12 and 24 bytes become 48, 16 and 32.
  EXPECT_EQ(pool.used(), 2400 + 48 + 16 + 32);
  second = nullptr;
  EXPECT_EQ(pool.used(), 2400);
  // An equal free list, and not just an equal used count, proves that the three blocks merged back
  // into the range they came from.
  EXPECT_EQ(freeRanges(pool), afterFirst);

  // Room for two streams but not the third: system memory, the pool as it
  // was.
  void* filler = pool.allocate(pool.capacity() - pool.used() - 1600);
  ASSERT_TRUE(filler);
  const tFreeRanges full = freeRanges(pool);
  cRefPtr<cVertexBuffer> fallback(made->create(format, 100));
  ASSERT_TRUE(fallback);
  EXPECT_FALSE(dynamic_cast<cOGLVertexBufferArrayVAR*>(fallback.get()));
  EXPECT_TRUE(dynamic_cast<cOGLVertexBufferArray*>(fallback.get()));
  // The two blocks already taken for the failed buffer have to be given back before it falls back
  // to system memory, or they would be lost to the pool.
  EXPECT_EQ(freeRanges(pool), full);
  EXPECT_EQ(pool.used(), MiB - 1600);
  // The first buffer and the fallback; the second was released above. Buffers in system memory are
  // listed as well.
  EXPECT_EQ(renderer_->vertexBuffers().size(), 2u);

  // The size must match the allocation. It is written out because pool.used() has grown since, so
  // the expression used above would give another number.
  pool.free(filler, MiB - 1600 - 2400);
  first = nullptr;
  // This buffer lies in system memory, so its release must not give anything to the pool.
  fallback = nullptr;
  EXPECT_EQ(freeRanges(pool), (tFreeRanges{{0, MiB}}));
  EXPECT_EQ(pool.used(), 0);
}

// ------------------------------------------------------------ index buffers

enum eIndexKind { kElementBuffer, kIndexMemory };

// Takes the renderer and context from OGLBuffers; its own make hides the one for vertex buffers.
class OGLIndexBuffers : public OGLBuffers {
 protected:
  cRefPtr<cOGLIndexBuffer> make(eIndexKind kind, int count, bool wide) {
    // The factory is gone when this function returns, so an index buffer must be able to live on
    // without the factory that made it.
    const std::unique_ptr<cOGLIndexBufferFactory> factory = kind == kElementBuffer
                                                                ? indexBufferFactoryCreateVBO(renderer_.get())
                                                                : indexBufferFactoryCreateSimple(renderer_.get());
    return cRefPtr<cOGLIndexBuffer>(factory->create(0, count, wide));
  }
};

// The indices as stored, widened.
std::vector<uint32_t> indicesRead(cOGLIndexBuffer& buffer) {
  // Sized for the memory case; for a buffer object the vector is replaced by what GL returns.
  std::vector<uint8_t> bytes(size_t(buffer.byteSize()));
  if (auto* objects = dynamic_cast<cOGLIndexBufferVBO*>(&buffer)) {
    bytes = bufferRead(GL_ELEMENT_ARRAY_BUFFER_ARB, objects->buffer());
  } else {
    void* data = nullptr;
    EXPECT_TRUE(buffer.lock(0, 0, &data));
    std::memcpy(bytes.data(), data, bytes.size());
    buffer.unlock();
  }
  std::vector<uint32_t> indices;
  for (size_t at = 0; at < bytes.size(); at += size_t(buffer.indexSize())) {
    uint32_t value = 0;
    // Copies two or four bytes into a zeroed value. The upper half stays 0 for 16-bit indices,
    // which gives the right number on a little-endian machine.
    std::memcpy(&value, &bytes[at], size_t(buffer.indexSize()));
    indices.push_back(value);
  }
  return indices;
}

TEST_F(OGLIndexBuffers, FillsConvertEveryWidthIntoTheBuffer) {
  cRefPtr<cIndexBuffer> created;
  renderer_->indexBufferCreate(created, 99, 300, true);
  // The renderer's own creation is expected to choose a GL element buffer on this driver; 300 wide
  // indices take 1200 bytes.
  ASSERT_TRUE(dynamic_cast<cOGLIndexBufferVBO*>(created.get()));
  EXPECT_EQ(created->byteSize(), 1200);

  for (const eIndexKind kind : {kElementBuffer, kIndexMemory}) {
    // Source width and stored width are independent, so 8, 16 and 32-bit sources are tried against
    // both stored widths.
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(std::string(kind == kElementBuffer ? "element buffer" : "memory") + (wide ? " 32" : " 16"));
      cRefPtr<cOGLIndexBuffer> buffer = make(kind, 6, wide);
      EXPECT_EQ(buffer->indexType(), unsigned(wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT));
      EXPECT_EQ(buffer->byteSize(), wide ? 24 : 12);
      const uint8_t narrow[] = {0, 1, 2, 2, 1, 3};
      EXPECT_TRUE(buffer->fill(narrow, 0, -1, 0));
      EXPECT_EQ(indicesRead(*buffer), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

      // Indices 3 to 5 from each width; 0 to 2 keep their values.
      const uint32_t from32[] = {0x12345, 7, 8};
      // A 16-bit buffer keeps the low half of a value that is too large, so 0x12345 is stored as
      // 0x2345, and the fill still succeeds.
      EXPECT_TRUE(buffer->fill(from32, 3, 6, 0));
      EXPECT_EQ(indicesRead(*buffer), (std::vector<uint32_t>{0, 1, 2, wide ? 0x12345u : 0x2345u, 7, 8}));
      // 40000 is above the largest signed 16-bit value, so widening it with a sign would show. 250
      // does the same for 8 bits below.
      const uint16_t from16[] = {40000, 41, 42};
      EXPECT_TRUE(buffer->fill(from16, 3, 6, 0));
      EXPECT_EQ(indicesRead(*buffer), (std::vector<uint32_t>{0, 1, 2, 40000, 41, 42}));
      const uint8_t from8[] = {250, 51, 52};
      EXPECT_TRUE(buffer->fill(from8, 3, 6, 0));
      EXPECT_EQ(indicesRead(*buffer), (std::vector<uint32_t>{0, 1, 2, 250, 51, 52}));
      // A stride of 8 reads every second 32-bit value.
      const uint32_t spaced[] = {9, 0, 10, 0, 11, 0};
      // The zeros between the values are skipped, and indices 3 to 5 keep what the 8-bit fill left
      // there.
      EXPECT_TRUE(buffer->fill(spaced, 0, 3, 8));
      EXPECT_EQ(indicesRead(*buffer), (std::vector<uint32_t>{9, 10, 11, 250, 51, 52}));

      // Refused: nothing changes.
      EXPECT_FALSE(buffer->fill(spaced, 4, 3, 0));
      EXPECT_FALSE(buffer->fill(spaced, 0, 7, 0));
      EXPECT_FALSE(buffer->fill(spaced, 7, -1, 0));
      EXPECT_FALSE(buffer->fill(static_cast<const uint32_t*>(nullptr), 0, -1, 0));
      EXPECT_EQ(indicesRead(*buffer), (std::vector<uint32_t>{9, 10, 11, 250, 51, 52}));
      EXPECT_FALSE(buffer->unlock());
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLIndexBuffers, BindGivesTheAddressOrTheOffsetOfTheFirstIndex) {
  cRefPtr<cOGLIndexBuffer> memory = make(kIndexMemory, 20, true);
  void* data = nullptr;
  ASSERT_TRUE(memory->lock(7, 9, &data));  // index 0 whatever first is
  memory->unlock();
  // In memory, bind gives a real address: index 10 of 4 bytes each is 40 bytes after index 0.
  EXPECT_EQ(memory->bind(10), static_cast<uint8_t*>(data) + 40);
  memory->unbind();

  cRefPtr<cOGLIndexBuffer> objects = make(kElementBuffer, 20, true);
  // With an element buffer bound, GL takes the pointer of a draw call as a byte offset into it, so
  // bind answers 10 * 4 = 40 dressed as a pointer. It must not be dereferenced.
  EXPECT_EQ(objects->bind(10), reinterpret_cast<const void*>(40));
  GLint bound = 0;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &bound);
  // The offset means something only while the buffer stays bound, so drawing belongs between bind
  // and unbind.
  EXPECT_EQ(GLuint(bound), static_cast<cOGLIndexBufferVBO&>(*objects).buffer());
  objects->unbind();
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &bound);
  EXPECT_EQ(bound, 0);

  cRefPtr<cOGLIndexBuffer> narrow = make(kElementBuffer, 20, false);
  // The offset follows the index width: 10 * 2 = 20 for 16-bit indices.
  EXPECT_EQ(narrow->bind(10), reinterpret_cast<const void*>(20));
  narrow->unbind();
  // The buffer in plain memory is on the renderer's list along with the two element buffers.
  EXPECT_EQ(renderer_->indexBuffers().size(), 3u);
}

}  // namespace
}  // namespace Tarnwick::Test
