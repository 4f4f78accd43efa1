// Binding vertex buffers to effect passes on Mesa (EGL surfaceless): what
// GL's client-array state says after bind and unbind, the matching of
// stream bindings with streams, and its cache.
#define TW_GL_ENTRY_POINTS_NO_NAMES
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "tests/gl/gl_slot_spy.h"
#include "tests/gl/ogl_plain_effect.h"
#include "tests/gl/ogl_test_support.h"
#include "util/base/instance_id.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

namespace gl = Platform::GL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using Renderer::kVertexColour;
using Renderer::kVertexNormal;
using Renderer::kVertexPosition;
using Renderer::kVertexTexture;
using Renderer::kVertexWeights;
using tPasses = std::vector<std::vector<tStreamBinding>>;

// An effect whose passes read the streams it is given.
class cStreamEffect final : public cPlainEffect {
 public:
  // The outer index is the pass and the inner list holds that pass's bindings. An empty outer list
  // gives an effect with no passes, as the id test below uses for its fillers.
  cStreamEffect(cOGL* renderer, tPasses passes) : cPlainEffect(renderer, "streams"), passes_(std::move(passes)) {}
  int passCount() override { return int(passes_.size()); }
  // There is no range check, so a caller must hold the pass against passCount() first: -1 would
  // become a huge index.
  const std::vector<tStreamBinding>& passStreams(int pass) override { return passes_[size_t(pass)]; }

 private:
  tPasses passes_;
};

// What GL records of one client array; only `enabled` when it is off.
struct tArray {
  bool enabled = false;
  GLint size = 0, type = 0, stride = 0, buffer = 0;
  uintptr_t pointer = 0;
  // Compares every field, so an array that is off equals off() just because arrayState() leaves
  // its other fields at zero.
  bool operator==(const tArray&) const = default;
};

// Lets a failed EXPECT_EQ print both states in words. The type is in hex, as GL's headers write
// it, and std::dec puts the stream back for the numbers after it.
std::ostream& operator<<(std::ostream& out, const tArray& a) {
  return out << (a.enabled ? "on" : "off") << " size " << a.size << " type 0x" << std::hex << a.type << std::dec
             << " stride " << a.stride << " buffer " << a.buffer << " pointer " << a.pointer;
}

// The values index the rows table in arrayState(), so the two must keep the same order.
enum eArray { kPositions, kNormals, kColours, kSecondaryColours, kCoordinates };

// Reads one array back from GL and leaves the client active unit as it found it, so a test can
// still check which unit bind() left selected. The unit matters for kCoordinates alone.
tArray arrayState(eArray array, int unit = 0) {
  // Normals have three components by definition and GL offers no size query for them. Their row
  // holds 0 there, and the expected size of a normal array is therefore 0 too.
  static constexpr struct {
    GLenum array, size, type, stride, buffer, pointer;
  } rows[] = {
      {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE,
       GL_VERTEX_ARRAY_BUFFER_BINDING_ARB, GL_VERTEX_ARRAY_POINTER},
      {GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_BUFFER_BINDING_ARB,
       GL_NORMAL_ARRAY_POINTER},
      {GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
       GL_COLOR_ARRAY_BUFFER_BINDING_ARB, GL_COLOR_ARRAY_POINTER},
      {GL_SECONDARY_COLOR_ARRAY_EXT, GL_SECONDARY_COLOR_ARRAY_SIZE_EXT, GL_SECONDARY_COLOR_ARRAY_TYPE_EXT,
       GL_SECONDARY_COLOR_ARRAY_STRIDE_EXT, GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING_ARB,
       GL_SECONDARY_COLOR_ARRAY_POINTER_EXT},
      {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
       GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING_ARB, GL_TEXTURE_COORD_ARRAY_POINTER},
  };
  const auto& row = rows[array];
  GLint active = 0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &active);
  // GL keeps one coordinate array for each texture unit, and both glIsEnabled and the queries
  // below read the selected one. The unit must be switched before either.
  if (array == kCoordinates) gl::glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
  tArray state;
  state.enabled = glIsEnabled(row.array);
  // GL remembers size, stride and pointer after an array is disabled. Skipping them keeps such
  // leftovers from making a disabled array differ from off().
  if (state.enabled) {
    if (row.size) glGetIntegerv(row.size, &state.size);
    glGetIntegerv(row.type, &state.type);
    glGetIntegerv(row.stride, &state.stride);
    glGetIntegerv(row.buffer, &state.buffer);
    void* pointer = nullptr;
    // With a buffer object bound this is a byte offset into the buffer, otherwise a real address.
    // Holding it as an integer suits both.
    glGetPointerv(row.pointer, &pointer);
    state.pointer = reinterpret_cast<uintptr_t>(pointer);
  }
  gl::glClientActiveTextureARB(GLenum(active));
  return state;
}

