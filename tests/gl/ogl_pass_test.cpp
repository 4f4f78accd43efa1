// Drawing through CgFX passes on Mesa (EGL surfaceless): shaded meshes
// against GLM's projection of their corners, the face winding that follows
// the world's handedness, the transforms refreshed per draw inside a pass,
// every value the renderer supplies as the runtime and GL hold it, and the
// typed setters by parameter type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/support/recording_renderer.h"
#include "util/image/image_memory.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

// Copies the 16 floats in storage order without transposing. GLM stores columns one after another,
// so its translation, the last column, lands in elements 12 to 14, which the engine reads as the
// last row. That is the row-vector form the renderer's setters expect.
cMatrix4<float> ours(const glm::mat4& m) {
  cMatrix4<float> r;
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, r.m);
  return r;
}

// Vertices as meshes give them: position, normal and colour.
const std::string kShaded = R"(//CGFX
float4x4 wvp : WorldViewProjection;
struct tVertex { float4 position : POSITION; float3 normal : NORMAL; float4 colour : COLOR0; };
struct tFragment { float4 position : POSITION; float4 colour : COLOR0; };
tFragment vertexMain(tVertex input) {
  tFragment output;
  output.position = mul(wvp, input.position);
  output.colour = input.colour + float4(input.normal, 0) * 0.0;
  return output;
}
float4 colourFragment(float4 colour : COLOR0) : COLOR { return colour; }
)";

// `declarations` goes between the shared source and the technique, so a state in `states` can
// refer to a parameter declared there, as `FrontFace = <winding>` does. The states come first in
// the pass, ahead of the two programs.
std::string shadedTechnique(const std::string& states, const std::string& declarations = "") {
  return kShaded + declarations + "technique Shaded { pass FrontToBack {\n" + states +
         "  VertexProgram = compile arbvp1 vertexMain();\n"
         "  FragmentProgram = compile arbfp1 colourFragment();\n} }\n";
}

// The red, green, blue and alpha bytes of the current target, bottom row
// first.
struct tPixels {
  int width, height;
  std::vector<uint8_t> bytes;
  // Reads whatever framebuffer is bound, so construct it after drawing and before the target ends.
  // A row is w * 4 bytes, always a multiple of GL's default pack alignment of 4, so no padding
  // creeps in between rows.
  tPixels(int w, int h) : width(w), height(h), bytes(size_t(w * h * 4)) {
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  }
  // Row 0 is the bottom one, as glReadPixels delivers it. At width 64, pixel (16, 32) starts at
  // byte (32 * 64 + 16) * 4 = 8256. Coordinates are not range-checked, and alpha is left out so
  // that tests compare colour alone.
  std::vector<int> rgb(int x, int y) const {
    const uint8_t* p = &bytes[size_t(y * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

// Black doubles as the expected value where nothing was drawn.
const std::vector<int> kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0};

struct tMesh {
  cRefPtr<cVertexBuffer> vertices;
  cRefPtr<cIndexBuffer> indices;
  tDrawRange range;
};

class OGLPass : public testing::Test {
 protected:
  // The window size does not matter to the pixel checks: tests that read pixels draw into an
  // offscreen target of their own size, made by `begin`.
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23)); }
  // Closes the targetBegin made in `begin`. Tests that never call `begin` leave target_ null and
  // have nothing to end.
  void TearDown() override {
    if (target_) renderer_->targetEnd();
  }

  // Makes the offscreen target cover (0, 0) to (width, height) and leaves it bound, so later draws
  // and pixel reads use it until TearDown. A fatal assertion here returns from this helper but
  // does not stop the test body.
  void begin(int width, int height) {
    renderer_->targetCreateOffscreen(target_, cBounds2<int>({0, 0}, {width, height}), 0x123);
    ASSERT_TRUE(target_);
    ASSERT_TRUE(renderer_->targetBegin(target_, 0));
  }

  // The check is non-fatal because the function returns a value, so callers assert on the result
  // before using it. On failure the message carries the compiler's listing.
  cRefPtr<cEffect> effect(const std::string& text) {
    cRefPtr<cEffect> made;
    renderer_->effect(made, text, {});
    EXPECT_TRUE(made) << renderer_->cgContext()->lastListing();
    return made;
  }

