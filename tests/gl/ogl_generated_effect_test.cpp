// Effects generated from shade trees the way materials make them, with the
// support files the engine ships: a texture times the vertex colour, with
// the view's fog and a clip box in every combination. Each effect builds on
// Mesa (EGL surfaceless), glslangValidator takes every program it
// translated to, and a quad drawn with it shows the texture, the fog and
// the box in the pixels read back. Texture, fog and box together pass nine
// values between the programs, one more than gl_TexCoord holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "scene/core/scene.h"
#include "scene/material/material_features.h"
#include "scene/shader/cgfx_generator.h"
#include "scene/shader/shader_builders.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/shader/shade_test_support.h"
#include "tests/support/shell.h"
#include "util/image/image.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/object/component.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using Scene::tShade;

struct tFeatures {
  bool texture, fog, clip;
  std::string name() const {
    return std::string(texture ? "texture" : "colour") + (fog ? "+fog" : "") + (clip ? "+clip" : "");
  }
};

// The effect text of the material's tree with the features applied.
std::string generated(const tFeatures& f) {
  const cRefPtr<Util::cComponent> owner(new cValueOwner);
  tShade position = Scene::makeMmul(Scene::makeParamMatrix4f(owner, "WorldViewProjection", cMatrix4<float>()),
                                    Scene::makeStream(Renderer::kVertexPosition));
  tShade colour = Scene::makeStream(Renderer::kVertexColour);
  if (f.texture) {
    cRefPtr<Scene::cShaderParam> sampler =
        Scene::makeParamRef(owner, "diffuseTexture", cRefPtr<Util::cRefCount>());
    sampler->samplerTypeSet("2D");
    colour = Scene::makeVmul(Scene::makeTex2D(Scene::kShadeFrequencyFragment, sampler,
                                              Scene::makeStream(Renderer::kVertexTexture)),
                             colour);
  }
  if (f.fog) colour = Scene::applyFog(owner, colour);
  if (f.clip) colour = Scene::applyClipBox(owner, colour);
  return Scene::cCgfxGenerator().generate(Scene::shadeRootMake(position, colour));
}

constexpr int kSize = 32;

class OGLGeneratedEffect : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Util::cFileManager::instance()->pathAdd(kSupport.c_str());
    Scene::cCgfxGenerator::supportFilesReset();
  }
  static void TearDownTestSuite() {
    Util::cFileManager::instance()->pathRemove(kSupport.c_str());
    Scene::cCgfxGenerator::supportFilesReset();
  }
  void SetUp() override {
    // The builders make their nodes in the current scene.
    scene_ = new Scene::cScene("Generated");
    ASSERT_TRUE(renderer_->init(freshWindow(8, 8), 0x23));
    renderer_->targetCreateOffscreen(target_, cBounds2<int>({0, 0}, {kSize, kSize}), 0x123);
    ASSERT_TRUE(target_);
  }

  // A 2 x 2 texture, red on the left and blue on the right, sampled
  // nearest.
  cRefPtr<cTextureBuffer> halves() {
    cRefPtr<cTextureBuffer> texture;
    renderer_->textureCreate(texture, Util::ePixelFormatB8G8R8A8, 2, 2, 0);
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, cBounds2<int>({0, 0}, {2, 2}));
    for (int y = 0; y < 2; ++y) {
      const uint8_t red[4] = {0, 0, 255, 255}, blue[4] = {255, 0, 0, 255};
      std::copy_n(red, 4, image->raster(0, 0).pixelAddress(0, y));
      std::copy_n(blue, 4, image->raster(0, 0).pixelAddress(1, y));
    }
    texture->fill(image);
    texture->filterSet(0);
    return texture;
  }

  // A white quad over the whole target at z -0.5, texture coordinates 0
  // to 1 from left to right and bottom to top.
  void quad(cRefPtr<cVertexBuffer>& vertices, cRefPtr<cIndexBuffer>& indices) {
    renderer_->vertexBufferCreate(vertices,
                                  {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                   {Util::kValueColour, false, Renderer::kVertexColour},
                                   {Util::kValueVector2f, false, Renderer::kVertexTexture}},
                                  4);
    const cVector3<float> positions[] = {{-1, -1, -0.5f}, {1, -1, -0.5f}, {1, 1, -0.5f}, {-1, 1, -0.5f}};
    const cColour colours[4] = {cColour(255, 255, 255, 255), cColour(255, 255, 255, 255),
                                cColour(255, 255, 255, 255), cColour(255, 255, 255, 255)};
    const cVector2<float> coordinates[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(vertices->fill(Renderer::kVertexPosition, positions, 0, -1, 0, 0), 1);
    EXPECT_EQ(vertices->fill(Renderer::kVertexColour, colours, 0, -1, 0, 0), 1);
    EXPECT_EQ(vertices->fill(Renderer::kVertexTexture, coordinates, 0, -1, 0, 0), 1);
    renderer_->indexBufferCreate(indices, 0, 6, false);
    const uint16_t faces[] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(indices->fill(faces, 0, -1, 0));
  }

  static inline const std::string kSupport = std::string(TW_SOURCE_ROOT) + "/support/";
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
  cRefPtr<cTarget> target_;
  cRefPtr<Scene::cScene> scene_;
};

