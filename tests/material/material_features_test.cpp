// The built-in colour wraps against effect texts worked out by hand (with
// the fog fraction evaluated by Python against the GL_LINEAR fog formula),
// the parameters each wrap gives its owner, material styles, the view's fog
// and clip wrap through test clips, the material defaults and the
// effect-cache commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scene/clip/clip.h"
#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/material/material_defaults.h"
#include "scene/material/material_features.h"
#include "scene/material/texture.h"
#include "scene/render/view.h"
#include "scene/shader/cgfx_generator.h"
#include "tests/material/material_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/view_services.h"
#include "util/event/context.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cVector3;
using Base::cVector4;
using Tarnwick::Test::cLogLines;
using Tarnwick::Test::cMaterialTest;
using Tarnwick::Test::cRecordingEffect;
using Tarnwick::Test::shellOutput;
using Tarnwick::Test::tEffectScript;
using Util::cRefPtr;
namespace fs = std::filesystem;

namespace {

constexpr int kLevelError = 2;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Clips of the kinds that own wraps, as the clip seam lets a view use them.
class cTestClipPlane : public cClip {
 public:
  void rendererApply(cView*, Renderer::cRenderer*, Renderer::cTarget*) override {}
  cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) override {
    return applyClipPlane(cRefPtr<Util::cComponent>(owner), colour);
  }
};
class cTestClipBox : public cClip {
 public:
  void rendererApply(cView*, Renderer::cRenderer*, Renderer::cTarget*) override {}
  cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) override {
    return applyClipBox(cRefPtr<Util::cComponent>(owner), colour);
  }
};

// A renderer whose textures hand each image they are filled with to a test,
// while its pixels are still there.
class cFillRenderer : public Tarnwick::Test::cRecordingRenderer {
 public:
  using tFill = std::function<void(const cRefPtr<Util::cImage>&)>;
  class cBuffer : public Tarnwick::Test::cRecordingTextureBuffer {
   public:
    cBuffer(const cFillRenderer* creator, int format, int width, int height, int flags)
        : cRecordingTextureBuffer(creator, k2D, format, width, height, 1, flags), fill_(creator->onFill) {}
    void fill(const cRefPtr<Util::cImage>& image) override {
      cRecordingTextureBuffer::fill(image);
      if (fill_) fill_(image);
    }

   private:
    tFill fill_;
  };
  void textureCreate(cRefPtr<Renderer::cTextureBuffer>& out, int format, int width, int height, int flags) override {
    out = new cBuffer(this, format, width, height, flags);
  }
  tFill onFill;
};

using Test::cViewServices;

// A current scene, a view the application shows, and the support files
// "HEADER\n" and "FOOTER\n" on the file manager's search path.
class Features : public cMaterialTest {
 protected:
  void SetUp() override {
    cMaterialTest::SetUp();
    previous_ = cApplicationServices::install(&services_);
    view = new cView("View");
    char pattern[] = "/tmp/tw_features_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
    std::ofstream(folder_ / "shaderheader.fx") << "HEADER\n";
    std::ofstream(folder_ / "shaderfooter.fx") << "FOOTER\n";
    Util::cFileManager::instance()->pathAdd((folder_.string() + "/").c_str());
    cCgfxGenerator::supportFilesReset();
    renderer->effectScriptDefaultSet(tEffectScript{});
  }
  void TearDown() override {
    Util::cFileManager::instance()->pathRemove((folder_.string() + "/").c_str());
    cCgfxGenerator::supportFilesReset();
    fs::remove_all(folder_);
    services_.view = nullptr;
    view.reset();
    cApplicationServices::install(previous_);
    cMaterialTest::TearDown();
  }

  // The view the materials are restored under.
  void show() { services_.view = view.get(); }

  // A material drawing the colour that `make` builds on it at the projected
  // position, its tree interned as built-in materials make theirs.
  cRefPtr<cMaterial> material(const std::function<tShade(const cRefPtr<Util::cComponent>&)>& make) {
    cRefPtr<cMaterial> m(new cMaterial("M"));
    const cRefPtr<Util::cComponent> owner(m.get());
    tShade position = makeMmul(makeParamMatrix4f(owner, "WorldViewProjection", Base::cMatrix4<float>()),
                               makeStream(Renderer::kVertexPosition));
    m->shaderSet(shadeRootMake(position, make(owner)));
    return m;
  }