  // A grid of `columns` by `rows` quads over [x0, x1] x [y0, y1] at z 0,
  // facing +z, each vertex of `colour`; 32-bit indices.
  tMesh grid(float x0, float y0, float x1, float y1, int columns, int rows, cColour colour) {
    // Vertices go row by row from (x0, y0), with one more per row and column than there are quads.
    // A grid of 7 by 5 has 8 * 6 = 48 vertices, 35 quads and 210 indices.
    std::vector<cVector3<float>> positions, normals;
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= columns; ++i) {
        // The fraction i / columns runs from 0 to exactly 1, so the outermost vertices sit on the
        // given bounds. Both counts must be at least 1, or this divides by zero.
        positions.push_back({x0 + (x1 - x0) * float(i) / float(columns), y0 + (y1 - y0) * float(j) / float(rows), 0});
        normals.push_back({0, 0, 1});
      }
    std::vector<cColour> colours(positions.size(), colour);
    std::vector<uint32_t> faces;
    // Index of the vertex in column i of row j. The stride is columns + 1, so with 7 columns at(2,
    // 1) is 1 * 8 + 2 = 10.
    const auto at = [&](int i, int j) { return uint32_t(j * (columns + 1) + i); };
    // Splits each quad along the diagonal from (i, j) to (i + 1, j + 1). Both triangles run
    // counter-clockwise seen from +z, which matches the normals as long as x0 < x1 and y0 < y1.
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i)
        faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return mesh(positions, normals, colours, faces);
  }

  // Uploads the three attributes separately into one buffer sized from `positions`, so `normals`
  // and `colours` must have the same length. The winding comes from `faces` alone; kShaded
  // multiplies the normal by zero, so it never alters a pixel.
  tMesh mesh(const std::vector<cVector3<float>>& positions, const std::vector<cVector3<float>>& normals,
             const std::vector<cColour>& colours, const std::vector<uint32_t>& faces) {
    tMesh m;
    renderer_->vertexBufferCreate(m.vertices,
                                  {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                   {Util::kValueVector3f, false, Renderer::kVertexNormal},
                                   {Util::kValueColour, false, Renderer::kVertexColour}},
                                  int(positions.size()));
    EXPECT_EQ(m.vertices->fill(Renderer::kVertexPosition, positions.data(), 0, -1, 0, 0), 1);
    EXPECT_EQ(m.vertices->fill(Renderer::kVertexNormal, normals.data(), 0, -1, 0, 0), 1);
    EXPECT_EQ(m.vertices->fill(Renderer::kVertexColour, colours.data(), 0, -1, 0, 0), 1);
    renderer_->indexBufferCreate(m.indices, 0, int(faces.size()), true);
    EXPECT_TRUE(m.indices->fill(faces.data(), 0, -1, 0));
    // Covers the whole mesh: the first index and the index count, then the lowest and highest
    // vertex used, both inclusive. The 7 by 5 grid gives 0, 210, 0, 47. An empty `positions` would
    // wrap the last value round.
    m.range = {Renderer::kPrimitiveTriangles, 0, uint32_t(faces.size()), 0, uint32_t(positions.size() - 1)};
    return m;
  }

  // For tests that need no access between the start and end of a pass. Those that change state
  // inside a pass call renderBegin, passBegin and draw themselves.
  void draw(const cRefPtr<cEffect>& effect, const tMesh& m) {
    EXPECT_TRUE(renderer_->renderAll(effect, m.vertices, m.indices, &m.range, 1, 1));
  }

  // Declared before target_, and members are destroyed in reverse order, so the target reference
  // is dropped while the renderer still exists.
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
  cRefPtr<cTarget> target_;
};

// ------------------------------------------------------------ shaded meshes