tArray off() { return tArray(); }
// The casts match the signed integers that glGetIntegerv fills in, so the comparison needs no
// conversion.
tArray on(GLint size, GLenum type, GLint stride, GLuint buffer, uintptr_t pointer) {
  return {true, size, GLint(type), stride, GLint(buffer), pointer};
}

GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The stream's own field order is type, dynamic, component. Here dynamic comes last so that it can
// default to static.
tVertexStream streamOf(int type, int component, bool dynamic = false) { return {type, dynamic, component}; }

// Every GL_ARRAY_BUFFER binding while it lives.
struct tArrayBinds {
  using tBind = void(APIENTRYP)(GLenum, GLuint);
  // Static because a GL entry point is a plain function pointer and has no object to write to. Two
  // recorders alive at once would share this list.
  static inline std::vector<GLuint> buffers;
  // Records bindings of the array target alone, then passes each call on, so GL's state still
  // changes as it would without the recorder.
  static void APIENTRY bind(GLenum target, GLuint buffer) {
    if (target == GL_ARRAY_BUFFER_ARB) buffers.push_back(buffer);
    cSlotSpy<tBind>::driver(target, buffer);
  }
  // The list outlives each recorder, so the entries of an earlier test must go first.
  tArrayBinds() { buffers.clear(); }
  cSlotSpy<tBind> spy{&gl::tEntryPoints::glBindBufferARB, "glBindBufferARB", &bind};
};

