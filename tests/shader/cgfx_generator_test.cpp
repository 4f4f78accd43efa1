// Generation of CgFX effect text: the wire-colour tree against a text worked
// out by hand, the layout rules case by case, the layer mask, refused trees,
// the support files and the locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "scene/core/scene.h"
#include "scene/shader/cgfx_generator.h"
#include "scene/shader/shader_builders.h"
#include "tests/shader/shade_test_support.h"
#include "tests/support/comma_locale.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {
namespace {

using namespace Tarnwick::Scene;
namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scene for the builders, and support files "HEADER\n" and "FOOTER\n" in
// a folder on the file manager's search path.
class cGeneratorTest : public testing::Test {
 protected:
  void SetUp() override {
    scene = new cScene("Generator");
    char pattern[] = "/tmp/tw_support_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    supportWrite("HEADER\n", "FOOTER\n");
    Util::cFileManager::instance()->pathAdd((folder.string() + "/").c_str());
    cCgfxGenerator::supportFilesReset();
  }
  void TearDown() override {
    Util::cFileManager::instance()->pathRemove((folder.string() + "/").c_str());
    cCgfxGenerator::supportFilesReset();
    fs::remove_all(folder);
    scene.reset();
  }
  void supportWrite(const char* header, const char* footer) {
    std::ofstream(folder / "shaderheader.fx") << header;
    std::ofstream(folder / "shaderfooter.fx") << footer;
  }

  cRefPtr<cScene> scene;
  fs::path folder;
};

// As a material builds its wire-colour effect: the parameters on the owner,
// the texture parameter bound to an empty reference of its own.
tShade wireColourTree(const cRefPtr<Util::cComponent>& owner) {
  const Base::cMatrix4<float> identity;
  tShade projection = makeParamMatrix4f(owner, "WorldViewProjection", identity);
  tShade wire = makeParamVector3f(owner, "wireColour", Base::cVector3<float>(1, 0, 1));
  cRefPtr<cShaderParam> irradiance = makeParam(owner, "Default_IrradianceMap");
  irradiance->valueSet(Util::cValueOf<Util::kValueRef>::create());
  irradiance->samplerTypeSet("CUBE");
  irradiance->fileSet("building_dif.dds");
  tShade world = makeParamMatrix4f(owner, "World", identity);
  tShade normal = makeStream(Renderer::kVertexNormal);
  const auto axis = [&](int i) { return makeDot(makePick3Xyz(makeRow(world, makeConstantInt(i))), normal); };
  tShade x = axis(0), y = axis(1), z = axis(2);
  tShade colour = makeVmul(makePick3Xyz(makeTexCube(5, irradiance, makeFloat3(x, y, z))), wire);
  return makeShade(5, makeMmul(projection, makeStream(Renderer::kVertexPosition)), colour);
}

// Numbered, interned into a fresh pool and numbered again.
tShade interned(const tShade& tree) {
  numberShadeTree(tree);
  std::vector<tShade> pool;
  tShade root = shaderIntern(pool, tree);
  numberShadeTree(root);
  return root;
}

TEST_F(cGeneratorTest, WireColourTreeGivesTheTextWorkedOutByHand) {
  cRefPtr<cValueOwner> owner = new cValueOwner;
  tShade tree = interned(wireColourTree(owner));
  const std::string expected = fileText(fs::path(TW_SOURCE_ROOT) / "tests/shader/wire_colour.cgfx");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(cCgfxGenerator().generate(tree), expected);
  EXPECT_EQ(shadeTreeLayerMask(tree), 0x6A0);
  // The owner holds the values of the bound parameters, not the texture's.
  ASSERT_EQ(owner->values.size(), 3u);
  EXPECT_EQ(owner->values[0].first, "WorldViewProjection");
  EXPECT_EQ(owner->values[1].first, "wireColour");
  EXPECT_EQ(owner->values[2].first, "World");
  // Equal trees give the same text, and so does the same tree again.
  EXPECT_EQ(cCgfxGenerator().generate(interned(wireColourTree(owner))), expected);
}

TEST_F(cGeneratorTest, TextDoesNotFollowTheLocale) {
  tShade colour = makeVadd(makeConstantVector4f({0.5f, 1e-5f, -0.0f, 1234567.0f}),
                           makeFloat4(makeConstantFloat(2.25f)));
  tShade tree = interned(makeShade(5, makeStream(Renderer::kVertexPosition), colour));
  const std::string before = cCgfxGenerator().generate(tree);
  EXPECT_NE(before.find("vadd(float4(0.5,1e-05,-0,1.23457e+06), c004)"), std::string::npos) << before;
  EXPECT_NE(before.find("float4(2.25)"), std::string::npos) << before;
  cCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  EXPECT_EQ(cCgfxGenerator().generate(tree), before);
}

}  // namespace
}  // namespace Tarnwick::Test