TEST_F(OGLPass, GridCoversThePixelsOfItsProjectedCorners) {
  constexpr int kWidth = 800, kHeight = 600;
  begin(kWidth, kHeight);
  // Off-centre and moved by the world, so that a transposed or misordered
  // product lands elsewhere.
  const glm::mat4 world = glm::translate(glm::mat4(1), glm::vec3(0.3f, -0.2f, 0));
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 4), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
  const glm::mat4 projection = glm::perspective(glm::radians(50.0f), float(kWidth) / kHeight, 0.5f, 20.0f);
  // The three matrices must be in place before the draw, since the effect declares just their
  // product, WorldViewProjection, and the renderer fills it in.
  renderer_->worldSet(ours(world), 0);
  renderer_->viewSet(ours(view));
  renderer_->projectionSet(ours(projection));

  // Created after the set-up, so the empty error list below speaks for compiling and drawing the
  // effect.
  cLogRecorder log;
  const glm::vec2 low(-1.2f, -0.4f), high(0.9f, 1.1f);
  // cColour takes blue first, so (0, 0, 255, 255) is opaque red, which tPixels reads back as 255,
  // 0, 0.
  const tMesh m = grid(low.x, low.y, high.x, high.y, 7, 5, cColour(0, 0, 255, 255));  // red
  const cRefPtr<cEffect> shaded = effect(shadedTechnique(""));
  ASSERT_TRUE(shaded);
  draw(shaded, m);
  EXPECT_EQ(log.errors(), std::vector<std::string>{}) << log.text();

  // glm::project yields window coordinates with the origin at the bottom left, the same as
  // glReadPixels, so the comparison needs no vertical flip.
  const glm::vec4 viewport(0, 0, kWidth, kHeight);
  // The grid lies parallel to the image plane, so its picture is an upright rectangle and two
  // opposite corners describe it. Here they come to about (255.2, 203.5) and (593.0, 444.8).
  const glm::vec3 a = glm::project(glm::vec3(low, 0), view * world, projection, viewport);
  const glm::vec3 b = glm::project(glm::vec3(high, 0), view * world, projection, viewport);
  const tPixels pixels(kWidth, kHeight);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // GL samples a pixel at its centre, hence the half. Testing the integer corner would shift
      // the expected rectangle by half a pixel.
      const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      const bool inside = cx > a.x + 1 && cx < b.x - 1 && cy > a.y + 1 && cy < b.y - 1;
      const bool outside = cx < a.x - 1 || cx > b.x + 1 || cy < a.y - 1 || cy > b.y + 1;
      if (!inside && !outside) continue;  // within a pixel of an edge
      // The increment sits behind the comparison, so `wrong` counts every bad pixel while messages
      // stop after the first four. A completely wrong picture would otherwise report hundreds of
      // thousands of failures.
      if (pixels.rgb(x, y) != (inside ? kRed : kBlack) && ++wrong < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside");
    }
  EXPECT_EQ(wrong, 0);
}

// A quad facing the viewer (red, on the left) and one facing away (green,
// on the right). An effect that sets the front face from CullFront culls
// the faces towards the viewer, from CullBack those away from it, and a
// mirrored world keeps that: the same quad shows, on the other side.
TEST_F(OGLPass, CullingFollowsTheHandednessOfTheWorld) {
  constexpr int kSize = 64;
  begin(kSize, kSize);
  // Vertices 0 to 3 form the left quad and 4 to 7 the right one, each listed counter-clockwise
  // from its lower left corner.
  const std::vector<cVector3<float>> positions = {{-0.9f, -0.5f, 0}, {-0.1f, -0.5f, 0}, {-0.1f, 0.5f, 0},
                                                  {-0.9f, 0.5f, 0},  {0.1f, -0.5f, 0},  {0.9f, -0.5f, 0},
                                                  {0.9f, 0.5f, 0},   {0.1f, 0.5f, 0}};
  // Both quads carry the normal +z, even the one facing away. Culling goes by the order of the
  // indices on screen, so the normals have no say in the result.
  const std::vector<cVector3<float>> normals(8, {0, 0, 1});
  const cColour red(0, 0, 255, 255), green(0, 255, 0, 255);
  const std::vector<cColour> colours = {red, red, red, red, green, green, green, green};
  // 0, 1, 2 turns counter-clockwise seen from the viewer, while 4, 6, 5 and 4, 7, 6 turn
  // clockwise. That order is what makes the green quad face away.
  const tMesh m = mesh(positions, normals, colours, {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6});
  renderer_->viewSet(ours(glm::lookAt(glm::vec3(0, 0, 2), glm::vec3(0), glm::vec3(0, 1, 0))));
  renderer_->projectionSet(ours(glm::perspective(glm::radians(60.0f), 1.0f, 0.5f, 10.0f)));

  // In the first row CullFront supplies GL_CW. The red quad is counter-clockwise on screen, hence
  // a back face, and CullFace = Back removes it, leaving green on the right. Mirroring moves green
  // to the left and reverses its winding; the supplied value turns too, so green still shows.
  const struct {
    const char* semantic;
    bool mirrored;
    std::vector<int> left, right;
  } cases[] = {
      {"CullFront", false, kBlack, kGreen},
      {"CullFront", true, kGreen, kBlack},
      {"CullBack", false, kRed, kBlack},
      {"CullBack", true, kBlack, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.semantic) + (c.mirrored ? " mirrored" : ""));
    // The technique text is the same in each case except for the semantic of `winding`, so a
    // differing picture can come from nothing but the value the renderer supplies for it.
    const cRefPtr<cEffect> culling =
        effect(shadedTechnique("  CullFaceEnable = true;\n  CullFace = Back;\n  FrontFace = <winding>;\n",
                               "int winding : " + std::string(c.semantic) + ";\n"));
    ASSERT_TRUE(culling);
    // Scaling x by -1 has determinant -1: it swaps left and right and reverses the winding of each
    // triangle. The default-constructed matrix stands for an unmoved world.
    renderer_->worldSet(c.mirrored ? ours(glm::scale(glm::mat4(1), glm::vec3(-1, 1, 1))) : cMatrix4<float>(), 0);
    // All four cases share one target, so without this a quad from the case before would still be
    // visible where the current one was culled.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw(culling, m);
    const tPixels pixels(kSize, kSize);
    // Samples (16, 32) and (48, 32). The quads span roughly columns 7 to 29 and 35 to 57, so both
    // points are well inside.
    EXPECT_EQ(pixels.rgb(kSize / 4, kSize / 2), c.left);
    EXPECT_EQ(pixels.rgb(3 * kSize / 4, kSize / 2), c.right);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));  // reset with the pass
  }
}