class OGLStreamBinding : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running on a renderer without a context.
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(8, 8), 0x23)); }

  // Makes a buffer through the renderer and checks that it chose buffer objects, which the tests
  // rely on when they static_cast the result to cOGLVertexBufferVBO.
  cRefPtr<cOGLVertexBuffer> objects(const std::vector<tVertexStream>& format, int count) {
    cRefPtr<cVertexBuffer> made;
    renderer_->vertexBufferCreate(made, format, count);
    EXPECT_TRUE(dynamic_cast<cOGLVertexBufferVBO*>(made.get()));
    return cRefPtr<cOGLVertexBuffer>(static_cast<cOGLVertexBuffer*>(made.get()));
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

TEST_F(OGLStreamBinding, BufferObjectsFeedTheArraysOfThePass) {
  cRefPtr<cOGLVertexBuffer> buffer =
      objects({streamOf(Util::kValueVector3f, kVertexPosition), streamOf(Util::kValueVector2f, kVertexTexture)}, 4);
  // Needed for staticBuffer(), the GL name the arrays are expected to be bound to.
  auto& own = static_cast<cOGLVertexBufferVBO&>(*buffer);
  // A binding pairs an attribute number with the component it reads. Attribute 0 feeds positions,
  // and 8 plus n feeds the coordinates of unit n: 8 is unit 0, 9 is unit 1 and 15 is unit 7.
  cRefPtr<cStreamEffect> effect(
      new cStreamEffect(renderer_.get(), {{{0, kVertexPosition}, {8, kVertexTexture}}, {{8, kVertexTexture}}}));
  // Starts after the buffer is made, so that bindings from its creation are not counted.
  tArrayBinds binds;
  buffer->bind(effect.get(), 0);
  // Both streams are static and interleaved in one buffer: three floats take 12 bytes and two
  // floats 8, so the stride is 20 and the coordinates begin at byte 12.
  EXPECT_EQ(arrayState(kPositions), on(3, GL_FLOAT, 20, own.staticBuffer(), 0));
  EXPECT_EQ(arrayState(kCoordinates, 0), on(2, GL_FLOAT, 20, own.staticBuffer(), 12));
  EXPECT_EQ(arrayState(kNormals), off());
  EXPECT_EQ(integer(GL_CLIENT_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
  EXPECT_EQ(binds.buffers, std::vector<GLuint>{own.staticBuffer()});  // one buffer, bound once
  buffer->unbind(effect.get(), 0);
  EXPECT_EQ(arrayState(kPositions), off());
  EXPECT_EQ(arrayState(kCoordinates, 0), off());
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING_ARB), 0);

  // Another pass of the same effect: the mapping built with the first.
  buffer->bind(effect.get(), 1);
  // Pass 1 does not read positions, yet the coordinates below still start at byte 12: offsets come
  // from the buffer's layout, not from what a pass uses.
  EXPECT_EQ(arrayState(kPositions), off());
  EXPECT_EQ(arrayState(kCoordinates, 0), on(2, GL_FLOAT, 20, own.staticBuffer(), 12));
  buffer->unbind(effect.get(), 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLStreamBinding, AlternatingStaticAndDynamicStreamsRebindAtEachChange) {
  // Dynamic and static streams lie in separate buffers, each with its own stride and offsets. The
  // dynamic ones take 12 + 8 = 20 bytes and the static ones 4 + 4 = 8, so the shorts start at byte
  // 12 and the second colour at byte 4.
  cRefPtr<cOGLVertexBuffer> buffer = objects({streamOf(Util::kValueVector3f, kVertexPosition, true),
                                              streamOf(Util::kValueColour, kVertexColour),
                                              streamOf(Util::kValueVector4s, kVertexTexture + 1, true),
                                              streamOf(Util::kValueVector4uc, kVertexColour + 1)},
                                             4);
  auto& own = static_cast<cOGLVertexBufferVBO&>(*buffer);
  cRefPtr<cStreamEffect> effect(new cStreamEffect(
      renderer_.get(),
      {{{0, kVertexPosition}, {3, kVertexColour}, {9, kVertexTexture + 1}, {4, kVertexColour + 1}}}));
  tArrayBinds binds;
  buffer->bind(effect.get(), 0);
  // No two neighbouring bindings share a buffer, so four bindings cost four binds.
  EXPECT_EQ(binds.buffers, (std::vector<GLuint>{own.streamBuffer(), own.staticBuffer(), own.streamBuffer(),
                                                own.staticBuffer()}));
  EXPECT_EQ(arrayState(kPositions), on(3, GL_FLOAT, 20, own.streamBuffer(), 0));
  // Colours are read blue first, as they are stored; other bytes in order.
  EXPECT_EQ(arrayState(kColours), on(GL_BGRA, GL_UNSIGNED_BYTE, 8, own.staticBuffer(), 0));
  EXPECT_EQ(arrayState(kCoordinates, 1), on(4, GL_SHORT, 20, own.streamBuffer(), 12));
  EXPECT_EQ(arrayState(kSecondaryColours), on(4, GL_UNSIGNED_BYTE, 8, own.staticBuffer(), 4));
  EXPECT_EQ(arrayState(kCoordinates, 0), off());
  EXPECT_EQ(integer(GL_CLIENT_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);  // left at the last unit used
  buffer->unbind(effect.get(), 0);
  for (const eArray array : {kPositions, kColours, kSecondaryColours}) EXPECT_EQ(arrayState(array), off());
  EXPECT_EQ(arrayState(kCoordinates, 1), off());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLStreamBinding, SystemMemoryArraysPointAtTheBlocks) {
  // Made by the array factory directly, since objects() expects buffer objects.
  cRefPtr<cOGLVertexBuffer> buffer(vertexBufferFactoryCreateArray(renderer_.get())
                                       ->create({streamOf(Util::kValueVector3f, kVertexPosition),
                                                 streamOf(Util::kValueVector3f, kVertexNormal),
                                                 streamOf(Util::kValueFloat, kVertexTexture + 7)},
                                                4));
  const auto& blocks = static_cast<cOGLVertexBufferArray&>(*buffer).blocks();
  // Takes the index of a stream in the format above, not of a binding in the pass.
  auto address = [&](int stream) { return reinterpret_cast<uintptr_t>(blocks[size_t(stream)].data); };
  // The pass lists normals before positions, unlike the format. Each binding must find its stream
  // by component, not by place in the list.
  cRefPtr<cStreamEffect> effect(new cStreamEffect(
      renderer_.get(), {{{2, kVertexNormal}, {0, kVertexPosition}, {15, kVertexTexture + 7}}}));
  buffer->bind(effect.get(), 0);
  // Each stream has a block of its own, tightly packed, hence stride 0. Buffer 0 tells GL to read
  // the pointer as an address in system memory.
  EXPECT_EQ(arrayState(kPositions), on(3, GL_FLOAT, 0, 0, address(0)));
  EXPECT_EQ(arrayState(kNormals), on(0, GL_FLOAT, 0, 0, address(1)));
  EXPECT_EQ(arrayState(kCoordinates, 7), on(1, GL_FLOAT, 0, 0, address(2)));
  EXPECT_EQ(integer(GL_CLIENT_ACTIVE_TEXTURE_ARB), GL_TEXTURE7_ARB);
  buffer->unbind(effect.get(), 0);
  EXPECT_EQ(arrayState(kNormals), off());
  EXPECT_EQ(arrayState(kCoordinates, 7), off());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLStreamBinding, BindingsNoStreamCanFeedAreLoggedOnceAndLeftOff) {
  cRefPtr<cOGLVertexBuffer> buffer = objects({streamOf(Util::kValueVector3f, kVertexPosition),
                                              streamOf(Util::kValueShort, kVertexTexture),
                                              streamOf(Util::kValueVector4f, kVertexWeights)},
                                             4);
  // Two of the four bindings survive. No stream holds normals, and the coordinates exist just as a
  // single short. The mapping checked below lists attribute, GL type, component count and stream
  // index, so {1, GL_FLOAT, 4, 2} is the weights from stream 2.
  cRefPtr<cStreamEffect> effect(new cStreamEffect(
      renderer_.get(),
      {{{0, kVertexPosition}, {2, kVertexNormal}, {8, kVertexTexture}, {1, kVertexWeights}}}));
  cLogRecorder log;
  // The second draw must find the cached mapping; building it again would log both messages twice.
  for (int draw = 0; draw < 2; ++draw) {
    buffer->bind(effect.get(), 0);
    EXPECT_EQ(arrayState(kPositions).enabled, true);
    EXPECT_EQ(arrayState(kNormals), off());
    EXPECT_EQ(arrayState(kCoordinates, 0), off());
    buffer->unbind(effect.get(), 0);
  }
  // Built once: each missing stream logged once.
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"VB: updateMapping - could not find 1024\n",
                                                    "VB: updateMapping - could not find 768\n"}));
  // The weights (attribute 1) are kept and enable nothing.
  EXPECT_EQ(buffer->mappingFind(effect.get(), 0),
            (std::vector<tStreamMapping>{{0, GL_FLOAT, 3, 0}, {1, GL_FLOAT, 4, 2}}));
  // A pass the effect does not have binds nothing.
  EXPECT_TRUE(buffer->mappingFind(effect.get(), 1).empty());
  // A pass below zero is turned away like one past the end.
  EXPECT_TRUE(buffer->mappingFind(effect.get(), -1).empty());
  buffer->bind(effect.get(), 3);
  EXPECT_EQ(arrayState(kPositions), off());
  buffer->unbind(effect.get(), 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLStreamBinding, AnEffectThatGoesTakesItsMappingsWithIt) {
  cRefPtr<cOGLVertexBuffer> buffer =
      objects({streamOf(Util::kValueVector3f, kVertexPosition), streamOf(Util::kValueVector2f, kVertexTexture)}, 4);
  cRefPtr<cStreamEffect> first(new cStreamEffect(renderer_.get(), {{{0, kVertexPosition}}}));
  // Mappings are looked up by effect id, and the id must be saved while the effect still exists.
  const int id = first->id();
  buffer->bind(first.get(), 0);
  buffer->unbind(first.get(), 0);
  EXPECT_TRUE(buffer->mappingHas(id));
  // This drops the last reference, and the effect's destruction alone clears the mapping: the
  // buffer is not told by the test.
  first = nullptr;
  EXPECT_FALSE(buffer->mappingHas(id));

  // A later effect under the same id reads what it binds itself.
  std::vector<cRefPtr<cStreamEffect>> others;
  // peek() tells which id the next effect will get. The fillers stay alive in the vector, so their
  // ids are not handed out again before the wanted one comes up.
  while (Util::cInstanceId<cOGLEffect>::peek() != id)
    others.emplace_back(new cStreamEffect(renderer_.get(), {}));
  // Reads coordinates where the first effect read positions, so a stale mapping would show up as
  // the wrong array enabled.
  cRefPtr<cStreamEffect> second(new cStreamEffect(renderer_.get(), {{{8, kVertexTexture}}}));
  // Without the same id the checks below would prove nothing about reuse.
  ASSERT_EQ(second->id(), id);
  buffer->bind(second.get(), 0);
  EXPECT_EQ(arrayState(kPositions), off());
  EXPECT_TRUE(arrayState(kCoordinates, 0).enabled);
  buffer->unbind(second.get(), 0);
}

// The cache letting go of the effects no scene uses: each buffer forgets
// those, in one walk for all, and keeps the others'.
TEST_F(OGLStreamBinding, EffectsTheCacheLetsGoOfTakeTheirMappingsWithThem) {
  cRefPtr<cOGLVertexBuffer> buffer = objects({streamOf(Util::kValueVector3f, kVertexPosition)}, 4);
  std::vector<cRefPtr<cEffect>> effects(3);
  std::vector<int> ids;
  for (size_t i = 0; i < effects.size(); ++i) {
    // The trailing comment makes each source text different, so the three requests yield three
    // effects rather than one shared from the cache.
    renderer_->effect(effects[i], kFlatEffect + "// " + std::to_string(i) + "\n", {});
    ASSERT_TRUE(effects[i]);
    auto* effect = static_cast<cOGLEffect*>(effects[i].get());
    // Binding builds the mapping that the checks at the end look for.
    buffer->bind(effect, 0);
    buffer->unbind(effect, 0);
    ids.push_back(effect->id());
  }
  // Gives up the test's own references to the first and third. The middle effect stays in use, so
  // it must survive a release that takes its neighbours on both sides.
  effects[0] = effects[2] = nullptr;
  renderer_->effectsUnusedRelease({});
  EXPECT_FALSE(buffer->mappingHas(ids[0]));
  EXPECT_TRUE(buffer->mappingHas(ids[1]));
  EXPECT_FALSE(buffer->mappingHas(ids[2]));
}

}  // namespace
}  // namespace Tarnwick::Test
