// Content that GL or the program has no memory for, on Mesa (EGL
// surfaceless): GL_OUT_OF_MEMORY after a buffer's or texture's storage or a
// program's link (answered by the GL layer's seam in place of the driver),
// and std::bad_alloc thrown from under an effect's compile (from the link
// entry point's slot), each refuse that content with a log line, and what
// is made next is made as before.
#define TW_GL_ENTRY_POINTS_NO_NAMES
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "tests/gl/gl_slot_spy.h"
#include "tests/gl/ogl_test_support.h"
#include "util/image/pixel_format.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

namespace gl = Platform::GL;
using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

// A generated effect of one pass that links a vertex and a fragment
// program.
const std::string kEffect = R"(//CGFX
struct tVertex { float4 position : POSITION; };
tVertex vertexMain(tVertex input) { return input; }
float4 flatFragment() : COLOR { return float4(1, 1, 1, 1); }
technique Flat { pass FrontToBack {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 flatFragment();
} }
)";

class OGLOutOfMemory : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(8, 8), 0x23)); }
  void TearDown() override { gl::storageOutOfMemorySimulate(0); }

  cRefPtr<cVertexBuffer> vertices() {
    cRefPtr<cVertexBuffer> out;
    renderer_->vertexBufferCreate(out, {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 4);
    return out;
  }
  cRefPtr<cIndexBuffer> indices() {
    cRefPtr<cIndexBuffer> out;
    renderer_->indexBufferCreate(out, 0, 6, false);
    return out;
  }
  cRefPtr<cTextureBuffer> texture() {
    cRefPtr<cTextureBuffer> out;
    renderer_->textureCreate(out, Util::ePixelFormatB8G8R8A8, 16, 16, Renderer::kTextureMipmaps);
    return out;
  }
  cRefPtr<cEffect> effect() {
    cRefPtr<cEffect> out;
    renderer_->effect(out, kEffect, {});
    return out;
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

TEST_F(OGLOutOfMemory, GLOutOfMemoryRefusesTheContentItsStorageWasFor) {
  const struct {
    const char* what;
    std::function<bool()> make;  // true when made
    const char* line;
  } cases[] = {
      {"vertex buffer", [this] { return bool(vertices()); },
       "Vertex buffer of 48 bytes not made: GL is out of memory\n"},
      {"index buffer", [this] { return bool(indices()); },
       "Index buffer of 12 bytes not made: GL is out of memory\n"},
      {"texture", [this] { return bool(texture()); },
       "Texture of 16x16 not made: GL is out of memory\n"},
      {"effect", [this] { return bool(effect()); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t buffers = renderer_->vertexBuffers().size() + renderer_->indexBuffers().size();
    const size_t textures = renderer_->textureBuffers().size();
    const size_t effects = renderer_->activeEffects().size();
    cLogRecorder log;
    gl::storageOutOfMemorySimulate(1);
    EXPECT_FALSE(c.make());
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << log.text();
    }
    // Nothing refused stays behind, and nothing is left to refuse the next.
    EXPECT_EQ(renderer_->vertexBuffers().size() + renderer_->indexBuffers().size(), buffers);
    EXPECT_EQ(renderer_->textureBuffers().size(), textures);
    EXPECT_EQ(renderer_->activeEffects().size(), effects);
    EXPECT_TRUE(renderer_->effectCache().empty());
    EXPECT_EQ(gl::storageError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(c.make()) << "made once there is memory";
  }
}

// Effect text is outside input: what its compile runs out of memory for
// fails that effect, and the renderer goes on.
TEST_F(OGLOutOfMemory, AnAllocationThatFailsUnderAnEffectsCompileFailsThatEffect) {
  using tLink = void(APIENTRYP)(GLuint);
  struct tThrow {
    static void APIENTRY link(GLuint) { throw std::bad_alloc(); }
  };
  cLogRecorder log;
  {
    cSlotSpy<tLink> spy{&gl::tEntryPoints::glLinkProgram, "glLinkProgram", &tThrow::link};
    EXPECT_FALSE(effect());
  }
  EXPECT_TRUE(log.has("Effect 'cgfx' not made: out of memory\n")) << log.text();
  EXPECT_TRUE(renderer_->activeEffects().empty());
  EXPECT_TRUE(renderer_->effectCache().empty());
  const cRefPtr<cEffect> made = effect();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->passCount(), 1);
}

}  // namespace
}  // namespace Tarnwick::Test