// Inside one explicit pass only the first two parameters of the pass follow
// each object: the colour's red follows World, its green WorldView, which
// the pass lists third.
TEST_F(OGLPass, LeadingTransformsAreRefreshedForEachDrawInsideAPass) {
  constexpr int kSize = 64;
  begin(kSize, kSize);
  const cRefPtr<cEffect> shaded = effect(R"(//CGFX
float4x4 wvp : WorldViewProjection;
float4x4 world : World;
float4x4 worldView : WorldView;
void vertexMain(float4 position : POSITION, out float4 clip : POSITION, out float4 colour : COLOR0) {
  clip = mul(wvp, position);
  colour = float4(world[0][3] + 0.5, worldView[0][3] + 0.5, 1, 1);
}
float4 colourFragment(float4 colour : COLOR0) : COLOR { return colour; }
technique Listed { pass FrontToBack < string Parameters = "wvp, world, worldView"; > {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 colourFragment();
} }
)");
  ASSERT_TRUE(shaded);
  // The vertex colour is irrelevant here, because this effect's vertex program reads the position
  // alone and computes its own colour.
  const tMesh m = grid(-0.2f, -0.2f, 0.2f, 0.2f, 1, 1, cColour(0, 0, 0, 255));
  // Writes the x translation in the engine's row-vector form, into the last row. The program sees
  // the transpose and therefore finds the same number at world[0][3].
  const auto moved = [](float x) {
    cMatrix4<float> world;
    world[3][0] = x;
    return world;
  };
  // Set before the pass begins, so this is the world that all three listed parameters take at the
  // start: red and green both compute -0.5 + 0.5 = 0.
  renderer_->worldSet(moved(-0.5f), 0);
  // Expects 1, the number of passes in the technique. The calls must nest: renderBegin, passBegin,
  // draws, passEnd, renderEnd.
  ASSERT_EQ(renderer_->renderBegin(shaded), 1);
  renderer_->passBegin(0);
  renderer_->draw(m.vertices, m.indices, &m.range, 1, 0, 1);
  // Changes the world with the pass still open. The next draw has to pick up the new wvp and world
  // by itself, since no passBegin comes in between.
  renderer_->worldSet(moved(0.5f), 0);
  renderer_->draw(m.vertices, m.indices, &m.range, 1, 0, 1);
  renderer_->passEnd(0);
  EXPECT_TRUE(renderer_->renderEnd());
  const tPixels pixels(kSize, kSize);
  // View and projection are untouched, so world units are clip units. The first quad spans x -0.7
  // to -0.3, about columns 10 to 22, and its colour is (0, 0, 1).
  EXPECT_EQ(pixels.rgb(kSize / 4, kSize / 2), (std::vector<int>{0, 0, 255}));
  // Red has followed the move, 0.5 + 0.5 = 1, while green still shows the first world's 0. Had wvp
  // not been refreshed, the second quad would have covered the first and left this pixel black.
  EXPECT_EQ(pixels.rgb(3 * kSize / 4, kSize / 2), (std::vector<int>{255, 0, 255}));
  // Neither quad reaches the centre, so a colour here would mean that one was drawn with an
  // unmoved world.
  EXPECT_EQ(pixels.rgb(kSize / 2, kSize / 2), kBlack);
}