  // The effect text the material's last restore asked for.
  std::string restoredText(const cRefPtr<cMaterial>& m) {
    m->invalidate(renderer.get());
    m->validate(renderer.get());
    return renderer->effectRequests().back().nameOrSource;
  }

  cRefPtr<cView> view;
  fs::path folder_;

 private:
  cViewServices services_;
  cApplicationServices* previous_ = nullptr;
};

std::vector<std::string> parameterNames(const cMaterial& m) {
  std::vector<std::string> names;
  for (const auto& value : m.parameters()) names.push_back(value->nameString());
  return names;
}

// The material's colours: a Vector4f and a Vector3f parameter.
tShade diffuse(const cRefPtr<Util::cComponent>& owner) {
  return makeParamVector4f(owner, "diffuse", cVector4<float>(0.5f, 0.25f, 1, 1));
}
tShade tint(const cRefPtr<Util::cComponent>& owner) {
  return makeParamVector3f(owner, "tint", cVector3<float>(0.5f, 0.25f, 1));
}

}  // namespace

// Each wrap over a small material, without a view, against the text worked
// out by hand; with the parameters the material gains, in order.
TEST_F(Features, WrapsGiveTheTextsWorkedOutByHand) {
  using tOwner = const cRefPtr<Util::cComponent>&;
  struct tCase {
    const char* golden;
    std::function<tShade(tOwner)> colour;
    std::vector<std::string> parameters;
  } cases[] = {
      {"force_opacity_rgb", [](tOwner o) { return applyForceOpacity(o, tint(o)); },
       {"WorldViewProjection", "tint", "forceOpacity"}},
      {"force_opacity_rgba", [](tOwner o) { return applyForceOpacity(o, diffuse(o)); },
       {"WorldViewProjection", "diffuse", "forceOpacity"}},
      {"force_colour", [](tOwner o) { return applyForceColour(o, diffuse(o)); },
       {"WorldViewProjection", "diffuse", "forceColour"}},
      {"fog", [](tOwner o) { return applyFog(o, diffuse(o)); },
       {"WorldViewProjection", "diffuse", "FogEnabled", "FogYon", "FogHither", "FogColour", "WorldView"}},
      {"cylinder_fog", [](tOwner o) { return applyCylinderFog(o, tint(o)); },
       {"WorldViewProjection", "tint", "cylFogEnabled", "cylFogCentre", "cylFogStart", "cylFogRange",
        "cylFogDensityStart", "cylFogDensityRange", "cylFogColour", "World"}},
      {"clip_plane", [](tOwner o) { return applyClipPlane(o, diffuse(o)); },
       {"WorldViewProjection", "diffuse", "clipPlane0", "World"}},
      {"clip_box", [](tOwner o) { return applyClipBox(o, diffuse(o)); },
       {"WorldViewProjection", "diffuse", "clipPlane0", "clipPlane1", "clipPlane2", "clipPlane3", "clipPlane4",
        "clipPlane5", "World"}},
      {"billboard", [](tOwner o) { return makeBillboardColour(o); }, {"WorldViewProjection", "Billboard"}},
      {"blend_billboard", [](tOwner o) { return makeBlendBillboardColour(o); },
       {"WorldViewProjection", "BillboardA", "BillboardB"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.golden);
    cRefPtr<cMaterial> m = material(c.colour);
    const std::string text = restoredText(m);
    const std::string expected = fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps" / (c.golden + std::string(".cgfx")));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find('?'), std::string::npos);
    EXPECT_EQ(parameterNames(*m), c.parameters);
  }
}

TEST_F(Features, WrapsMakeTheirParametersWithTheirInitialValues) {
  cRefPtr<cMaterial> m(new cMaterial("M"));
  const cRefPtr<Util::cComponent> owner(m.get());
  applyForceOpacity(owner, diffuse(owner));
  applyForceColour(owner, diffuse(owner));
  applyFog(owner, diffuse(owner));
  applyCylinderFog(owner, diffuse(owner));
  applyClipBox(owner, diffuse(owner));
  makeBillboardColour(owner);
  std::vector<std::string> described;
  for (const auto& value : m->parameters()) described.push_back(value->describe());
  const std::vector<std::string> expected = {
      "-1 diffuse Vector4f: (0.5,0.25,1,1)",
      "-1 forceOpacity Float: 0.25",
      "-1 forceColour Vector4f: (1,1,1,1)",
      "-1 FogEnabled Bool: false",
      "-1 FogYon Float: 1",
      "-1 FogHither Float: 1",
      "-1 FogColour Vector4f: (1,1,1,1)",
      "-1 WorldView Matrix4f: ((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1))",
      "-1 cylFogEnabled Bool: true",
      "-1 cylFogCentre Vector3f: (0,0,0)",
      "-1 cylFogStart Float: 500",
      "-1 cylFogRange Float: 10",
      "-1 cylFogDensityStart Float: 0",
      "-1 cylFogDensityRange Float: 1",
      "-1 cylFogColour Vector4f: (1,1,1,1)",
      "-1 World Matrix4f: ((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1))",
      "-1 clipPlane0 Vector4f: (1,0,0,0)",
      "-1 clipPlane1 Vector4f: (1,0,0,0)",
      "-1 clipPlane2 Vector4f: (1,0,0,0)",
      "-1 clipPlane3 Vector4f: (1,0,0,0)",
      "-1 clipPlane4 Vector4f: (1,0,0,0)",
      "-1 clipPlane5 Vector4f: (1,0,0,0)",
      "-1 Billboard Texture: null",
  };
  EXPECT_EQ(described, expected);
  // A second wrap binds the values there are and resets none.
  m->parameterFind("FogYon")->set(250.0f);
  applyFog(owner, diffuse(owner));
  EXPECT_EQ(m->parameterFind("FogYon")->describe(), "-1 FogYon Float: 250");
  EXPECT_EQ(m->parameters().size(), expected.size());
}

// The fog's f, written as the text computes it, against GL_LINEAR fog:
// (end - d) / (end - start) clamped to [0, 1], with d = -z, start FogHither
// and end FogYon. The scalar locals that f is made of are taken from the
// text and run by Python.
TEST_F(Features, FogFractionIsLinearFogByDepth) {
  const std::string text = fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/fog.cgfx");
  ASSERT_FALSE(text.empty());
  const std::regex param(R"(^float (u\d+) : (FogYon|FogHither);$)");
  const std::regex worldView(R"(^float4x4 (u\d+) : WorldView;$)");
  const std::regex viewPosition(R"(^    const float4 (n\d+) = mmul\((u\d+), in_Position\);$)");
  const std::regex scalar(R"(^    const float ([nu]\d+) = (.*);$)");
  const std::regex lerp(R"(^    const float3 [nu]\d+ = lerp\([nu]\d+, [nu]\d+, ([nu]\d+)\);$)");
  std::istringstream lines(text);
  std::string yon, hither, worldViewId, depth, fraction, line;
  std::vector<std::pair<std::string, std::string>> scalars;
  for (std::smatch m; std::getline(lines, line);) {
    if (std::regex_match(line, m, param)) (m[2] == "FogYon" ? yon : hither) = m[1];
    if (std::regex_match(line, m, worldView)) worldViewId = m[1];
    if (std::regex_match(line, m, viewPosition) && m[2] == worldViewId) depth = m[1];
    if (std::regex_match(line, m, scalar)) scalars.emplace_back(m[1], m[2]);
    if (std::regex_match(line, m, lerp)) fraction = m[1];
  }
  ASSERT_FALSE(yon.empty() || hither.empty() || depth.empty() || fraction.empty());
  // The locals f needs, in the order written, with z for the view-space
  // position's z.
  std::vector<std::string> needed{fraction};
  std::string body;
  for (auto it = scalars.rbegin(); it != scalars.rend(); ++it) {
    if (std::find(needed.begin(), needed.end(), it->first) == needed.end()) continue;
    const std::string expression = std::regex_replace(it->second, std::regex("\\(" + depth + "\\)\\.z"), "z");
    body = "  " + it->first + " = " + expression + "\n" + body;
    const std::regex identifier(R"([nu]\d+)");
    for (std::sregex_iterator i(expression.begin(), expression.end(), identifier), e; i != e; ++i)
      needed.push_back(i->str());
  }
  std::string python = "import sys\n";
  python += "def sneg(a): return -a\n";
  python += "def ssub(a, b): return a - b\n";
  python += "def sdiv(a, b): return a / b\n";
  python += "def saturate(a): return min(max(a, 0.0), 1.0)\n";
  python += "def f(" + yon + ", " + hither + ", z):\n" + body + "  return " + fraction + "\n";
  python += "for start, end in ((1.0, 100.0), (20.0, 1000.0), (-5.0, 5.0)):\n";
  python += "  for t in (-0.5, 0.0, 0.125, 0.5, 0.75, 1.0, 1.5):\n";
  python += "    d = start + t * (end - start)\n";
  python += "    gl = min(max((end - d) / (end - start), 0.0), 1.0)\n";
  python += "    ours = f(end, start, -d)\n";
  python += "    if abs(ours - gl) > 1e-9: sys.stdout.write('%g %g %g: %r != %r\\n' % (start, end, d, ours, gl))\n";
  python += "sys.stdout.write('done\\n')\n";
  const fs::path script = folder_ / "fog.py";
  std::ofstream(script) << python;
  EXPECT_EQ(shellOutput("python3 " + script.string()), "done\n") << python;
}

TEST_F(Features, StylesWrapTheColourOnTheMaterial) {
  cRefPtr<cMaterial> m = material(diffuse);
  const std::string plain = restoredText(m);
  EXPECT_EQ(parameterNames(*m), (std::vector<std::string>{"WorldViewProjection", "diffuse"}));
  // None to Transparent: forceOpacity at the next validate.
  m->styleSet(eMaterialStyle::Transparent);
  EXPECT_FALSE(m->valid());
  const std::string transparent = restoredText(m);
  EXPECT_EQ(parameterNames(*m), (std::vector<std::string>{"WorldViewProjection", "diffuse", "forceOpacity"}));
  EXPECT_EQ(transparent, fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/force_opacity_rgba.cgfx"));
  // Back to None: the first text again, and the value stays.
  m->styleSet(eMaterialStyle::None);
  EXPECT_EQ(restoredText(m), plain);
  EXPECT_TRUE(m->parameterFind("forceOpacity"));
  // The styles that force a colour, and both together.
  const std::string coloured = fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/force_colour.cgfx");
  for (eMaterialStyle style : {eMaterialStyle::Coloured, eMaterialStyle::Wireframe, eMaterialStyle::Silhouette,
                               eMaterialStyle::Sketch, eMaterialStyle::Pencil, eMaterialStyle::NoTexture}) {
    m->styleSet(style);
    EXPECT_EQ(restoredText(m), coloured) << int(style);
  }
  m->styleSet(eMaterialStyle::TransparentColoured);
  const std::string both = restoredText(m);
  cRefPtr<cMaterial> direct = material([](const cRefPtr<Util::cComponent>& o) {
    return applyForceOpacity(o, applyForceColour(o, diffuse(o)));
  });
  EXPECT_EQ(both, restoredText(direct));
  EXPECT_EQ(parameterNames(*m),
            (std::vector<std::string>{"WorldViewProjection", "diffuse", "forceOpacity", "forceColour"}));
  // A tree without a "shade" root is left alone (and generates nothing).
  cLogLines log;
  m->shaderSet(makeVadd(diffuse(cRefPtr<Util::cComponent>(m.get())), diffuse(nullptr)));
  EXPECT_EQ(restoredText(m), "");
  EXPECT_TRUE(log.has(kLevelError, "Top node of shader should be 'shade'\n"));
}

TEST_F(Features, ViewFogWrapsOnceAndKeepsItsValues) {
  show();
  cRefPtr<cMaterial> m = material(diffuse);
  const std::string plain = restoredText(m);
  view->fogEnabledSet(true);
  EXPECT_FALSE(m->valid());
  EXPECT_EQ(restoredText(m), fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/fog.cgfx"));
  const std::vector<std::string> fogged = {"WorldViewProjection", "diffuse", "FogEnabled", "FogYon",
                                           "FogHither", "FogColour", "WorldView"};
  EXPECT_EQ(parameterNames(*m), fogged);
  m->parameterFind("FogYon")->set(800.0f);
  m->parameterFind("FogColour")->set(cVector4<float>(0.5f, 0.5f, 0.5f, 1));

  // Fog off: the colour as it was, the five values as they were.
  view->fogEnabledSet(false);
  EXPECT_EQ(restoredText(m), plain);
  EXPECT_EQ(parameterNames(*m), fogged);
  EXPECT_EQ(m->parameterFind("FogYon")->describe(), "-1 FogYon Float: 800");
  EXPECT_EQ(m->parameterFind("FogColour")->describe(), "-1 FogColour Vector4f: (0.5,0.5,0.5,1)");

  // A tree that already holds the fog select: taken off when the view has
  // no fog, wrapped once when it has.
  const cRefPtr<Util::cComponent> owner(m.get());
  tShade own = makeShade(kShadeFrequencyFragment, m->shader()->child(0), applyFog(owner, diffuse(owner)));
  const tShade inner = own->child(1)->child(2);
  tShade wrapped = view->featuresWrap(m.get(), own);
  EXPECT_EQ(wrapped->child(1), inner);
  view->fogEnabledSet(true);
  wrapped = view->featuresWrap(m.get(), own);
  ASSERT_TRUE(wrapped->child(1)->isFunction("select"));
  EXPECT_EQ(wrapped->child(1)->child(2), inner);
  m->shaderSet(own);
  EXPECT_EQ(restoredText(m), fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/fog.cgfx"));
}

TEST_F(Features, ViewWrapKeepsAnUnchangedTreeAndRefusesOtherRoots) {
  cRefPtr<cMaterial> m = material(diffuse);
  const tShade tree = m->shader();
  EXPECT_EQ(view->featuresWrap(m.get(), tree), tree);
  cLogLines log;
  const tShade colour = tree->child(1);
  EXPECT_EQ(view->featuresWrap(m.get(), colour), colour);
  EXPECT_TRUE(log.has(kLevelError, "Top node of shader should be 'shade'\n"));
  // The fog select tested is the one on a parameter named exactly so.
  const cRefPtr<Util::cComponent> owner(m.get());
  tShade lookalike = makeShade(kShadeFrequencyFragment, tree->child(0),
                               makeSelect(makeParamBool(owner, "fogenabled", false), colour, colour));
  EXPECT_EQ(view->featuresWrap(m.get(), lookalike), lookalike);
}

TEST_F(Features, ViewClipWrapsThroughTheClip) {
  show();
  cRefPtr<cMaterial> m = material(diffuse);
  view->clipSet(cRefPtr<cClip>(new cTestClipBox));
  m->invalidate(renderer.get());
  EXPECT_EQ(restoredText(m), fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/clip_box.cgfx"));
  EXPECT_EQ(parameterNames(*m),
            (std::vector<std::string>{"WorldViewProjection", "diffuse", "clipPlane0", "clipPlane1", "clipPlane2",
                                      "clipPlane3", "clipPlane4", "clipPlane5", "World"}));
  view->clipSet(cRefPtr<cClip>(new cTestClipPlane));
  EXPECT_EQ(restoredText(m), fileText(fs::path(TW_SOURCE_ROOT) / "tests/material/wraps/clip_plane.cgfx"));
  // Seven values from the two clips, kept.
  EXPECT_EQ(m->parameters().size(), 9u);
  // Fog inside, the clip outside.
  view->fogEnabledSet(true);
  const tShade wrapped = view->featuresWrap(m.get(), m->shader());
  ASSERT_TRUE(wrapped->child(1)->isFunction("discardLE0"));
  EXPECT_TRUE(wrapped->child(1)->child(0)->isFunction("select"));
  EXPECT_EQ(m->parameters().size(), 14u);
}

// The layer masks the colours give: ClipFill unless two-sided, BackToFront
// for a colour with alpha.
TEST_F(Features, BillboardsDrawWithAlpha) {
  for (auto make : {makeBillboardColour, makeBlendBillboardColour}) {
    cRefPtr<cMaterial> m = material(make);
    EXPECT_EQ(m->layerMask(), 0x6E0u);
  }
}

TEST_F(Features, DefaultsHoldStandInsAndRestoreOncePerInvalidation) {
  cMaterialDefaults* defaults = scene->materialDefaults();
  ASSERT_TRUE(defaults);
  EXPECT_STREQ(defaults->serializableDescription()->fullName().c_str(),
               "Serializable.Component.SceneComponent.MaterialDefaults");
  EXPECT_FALSE(Util::cSerializable::create("Serializable.Component.SceneComponent.MaterialDefaults"));
  std::vector<std::pair<std::string, cTexture*>> entries;
  for (const auto& [name, value] : defaults->defaults()) {
    cRefPtr<cTexture> texture;
    ASSERT_TRUE(Util::objectGet(*value, texture));
    entries.emplace_back(name, texture.get());
  }
  cTexture* normal = defaults->normalTexture().get();
  cTexture* white = defaults->whiteTexture().get();
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, cTexture*>>{{"DiffuseMap", white},
                                                                    {"GlossMap", white},
                                                                    {"NormalMap", normal},
                                                                    {"SelfIlluminationMap", white},
                                                                    {"SpecularMap", white}}));
  EXPECT_EQ(defaults->fallback()->typeId(), Util::kValueVoid);

  // Each texture is one pixel, which the defaults' restore fills.
  tEffectScript script;
  script.parameters = {{"diffuse", "DiffuseMap", Util::kValueRef, 1, {}},
                       {"normal", "normalmap", Util::kValueRef, 1, {}},
                       {"shine", "Shininess", Util::kValueFloat, 1, {}}};
  cRefPtr<cFillRenderer> filler(new cFillRenderer);
  filler->effectScriptSet("Standard", script);
  std::vector<std::vector<uint8_t>> pixels;
  filler->onFill = [&](const cRefPtr<Util::cImage>& image) {
    auto* memory = dynamic_cast<Util::cImageMemory*>(image.get());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->pixelFormat(), Util::ePixelFormatR8G8B8A8);
    EXPECT_EQ(memory->bufferSize(), 4u);
    pixels.emplace_back(memory->buffer(), memory->buffer() + 4);
  };

  // Effect parameters the material has no value for take the scene's
  // default for their semantic, in any case, and keep it at every pass;
  // one without a default stays unbound. The stand-ins are no values of
  // the material.
  cRefPtr<cMaterial> m(new cMaterial("M", "Standard"));
  m->validate(filler.get());
  EXPECT_TRUE(defaults->valid());
  EXPECT_EQ(pixels, (std::vector<std::vector<uint8_t>>{{128, 128, 255, 0}, {255, 255, 255, 0}}));
  ASSERT_TRUE(normal->buffer());
  ASSERT_TRUE(white->buffer());
  auto* effect = static_cast<cRecordingEffect*>(m->effect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->texture("diffuse"), white->buffer());
  EXPECT_EQ(effect->texture("normal"), normal->buffer());
  ASSERT_TRUE(m->boundParameter(0));
  EXPECT_EQ(m->boundParameter(0)->effectIndex(), 0);
  EXPECT_EQ(m->boundParameter(1)->effectIndex(), 1);
  EXPECT_EQ(m->boundParameter(2), nullptr);
  EXPECT_TRUE(m->parameters().empty());
  EXPECT_EQ(m->attributeValue("DiffuseMap"), nullptr);

  // The material's own value wins.
  cRefPtr<cTexture> own(new cTexture("Own"));
  own->formatSet(cTexture::eKind2D, Util::ePixelFormatR8G8B8A8, 2, 2, 0);
  m->attributeCreate("DiffuseMap", Util::kValueRef)->set(cRefPtr<Util::cRefCount>(own.get()));
  m->invalidate(filler.get());
  m->validate(filler.get());
  EXPECT_EQ(m->boundParameter(0), m->parameterFind("DiffuseMap").get());
  effect = static_cast<cRecordingEffect*>(m->effect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->texture("diffuse"), own->buffer());
  EXPECT_EQ(effect->texture("normal"), normal->buffer());
}

TEST_F(Features, EffectCommandsTouchNoFile) {
  const fs::path file = folder_ / "effects.bin";
  std::ofstream(file, std::ios::binary) << "kept";
  const auto call = [](Util::cActionBuiltin* command, cRefPtr<Util::cValue> argument) {
    cRefPtr<Util::cContext> context(argument ? new Util::cContext(argument) : new Util::cContext);
    command->execute(context, nullptr);
    return context->errorText();
  };
  for (Util::cActionBuiltin* command : {commandEffectsDump(), commandEffectsRestore()}) {
    SCOPED_TRACE(command->name());
    EXPECT_EQ(call(command, nullptr), "Expected <file>");
    EXPECT_EQ(call(command, Util::cValueOf<Util::kValueVoid>::create()), "Expected <file>");
    cLogLines log;
    EXPECT_EQ(call(command, Util::cValueOf<Util::kValueString>::create(file.string())), "");
    EXPECT_EQ(fileText(file), "kept");
    EXPECT_EQ(call(command, Util::cValueOf<Util::kValueString>::create((folder_ / "missing.bin").string())), "");
    EXPECT_FALSE(fs::exists(folder_ / "missing.bin"));
  }
  cLogLines log;
  call(commandEffectsDump(), Util::cValueOf<Util::kValueString>::create(file.string()));
  EXPECT_TRUE(log.has(kLevelError, "Warning: effectsdump: nothing was written to \"" + file.string() + "\": effects have no saved form\n"))
      << (log.lines.empty() ? "" : log.lines.back().text);
  EXPECT_STREQ(commandEffectsDump()->help(), "Save current effects to file");
  EXPECT_STREQ(commandEffectsRestore()->help(), "Load cached effects");
}

// A chain in which each node takes the one before it twice: a scene file
// keeps such sharing (references by object id). Every wrap the material's
// restore runs (style, the view's fog and clip) interns the tree, which
// must visit each distinct node once, not once per path.
TEST_F(Features, SharedChainsRestoreAtOnce) {
  show();
  view->fogEnabledSet(true);
  view->clipSet(cRefPtr<cClip>(new cTestClipBox));
  constexpr int kLinks = 200;
  std::vector<tShade> links;
  cRefPtr<cMaterial> m = material([&](const cRefPtr<Util::cComponent>& owner) {
    tShade colour = diffuse(owner);
    for (int i = 0; i < kLinks; ++i) links.push_back(colour = makeVadd(colour, colour));
    return colour;
  });
  m->styleSet(eMaterialStyle::Transparent);
  m->validate(renderer.get());
  ASSERT_TRUE(m->valid());
  const std::string text = renderer->effectRequests().back().nameOrSource;
  // Each link is written once.
  size_t sums = 0;
  for (size_t at = text.find("vadd("); at != std::string::npos; at = text.find("vadd(", at + 1)) ++sums;
  EXPECT_EQ(sums, size_t(kLinks));
  // The given chain is as it was, and the material's tree still shares it.
  for (int i = 1; i < kLinks; ++i) {
    ASSERT_EQ(links[size_t(i)]->child(0), links[size_t(i) - 1]);
    ASSERT_EQ(links[size_t(i)]->child(1), links[size_t(i) - 1]);
  }
  EXPECT_EQ(m->shader()->child(1), links.back());
  EXPECT_EQ(parameterNames(*m).front(), "WorldViewProjection");
  EXPECT_TRUE(m->parameterFind("forceOpacity"));
  EXPECT_TRUE(m->parameterFind("FogYon"));
  EXPECT_TRUE(m->parameterFind("clipPlane5"));
}