TEST_F(OGLGeneratedEffect, EveryCombinationTranslatesPassesGlslangAndDraws) {
  const fs::path folder = fs::temp_directory_path() / ("tw_generated_" + std::to_string(getpid()));
  fs::create_directories(folder);
  cRefPtr<cTextureBuffer> texture = halves();
  cRefPtr<cVertexBuffer> vertices;
  cRefPtr<cIndexBuffer> indices;
  quad(vertices, indices);
  const Renderer::tDrawRange range{Renderer::kPrimitiveTriangles, 0, 6, 0, 3};
  // Fog from the eye (hither 0) to depth 1 (yon), green: at depth 0.5 the
  // colour is half fog.
  const cColour green(0, 255, 0, 255);
  // A box of |x| < 0.5 and |y| < 0.5, and two planes that keep everything.
  const cVector4<float> planes[6] = {{1, 0, 0, 0.5f}, {-1, 0, 0, 0.5f}, {0, 1, 0, 0.5f},
                                     {0, -1, 0, 0.5f}, {0, 0, 1, 1},     {0, 0, -1, 1}};

  for (int mask = 0; mask < 8; ++mask) {
    const tFeatures f{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
    SCOPED_TRACE(f.name());
    const std::string text = generated(f);
    ASSERT_FALSE(text.empty());
    if (f.texture && f.fog && f.clip) {
      EXPECT_NE(text.find("TEXCOORD8"), std::string::npos) << text;
    }

    cLogRecorder log;
    cRefPtr<cEffect> effect;
    renderer_->effect(effect, text, {});
    ASSERT_TRUE(effect) << renderer_->cgContext()->lastListing() << log.text();

    // Every program the effect runtime translated, as GLSL 1.20 of its
    // stage.
    Platform::cCgEffect* cg = static_cast<cOGLEffectCgFX*>(effect.get())->cgEffect();
    std::string files;
    for (int i = 0; i < cg->programCount(); ++i) {
      Platform::cCgProgram* program = cg->program(i);
      ASSERT_TRUE(program->compile()) << renderer_->cgContext()->lastListing();
      const fs::path file =
          folder / (f.name() + "." + std::to_string(i) + (program->isVertex() ? ".vert" : ".frag"));
      std::ofstream(file) << program->compiledText();
      files += " '" + file.string() + "'";
    }
    ASSERT_FALSE(files.empty());
    std::string output;
    EXPECT_EQ(shellRun("glslangValidator" + files + " 2>&1", &output), 0) << output;

    // The solid pass, drawn over the whole target.
    int pass = -1;
    for (int p = 0; p < effect->passCount(); ++p)
      if (effect->passLayer(p) == 1 << 5) pass = p;
    ASSERT_GE(pass, 0);
    if (f.texture) effect->parameterSet(effect->parameterFindBySemantic("diffuseTexture"), texture);
    renderer_->fogSet(f.fog, green, 0.0f, 1.0f, 0.5f);
    renderer_->clipPlanesSet(planes, f.clip ? 6 : 0);
    ASSERT_TRUE(renderer_->targetBegin(target_, 0));
    EXPECT_TRUE(renderer_->renderAll(effect, vertices, indices, &range, 1, 1 << pass));
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_TRUE(renderer_->targetEnd());
    EXPECT_EQ(log.errors(), std::vector<std::string>{}) << log.text();

    // What a pixel must show: the texture's half (or white), half fog
    // green, nothing outside the box.
    const auto expected = [&](int x, int y) -> std::vector<int> {
      const float cx = (float(x) + 0.5f) / kSize * 2 - 1, cy = (float(y) + 0.5f) / kSize * 2 - 1;
      if (f.clip && (std::fabs(cx) > 0.5f || std::fabs(cy) > 0.5f)) return {0, 0, 0};
      std::vector<int> rgb = !f.texture ? std::vector<int>{255, 255, 255}
                             : cx < 0   ? std::vector<int>{255, 0, 0}
                                        : std::vector<int>{0, 0, 255};
      if (f.fog)
        for (int c = 0; c < 3; ++c) rgb[size_t(c)] = (rgb[size_t(c)] + (c == 1 ? 255 : 0)) / 2;
      return rgb;
    };
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Pixels on the box's edges and the texture's middle may go either
        // way.
        if (x == kSize / 4 - 1 || x == kSize / 4 || x == kSize / 2 - 1 || x == kSize / 2 ||
            x == 3 * kSize / 4 - 1 || x == 3 * kSize / 4 || y == kSize / 4 - 1 || y == kSize / 4 ||
            y == 3 * kSize / 4 - 1 || y == 3 * kSize / 4)
          continue;
        const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
        const std::vector<int> want = expected(x, y);
        bool close = true;
        for (int c = 0; c < 3; ++c) close = close && std::abs(int(p[c]) - want[size_t(c)]) <= 2;
        if (!close && ++wrong < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                        << int(p[2]) << ", not " << want[0] << "," << want[1] << "," << want[2];
      }
    EXPECT_EQ(wrong, 0);
  }
  fs::remove_all(folder);
}

// A two-sided colour, Colour0 in front and Colour1 behind, on a quad whose
// left half faces the camera and whose right half turns its back: the
// window's target and an offscreen target (a context of its own) draw the
// same pixels, red on the left and blue on the right.
TEST_F(OGLGeneratedEffect, TwoSidedColourDrawsAlikeOnTheWindowAndOffscreen) {
  Scene::cShaderFactory& factory = scene_->shaderFactory();
  const cRefPtr<Util::cComponent> owner(new cValueOwner);
  const tShade position =
      Scene::makeMmul(Scene::makeParamMatrix4f(owner, "WorldViewProjection", cMatrix4<float>()),
                      Scene::makeStream(Renderer::kVertexPosition));
  const tShade colour = factory.functionCreate(
      Scene::kShadeFrequencyInterpolated, "faceColour",
      factory.functionCreate("frontColour", Scene::makeStream(Renderer::kVertexColour)),
      factory.functionCreate("backColour", Scene::makeStream(Renderer::kVertexColour + 1)));
  const std::string text = Scene::cCgfxGenerator().generate(Scene::shadeRootMake(position, colour));
  ASSERT_NE(text.find("#define TWO_SIDED 1"), std::string::npos) << text;
  cLogRecorder log;
  cRefPtr<cEffect> effect;
  renderer_->effect(effect, text, {});
  ASSERT_TRUE(effect) << renderer_->cgContext()->lastListing() << log.text() << text;
  int pass = -1;
  for (int p = 0; p < effect->passCount(); ++p)
    if (effect->passLayer(p) == 1 << 5) pass = p;
  ASSERT_GE(pass, 0);

  cRefPtr<cVertexBuffer> vertices;
  // Left: counter-clockwise as the camera sees it; right: clockwise.
  const cVector3<float> corners[] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
  cVector3<float> positions[12];
  for (int i = 0; i < 6; ++i) {
    positions[i] = corners[i];
    positions[11 - i] = {corners[i].x + 1, corners[i].y, corners[i].z};
  }
  renderer_->vertexBufferCreate(vertices,
                                {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                 {Util::kValueColour, false, Renderer::kVertexColour},
                                 {Util::kValueColour, false, Renderer::kVertexColour + 1}},
                                12);
  const cColour red(0, 0, 255, 255), blue(255, 0, 0, 255);
  EXPECT_EQ(vertices->fill(Renderer::kVertexPosition, positions, 0, -1, 0, 0), 1);
  EXPECT_EQ(vertices->fill(Renderer::kVertexColour, &red, 0, -1, 0, 1), 1);
  EXPECT_EQ(vertices->fill(Renderer::kVertexColour + 1, &blue, 0, -1, 0, 1), 1);
  const Renderer::tDrawRange range{Renderer::kPrimitiveTriangles, 0, 12, 0, 11};

  const auto drawn = [&](const cRefPtr<cTarget>& target) {
    EXPECT_TRUE(renderer_->targetBegin(target, 0));
    EXPECT_TRUE(renderer_->renderAll(effect, vertices, nullptr, &range, 1, 1u << pass));
    EXPECT_TRUE(renderer_->targetEnd());
    EXPECT_TRUE(renderer_->targetPresent(target));
  };
  static std::list<Platform::cWindowHeadless> windows;  // see freshWindow
  Platform::cWindowHeadless& window = windows.emplace_back(kSize, kSize);
  cRefPtr<cTarget> screen;
  renderer_->targetCreate(screen, const_cast<Platform::tWindowDrawable*>(window.drawable()),
                          cBounds2<int>({0, 0}, {kSize, kSize}), false);
  ASSERT_TRUE(screen);
  drawn(screen);
  const std::vector<uint8_t> shown = window.pixels();
  drawn(target_);
  cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, cBounds2<int>({0, 0}, {kSize, kSize}));
  ASSERT_TRUE(target_->imageRead(image));
  const uint8_t* read = image->raster(0, 0).data();
  const std::vector<uint8_t> offscreen(read, read + kSize * kSize * 4);
  EXPECT_EQ(log.errors(), std::vector<std::string>{}) << log.text();

  // Blue, green, red bytes of the middle of each half, on both targets.
  const auto at = [](const std::vector<uint8_t>& pixels, int x) {
    const uint8_t* p = &pixels[size_t((kSize / 2) * kSize + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  ASSERT_EQ(shown.size(), offscreen.size());
  EXPECT_EQ(at(shown, kSize / 4), (std::vector<int>{0, 0, 255})) << "the front face on the window";
  EXPECT_EQ(at(shown, 3 * kSize / 4), (std::vector<int>{255, 0, 0})) << "the back face on the window";
  EXPECT_EQ(at(offscreen, kSize / 4), (std::vector<int>{0, 0, 255})) << "the front face offscreen";
  EXPECT_EQ(at(offscreen, 3 * kSize / 4), (std::vector<int>{255, 0, 0})) << "the back face offscreen";
  EXPECT_TRUE(shown == offscreen) << "the two targets differ";
}

}  // namespace
}  // namespace Tarnwick::Test