// --------------------------------------------------------- supplied values

// One uniform of every kind the renderer supplies, each read by the vertex
// program so that it is a parameter of the pass.
const std::string kSupplied = R"(//CGFX
float4x4 world : World;
float4x4 viewI : ViewI;
float4x4 wvpIT : WorldViewProjectionIT;
float4x4 projection : Projection;
float4 fogColour : FogColour;
int fogEnabled : FogEnabled;
float fogHither : FogHither;
float fogYon : FogYon;
float hitherLevel : FogHitherLevel;
float yonLevel : FogYonLevel;
float time : Time;
float4 eye : EyePos;
int cullFront : CullFront;
int cullBack : CullBack;
float4 cylCentre : CylFogCentre;
float cylStart : CylFogStart;
float cylRange : CylFogRange;
float cylDensityStart : CylFogDensityStart;
float cylDensityRange : CylFogDensityRange;
float4 cylColour : CylFogColour;
float4 plane1 : ClipPlane1;
float4 plane5 : ClipPlane5;
float4 planes[6] : ClipPlanes;
int planeCount : NumClipPlanes;
float4 background : Background;
void vertexMain(float4 position : POSITION, out float4 clip : POSITION, out float4 colour : COLOR0) {
  float4x4 m = world + viewI + wvpIT + projection;
  float4 sum = fogColour + eye + cylCentre + cylColour + plane1 + plane5 + background;
  sum += planes[0] + planes[1] + planes[2] + planes[3] + planes[4] + planes[5];
  float s = float(fogEnabled) + fogHither + fogYon + hitherLevel + yonLevel + time + float(cullFront) +
            float(cullBack) + cylStart + cylRange + cylDensityStart + cylDensityRange + float(planeCount);
  clip = mul(m, position);
  colour = sum * s;
}
float4 colourFragment(float4 colour : COLOR0) : COLOR { return colour; }
technique Supplied { pass FrontToBack {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 colourFragment();
} }
)";

// Compiles kSupplied afresh for each test and offers two views of a parameter: `held` asks the Cg
// runtime, `uniform` asks GL. A value can be right in one and stale in the other, so the test uses
// both.
class OGLPassValues : public OGLPass {
 protected:
  void SetUp() override {
    OGLPass::SetUp();
    supplied_ = effect(kSupplied);
    ASSERT_TRUE(supplied_);
  }

  // What the runtime holds for the parameter: matrices row by row.
  std::vector<float> held(const char* name) {
    const int index = supplied_->parameterFind(name);
    EXPECT_GE(index, 0) << name;
    // The expectation above does not stop the function, so this return keeps a negative index from
    // reaching the parameter table.
    if (index < 0) return {};
    return static_cast<cOGLEffectCgFX*>(supplied_.get())->parameters()[size_t(index)].handle->values();
  }
  // What the GL program in use holds for the uniform of a global.
  std::vector<float> uniform(const std::string& name, int count) {
    // Asks for the program in use, so call this between passBegin and passEnd.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const Platform::cCgEffect* cg = static_cast<cOGLEffectCgFX*>(supplied_.get())->cgEffect();
    // Program 0 has its own copy of each global it uses, and the copy knows the name the uniform
    // has in the generated shader. GL must be asked for that name, not for the one in the effect
    // source.
    const Platform::cCgParameter* copy = cg->program(0)->parameterFind(name);
    EXPECT_TRUE(copy && !copy->shaderName().empty()) << name;
    const GLint location = copy ? glGetUniformLocation(GLuint(program), copy->shaderName().c_str()) : -1;
    EXPECT_GE(location, 0) << name;
    // glGetUniformfv takes no size and writes as many floats as the uniform has. Sixteen hold the
    // largest type used here, a 4x4 matrix, and the result is then cut to `count`.
    std::vector<float> values(16);
    glGetUniformfv(GLuint(program), location, values.data());
    values.resize(size_t(count));
    return values;
  }
  // Opens pass 0 and leaves it open, so a test can inspect the values while they are in effect.
  // Pair it with passEnd, which closes the pass before the render.
  void passBegin() {
    ASSERT_EQ(renderer_->renderBegin(supplied_), 1);
    renderer_->passBegin(0);
  }
  void passEnd() {
    renderer_->passEnd(0);
    renderer_->renderEnd();
  }

  // A member of the derived class, so it is released before the renderer_ of the base class.
  cRefPtr<cEffect> supplied_;
};

// GLM indexes the column first, so m[c][r] walks along row r. A translation by (1, 2, 3) ends up
// in elements 3, 7 and 11, which is the order `held` returns.
std::vector<float> rowsOf(const glm::mat4& m) {
  std::vector<float> rows;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rows.push_back(m[c][r]);
  return rows;
}

// The length is asserted first, so the loop cannot run past `expected`. The tolerance is absolute;
// a value that must be exact needs its own EXPECT_EQ.
void expectNear(const std::vector<float>& got, const std::vector<float>& expected, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4f) << what << " [" << i << "]";
}

TEST_F(OGLPassValues, EveryValueFollowsTheRendererState) {
  // Column-vector matrices as GLM makes them; the engine's are their
  // transposes, with the same 16 floats.
  const glm::mat4 world = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)), 0.7f, glm::vec3(0, 1, 1));
  const glm::mat4 view = glm::lookAt(glm::vec3(2, 3, 9), glm::vec3(0.5f, 0, 0), glm::vec3(0, 1, 0));
  const glm::mat4 projection = glm::perspective(0.9f, 1.5f, 0.25f, 40.0f);
  // All state is set before passBegin, because the values are read inside the pass without a draw
  // that might refresh them.
  renderer_->worldSet(ours(world), 0);
  renderer_->viewSet(ours(view));
  renderer_->projectionSet(ours(projection));
  // The bytes are blue 51, green 102, red 204, so the uniform must read 204/255 = 0.8, 0.4, 0.2:
  // the order is swapped as well as scaled.
  renderer_->fogSet(true, cColour(51, 102, 204, 255), 3.5f, 80.0f, 0.25f);
  // Given in thousandths of the unit the effect sees: 12345 arrives as 12.345.
  renderer_->timeSet(12345);
  renderer_->cylinderFogSet({4, 5, 6}, 1.5f, 2.5f, 3.5f, 4.5f, cColour(255, 0, 0, 0));
  // Each plane has a different fourth component, so a value read back tells which of the six it
  // came from.
  const cVector4<float> six[] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {1, 1, 0, 4}, {0, 1, 1, 5}, {1, 0, 1, 6}};
  renderer_->clipPlanesSet(six, 6);
  cLogRecorder log;
  passBegin();

  const glm::mat4 wvp = projection * view * world;
  // The eye in object space. The last column of the inverse is where the camera's origin goes, and
  // its w stays 1 for these matrices.
  const glm::vec4 eye = glm::inverse(view * world)[3];
  const struct {
    const char* name;
    std::vector<float> value;
  } cases[] = {
      {"world", rowsOf(world)},
      {"viewI", rowsOf(glm::inverse(view))},
      {"wvpIT", rowsOf(glm::transpose(glm::inverse(wvp)))},
      {"projection", rowsOf(projection)},
      {"fogColour", {0.8f, 0.4f, 0.2f, 1.0f}},  // red, green, blue, alpha
      {"fogEnabled", {1}},
      {"fogHither", {3.5f}},
      {"fogYon", {80}},
      {"hitherLevel", {0}},
      {"yonLevel", {1}},
      {"time", {12.345f}},
      {"eye", {eye.x, eye.y, eye.z, eye.w}},
      // A perspective projection mirrors: its determinant is negative.
      {"cullFront", {float(GL_CW)}},
      {"cullBack", {float(GL_CCW)}},
      {"cylCentre", {4, 5, 6, 1}},
      {"cylStart", {1.5f}},
      {"cylRange", {2.5f}},
      {"cylDensityStart", {3.5f}},
      {"cylDensityRange", {4.5f}},
      {"cylColour", {0, 0, 1, 0}},
      {"plane1", {0, 1, 0, 2}},
      {"planeCount", {6}},
      {"background", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) expectNear(held(c.name), c.value, c.name);
  // Agrees with cullFront being GL_CW above: a negative sign belongs to a world and view that do
  // not mirror, seen through a perspective projection.
  EXPECT_LT(renderer_->frontFaceSign(), 0);
  passEnd();

  // Two planes now: the array takes them, what follows keeps the first
  // call's planes, and ClipPlane5 the sixth stored plane.
  const cVector4<float> two[] = {{7, 0, 0, 1}, {0, 7, 0, 1}};
  // Overwrites the first two stored planes and leaves the other four. That is why planes[2] below
  // must still be {0, 0, 1, 3} from the first call, although the count drops to 2.
  renderer_->clipPlanesSet(two, 2);
  // Mirrored, the winding turns.
  renderer_->worldSet(ours(glm::scale(world, glm::vec3(1, -1, 1))), 0);
  // A new pass is needed for the changed planes and world to be applied.
  passBegin();
  expectNear(uniform("planes[0]", 4), {7, 0, 0, 1}, "planes[0]");
  expectNear(uniform("planes[1]", 4), {0, 7, 0, 1}, "planes[1]");
  expectNear(uniform("planes[2]", 4), {0, 0, 1, 3}, "planes[2]");
  expectNear(uniform("plane5", 4), {1, 0, 1, 6}, "plane5");
  // `count` starts at -1 so that a query that writes nothing cannot pass for the expected 2.
  GLint program = 0, count = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  const Platform::cCgEffect* cg = static_cast<cOGLEffectCgFX*>(supplied_.get())->cgEffect();
  // Queried as an integer because planeCount is an int in the effect, unlike the float vectors
  // that go through `uniform`.
  glGetUniformiv(GLuint(program), glGetUniformLocation(GLuint(program), cg->program(0)->parameterFind("planeCount")
                                                                            ->shaderName().c_str()),
                 &count);
  EXPECT_EQ(count, 2);
  expectNear(held("cullFront"), {float(GL_CCW)}, "mirrored cullFront");
  expectNear(held("cullBack"), {float(GL_CW)}, "mirrored cullBack");
  passEnd();
  EXPECT_EQ(log.errors(), std::vector<std::string>{}) << log.text();
}

// ------------------------------------------------------------ typed setters

const std::string kTyped = R"(//CGFX
float f;
float2 v2;
float3 v3;
float4 v4;
int i;
bool b;
float4x4 m4;
float2x3 m32;
sampler2D picture;
void vertexMain(float4 position : POSITION, out float4 clip : POSITION, out float4 colour : COLOR0,
                out float2 uv : TEXCOORD0) {
  float4 sum = float4(f, v2, 0) + float4(v3, float(i)) + v4 + (b ? 1.0 : 0.0) + mul(m4, position) +
               float4(mul(m32, position.xyz), 0, 0);
  clip = position;
  colour = sum;
  uv = position.xy;
}
float4 pictureFragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(picture, uv); }
technique Typed { pass FrontToBack {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 pictureFragment();
} }
)";

TEST_F(OGLPass, TypedSettersFollowTheParameterType) {
  const cRefPtr<cEffect> typed = effect(kTyped);
  ASSERT_TRUE(typed);
  const auto* own = static_cast<const cOGLEffectCgFX*>(typed.get());
  const auto index = [&](const char* name) {
    const int found = typed->parameterFind(name);
    EXPECT_GE(found, 0) << name;
    return found;
  };
  // Looks the parameter up again and asks the runtime on each call, so it shows the value after
  // the latest set rather than a cached one.
  const auto held = [&](const char* name) { return own->parameters()[size_t(index(name))].handle->values(); };

  // Colours by the record's type; 255 is exactly 1.
  const cColour orange(0, 128, 255, 255);  // red 255, green 128, blue 0
  // The float types take as many of red, green, blue and alpha as they have components. The int
  // and bool must ignore a colour and keep 0.
  for (const char* name : {"f", "v2", "v3", "v4", "i", "b", "m4"}) typed->parameterSet(index(name), orange);
  expectNear(held("f"), {1}, "f");
  expectNear(held("v2"), {1, 128 / 255.0f}, "v2");
  expectNear(held("v3"), {1, 0.50196f, 0}, "v3");
  expectNear(held("v4"), {1, 128 / 255.0f, 0, 1}, "v4");
  // Exact on purpose: the tolerance of expectNear would let a value slightly off 1 through.
  EXPECT_EQ(held("v3")[0], 1.0f);
  expectNear(held("i"), {0}, "i");
  expectNear(held("b"), {0}, "b");

  // The engine's row-vector matrices become their transposes.
  cMatrix4<float> m4;
  // The numbers follow storage order, so the rows are (1, 2, 3, 4), (5, 6, 7, 8) and so on. The 2
  // in the first row must turn up as element 4 of what the runtime holds, at the start of its
  // second row.
  for (int k = 0; k < 16; ++k) m4.m[k] = float(k + 1);
  typed->parameterSet(index("m4"), m4);
  expectNear(held("m4"), {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}, "m4");
  // Three rows of two, while the effect declares float2x3. Transposing gives the rows (1, 3, 5)
  // and (2, 4, 6).
  const Base::cMatrix32<float> m32(1, 2, 3, 4, 5, 6);  // rows (1, 2), (3, 4), (5, 6)
  typed->parameterSet(index("m32"), m32);
  expectNear(held("m32"), {1, 3, 5, 2, 4, 6}, "m32");
  // A matrix of the other shape is not read past its end.
  typed->parameterSet(index("m4"), m32);
  // A 4x4 matrix offered to the float2x3 parameter must change nothing, so the next check repeats
  // the values set before.
  typed->parameterSet(index("m32"), m4);
  expectNear(held("m32"), {1, 3, 5, 2, 4, 6}, "m32 kept");

  typed->parameterSet(index("v4"), cVector4<float>(1, 2, 3, 4));
  typed->parameterSet(index("v3"), cVector3<float>(5, 6, 7));
  typed->parameterSet(index("f"), 0.25f);
  typed->parameterSet(index("i"), 7u);
  typed->parameterSet(index("b"), true);
  // Comes after the 0.25 above, so if the text were parsed, f would read 0.5 in the check below.
  typed->parameterSet(index("f"), std::string("0.5"));  // strings set nothing
  expectNear(held("v4"), {1, 2, 3, 4}, "v4");
  expectNear(held("v3"), {5, 6, 7}, "v3");
  expectNear(held("f"), {0.25f}, "f");
  expectNear(held("i"), {7}, "i");
  expectNear(held("b"), {1}, "b");

  // Bad indices are ignored.
  for (const int bad : {-1, typed->parameterCount(), 1 << 20}) {
    typed->parameterSet(bad, orange);
    typed->parameterSet(bad, m4);
    typed->parameterSet(bad, 1.0f);
    typed->parameterSet(bad, true);
  }
}

TEST_F(OGLPass, TexturesAreThisRenderersAndForgottenWhenTheyGo) {
  const cRefPtr<cEffect> typed = effect(kTyped);
  ASSERT_TRUE(typed);
  const int picture = typed->parameterFind("picture");
  ASSERT_GE(picture, 0);
  // A lambda rather than a variable, so each check reads the GL texture name as the effect holds
  // it at that moment.
  const auto name = [&] { return static_cast<const cOGLEffectCgFX*>(typed.get())->parameters()[size_t(picture)].texture; };

  cRefPtr<cTextureBuffer> first, second;
  renderer_->textureCreate(first, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
  renderer_->textureCreate(second, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
  ASSERT_TRUE(first && second);
  // The parameter does not keep the texture alive: releasing `first` further down destroys it
  // although it is still assigned here.
  typed->parameterSet(picture, first);
  const uint32_t firstName = name();
  EXPECT_NE(firstName, 0u);

  // Not a GL texture, or none: the name stays.
  cRefPtr<cTextureBuffer> foreign(
      new cRecordingTextureBuffer(nullptr, cRecordingTextureBuffer::k2D, Util::ePixelFormatB8G8R8A8, 4, 4, 1, 0));
  // This texture comes from the recording renderer and has no GL name to bind, so assigning it
  // must be ignored rather than misread.
  typed->parameterSet(picture, foreign);
  EXPECT_EQ(name(), firstName);
  typed->parameterSet(picture, cRefPtr<cTextureBuffer>());
  EXPECT_EQ(name(), firstName);

  // Another parameter's texture going leaves this one.
  second = nullptr;
  EXPECT_EQ(name(), firstName);
  // Its own texture going clears it, here and in the runtime, before GL
  // may hand the name out again.
  first = nullptr;
  // Zero is GL's name for no texture. A stale name could later refer to an unrelated texture,
  // since GL reuses deleted names.
  EXPECT_EQ(name(), 0u);
  const auto* own = static_cast<const cOGLEffectCgFX*>(typed.get());
  // The runtime keeps its own record of the sampler's texture, so clearing the effect's table
  // would not be enough.
  EXPECT_EQ(renderer_->cgContext()->gl().texture(own->parameters()[size_t(picture)].handle), 0u);
}

}  // namespace
}  // namespace Tarnwick::Test
