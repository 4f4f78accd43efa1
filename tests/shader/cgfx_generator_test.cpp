// Generation of CgFX effect text: the wire-colour tree against a text worked
// out by hand, the layout rules case by case, the layer mask, refused trees,
// the support files and the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "platform/cgfx/cgfx.h"
#include "scene/core/scene.h"
#include "scene/shader/cgfx_generator.h"
#include "scene/shader/shader_builders.h"
#include "tests/shader/shade_test_support.h"
#include "tests/support/comma_locale.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {
namespace {

using namespace Tarnwick::Scene;
namespace fs = std::filesystem;

// Binary mode keeps line breaks byte for byte, as the comparisons need. A file that cannot be
// opened gives an empty string and no failure here, so callers that compare against the text
// assert first that it isn't empty.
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
  // Each test gets a scene and a search path of its own. mkdtemp writes the final name into the
  // XXXXXX, which is why the pattern is a writable array and not a string literal.
  void SetUp() override {
    scene = new cScene("Generator");
    char pattern[] = "/tmp/tw_support_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    supportWrite("HEADER\n", "FOOTER\n");
    Util::cFileManager::instance()->pathAdd((folder.string() + "/").c_str());
    // The generator keeps the support files after their first read, so without the reset a test
    // would see the texts that an earlier test had loaded.
    cCgfxGenerator::supportFilesReset();
  }
  // Undoes SetUp, and drops the cached support texts as well, so that the next user of the
  // generator in this process reads its own files and not the HEADER and FOOTER stubs.
  void TearDown() override {
    Util::cFileManager::instance()->pathRemove((folder.string() + "/").c_str());
    cCgfxGenerator::supportFilesReset();
    fs::remove_all(folder);
    scene.reset();
  }
  // Both streams are temporaries, closed and flushed at the end of their statements, so the
  // generator can read the files as soon as this returns. Existing contents are replaced, but the
  // generator won't notice until supportFilesReset.
  void supportWrite(const char* header, const char* footer) {
    std::ofstream(folder / "shaderheader.fx") << header;
    std::ofstream(folder / "shaderfooter.fx") << footer;
  }

  // Tests take a plain reference to this scene's shader factory, so it has to live until TearDown
  // resets it.
  cRefPtr<cScene> scene;
  fs::path folder;
};

// As a material builds its wire-colour effect: the parameters on the owner,
// the texture parameter bound to an empty reference of its own.
tShade wireColourTree(const cRefPtr<Util::cComponent>& owner) {
  // The tree multiplies the colour of a cube map, looked up along the normal turned by World, with
  // wireColour. The order in which the parameters are made matters to the test: the owner lists
  // WorldViewProjection, wireColour and World in that order.
  const Base::cMatrix4<float> identity;
  tShade projection = makeParamMatrix4f(owner, "WorldViewProjection", identity);
  tShade wire = makeParamVector3f(owner, "wireColour", Base::cVector3<float>(1, 0, 1));
  cRefPtr<cShaderParam> irradiance = makeParam(owner, "Default_IrradianceMap");
  // The texture parameter gets a value made here, so its reference stays out of the owner's list:
  // four parameters are made but the owner ends up with three values.
  irradiance->valueSet(Util::cValueOf<Util::kValueRef>::create());
  irradiance->samplerTypeSet("CUBE");
  irradiance->fileSet("building_dif.dds");
  tShade world = makeParamMatrix4f(owner, "World", identity);
  tShade normal = makeStream(Renderer::kVertexNormal);
  // One component of the turned normal: the xyz of row i of World, dotted with the normal. World
  // and the normal are single nodes shared by all three axes.
  const auto axis = [&](int i) { return makeDot(makePick3Xyz(makeRow(world, makeConstantInt(i))), normal); };
  tShade x = axis(0), y = axis(1), z = axis(2);
  // The xyz pick leaves a colour of three components, which makes the effect opaque: this is why
  // the layer mask of this tree is 0x6A0 and not 0x6E0.
  tShade colour = makeVmul(makePick3Xyz(makeTexCube(5, irradiance, makeFloat3(x, y, z))), wire);
  return makeShade(5, makeMmul(projection, makeStream(Renderer::kVertexPosition)), colour);
}

// Numbered, interned into a fresh pool and numbered again.
tShade interned(const tShade& tree) {
  // Identifiers in the generated text carry the node numbers. The root that comes back from the
  // pool can have fewer nodes than the tree passed in, so numbers given before interning would
  // leave gaps or differ from the expected text.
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
  // The generator answers a refused tree with an empty text, so a missing reference file would
  // compare equal to a refusal and the test would pass for nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(cCgfxGenerator().generate(tree), expected);
  // 0x6A0 is bits 5, 7, 9 and 10, which are FrontToBack, ClipFill, Highlight and Debug in the
  // layer order that the footer test lists.
  EXPECT_EQ(shadeTreeLayerMask(tree), 0x6A0);
  // The owner holds the values of the bound parameters, not the texture's.
  ASSERT_EQ(owner->values.size(), 3u);
  // Values stand in the order the parameters were made, with the texture parameter, made third,
  // left out.
  EXPECT_EQ(owner->values[0].first, "WorldViewProjection");
  EXPECT_EQ(owner->values[1].first, "wireColour");
  EXPECT_EQ(owner->values[2].first, "World");
  // Equal trees give the same text, and so does the same tree again.
  EXPECT_EQ(cCgfxGenerator().generate(interned(wireColourTree(owner))), expected);
}

TEST_F(cGeneratorTest, TextDoesNotFollowTheLocale) {
  // The four numbers cover a plain fraction, an exponent, a negative zero whose sign must survive,
  // and a value of seven digits that is printed with six, as 1.23457e+06.
  tShade colour = makeVadd(makeConstantVector4f({0.5f, 1e-5f, -0.0f, 1234567.0f}),
                           makeFloat4(makeConstantFloat(2.25f)));
  tShade tree = interned(makeShade(5, makeStream(Renderer::kVertexPosition), colour));
  const std::string before = cCgfxGenerator().generate(tree);
  // The name c004 follows from numbering parents before children, left to right: shade 0, position
  // 1, vadd 2, its constant 3 and the float4 node 4.
  EXPECT_NE(before.find("vadd(float4(0.5,1e-05,-0,1.23457e+06), c004)"), std::string::npos) << before;
  EXPECT_NE(before.find("float4(2.25)"), std::string::npos) << before;
  cCommaLocale locale;
  // If no comma locale could be set, the second text would be made under the same locale as the
  // first and the comparison would prove nothing, so the test stops here.
  ASSERT_TRUE(locale.active()) << cCommaLocale::kMissing;
  EXPECT_EQ(cCgfxGenerator().generate(tree), before);
}

// Numbers and interns on every call, so a node may be part of several trees: the same parameter k
// is u005 in one layout case and u004 in the next.
std::string generated(const tShade& tree) { return cCgfxGenerator().generate(interned(tree)); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search moves on by one character after a hit, so overlapping hits count separately: "aa" is
// found twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(cGeneratorTest, LayoutRulesCaseByCase) {
  cShaderFactory& f = scene->shaderFactory();
  const tShade position = makeStream(Renderer::kVertexPosition);
  const tShade red = makeConstantVector4f({1, 0, 0, 1});
  const auto floatParam = [](const char* name) {
    return tShade(new cShaderParam(name, Util::cValueOf<Util::kValueFloat>::create(1.0f)));
  };
  // Makes a sampler parameter whose kind and file can be any text, also one that the generator has
  // to refuse. The kind ends up in the type name, so "2D" gives sampler2D, and an empty file
  // leaves out the sampler_state block.
  const auto sampler = [](const char* name, const char* kind, const char* file) {
    auto* param = new cShaderParam(name, Util::cValueOf<Util::kValueRef>::create());
    param->samplerTypeSet(kind);
    param->fileSet(file);
    return tShade(param);
  };
  const tShade k = floatParam("k"), k2 = floatParam("k2");
  const tShade uniform = makeSmul(k, k2);  // frequency 2

  // Each case lists pieces of text that must occur, pieces that must not, and the layer mask.
  // Pieces that run over several lines also pin that nothing stands between them:
  // "//CGFX\nHEADER\n" shows that no define was written.
  const struct {
    const char* title;
    tShade tree;
    std::vector<std::string> present;
    // The opaque case lists "    colour = " here because a colour of three components must be
    // written through colour.xyz and leave the fourth alone.
    std::vector<std::string> absent;
    // The mask depends on two properties of the colour. Translucent and one-sided is 0x6E0, bits
    // 5, 6, 7, 9 and 10. An opaque colour lacks bit 6, BackToFront, which gives 0x6A0, and a
    // two-sided one lacks bit 7, ClipFill, which gives 0x660. Both together leave 0x620.
    int mask;
  } cases[] = {
      {"opaque colour",
       makeShade(5, position, makeConstantVector3f({1, 0, 1})),
       {"//CGFX\n#define OPAQUE 1\nHEADER\n", "    colour.xyz = float3(1,0,1);\n"},
       {"TWO_SIDED", "    colour = "},
       0x6A0},
      {"translucent colour",
       makeShade(5, position, red),
       {"//CGFX\nHEADER\n", "    colour = float4(1,0,0,1);\n"},
       {"OPAQUE", "TWO_SIDED"},
       0x6E0},
      {"face colour between the programs",
       makeShade(5, position,
                 f.functionCreate(4, "faceColour", f.functionCreate("frontColour", makeStream(0x200)),
                                  f.functionCreate("backColour", makeVmul(makeStream(0x200), red)))),
       {"//CGFX\n#define TWO_SIDED 1\nHEADER\n", "    out float4 out_n003 : COL0", "    out float4 out_n005 : BCOL0",
        "    in float4 in_n002 : COLOR0", "    colour = in_n002;\n", "    out_n003 = n003;\n",
        "    const float4 n005 = backColour(n006);\n"},
       {"OPAQUE", "TEXCOORD"},
       0x660},
      {"opaque and two-sided",
       makeShade(5, position, f.functionCreate("twoSided", makeConstantVector3f({1, 1, 1}))),
       {"#define OPAQUE 1\n#define TWO_SIDED 1\nHEADER\n"},
       {},
       0x620},
      {"parameter shared by both programs, and one of the vertex program",
       makeShade(5, makeMmul(new cShaderParam("m", Util::cValueOf<Util::kValueMatrix4f>::create()),
                             makeVmul(position, k)),
                 makeDiscardLE0(5, red, k)),
       {"// Vertex Parameters\n//\nfloat4x4 u002 : m;\n\n// Fragment Parameters\n//\nfloat u005 : k;\n\n"},
       {},
       0x6E0},
      // Its parameters are collected with the stage of its first visit.
      {"uniform node used by both programs",
       makeShade(5, makeVmul(position, uniform), makeDiscardLE0(5, red, uniform)),
       {"// Vertex Parameters\n//\nfloat u004 : k;\nfloat u005 : k2;\n\n// Fragment Parameters\n//\n\n"},
       {},
       0x6E0},
      {"sampler without a file",
       makeShade(5, position, makeTex2D(5, sampler("map", "2D", ""), makeStream(0x300))),
       {"sampler2D u003 : map;\n"},
       {"sampler_state", "File"},
       0x6E0},
      {"texture stream read by the fragment program",
       makeShade(5, position, makeTex2D(5, sampler("map", "2D", "brick.png"), makeStream(0x300))),
       {"    in float2 in_Texture0 : TEXCOORD0 < string Bind = \"Texture0\"; >",
        "    out float2 out_Texture0 : TEXCOORD0", "    out_Texture0 = in_Texture0;\n",
        "    in float2 in_Texture0 : TEXCOORD0,\n", "    const float4 n002 = tex2D(u003, in_Texture0);\n",
        "sampler2D u003 : map < string File = \"brick.png\"; >\n = sampler_state {\n"},
       {},
       0x6E0},
      {"two colour streams",
       makeShade(5, position, makeVadd(makeStream(0x200), makeStream(0x201))),
       {"    in float4 in_Colour : COLOR0 < string Bind = \"Colour\"; >,\n",
        "    in float4 in_Colour1 : COLOR1 < string Bind = \"Colour1\"; >,\n",
        "    const float4 n002 = vadd(in_Colour, in_Colour1);\n"},
       {},
       0x6E0},
      {"texture, tangent and binormal share one counter in node order",
       makeShade(5, position,
                 makeFloat4(makeVadd(makeStream(0x600), makeStream(0x500)), makePick1Z(makeStream(0x301)))),
       {"    in float3 in_Tangent0 : TEXCOORD0 < string Bind = \"Tangent0\"; >",
        "    in float3 in_BiNormal0 : TEXCOORD1 < string Bind = \"BiNormal0\"; >",
        "    in float2 in_Texture1 : TEXCOORD2 < string Bind = \"Texture1\"; >",
        "    const float n006 = (in_Texture1).z;\n"},
       {},
       0x6E0},
      {"no stream at all",
       makeShade(5, makeConstantVector4f({0, 0, 0, 1}), red),
       {"void pass1_vertexShader(\n) {\n}\n", "void pass1_fragmentShader(\n    out float4 colour: COLOR) {\n"},
       {"(\n,\n", ",\n)"},
       0x6E0},
      {"unresolved types print as ?",
       makeShade(5, position, makeSqrt(5, makeConstantVector3f({1, 1, 1}))),
       {"    const ? n002 = sqrt(float3(1,1,1));\n", "    colour = n002;\n"},
       {},
       0x6E0},
      {"constants of other types print their description",
       makeShade(5, position, f.functionCreate(5, "mystery", new cShaderConstant<double>(2.5))),
       {"mystery( 3 C ConstantDouble(2.5))"},
       {},
       0x6E0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string text = generated(c.tree);
    for (const std::string& part : c.present) EXPECT_TRUE(has(text, part)) << part << "\n--- in ---\n" << text;
    for (const std::string& part : c.absent) EXPECT_FALSE(has(text, part)) << part << "\n--- in ---\n" << text;
    // The footer must be the very last thing in the text, directly after the closing brace of the
    // fragment program.
    EXPECT_TRUE(text.ends_with("}\nFOOTER\n"));
    // The mask is asked of the tree as built, not of the interned root, so it must not depend on
    // equal nodes having been merged.
    EXPECT_EQ(shadeTreeLayerMask(c.tree), c.mask);
  }

  // A uniform node is a local of each program that uses it, once each.
  const std::string both = generated(cases[5].tree);
  // The text comes from cases[5], picked by position: a case added before it has to move this
  // index. There shade is 0, the vmul 1, position 2 and the smul 3, so k and k2 are u004 and u005,
  // and the smul is declared once in each of the two programs.
  EXPECT_EQ(countOf(both, "    const float u003 = smul(u004, u005);\n"), 2u) << both;
  // A node shared within one program is one local, referred to twice.
  const tShade twice = makeVadd(makeStream(0x201), makeStream(0x201));
  // Both operands of the vmul are the same vadd node. With shade 0, position 1 and the vmul 2,
  // that node is n003, so its one local is named twice in the product.
  const std::string shared = generated(makeShade(5, position, makeVmul(twice, twice)));
  EXPECT_EQ(countOf(shared, "= vadd(in_Colour1, in_Colour1);\n"), 1u) << shared;
  EXPECT_TRUE(has(shared, "= vmul(n003, n003);\n")) << shared;
}

TEST_F(cGeneratorTest, IdentifiersFollowFrequencyAndNumber) {
  // A chain of fragment nodes long enough to number one of them 1234.
  tShade sum = makeConstantFloat(0);
  // Each link adds two numbers, its own and that of its constant. The outermost link, with
  // constant 700, gets number 10, the next one 12, and so on, so 1234 is the link 612 steps down,
  // the one with constant 88. Changing the tree around the chain shifts these numbers.
  for (int i = 1; i <= 700; ++i) sum = makeDiscardLE0(5, makeConstantFloat(float(i)), sum);
  tShade constantNode = makeSadd(makeConstantFloat(1), makeConstantFloat(2));
  tShade tree = interned(makeShade(5, makeMmul(new cShaderParam("wvp", Util::cValueOf<Util::kValueMatrix4f>::create()),
                                               makeStream(0x100)),
                                   makeFloat4(makeVadd(makeFloat3(constantNode, sum, sum), makeConstantVector3f({})),
                                              makeConstantFloat(1))));
  const std::string text = cCgfxGenerator().generate(tree);
  // Finds a node by number, depth first from the root, and answers null if there is none. It
  // follows every path and does not remember visited nodes, which is fine here because the chain
  // hangs in the tree just twice.
  const auto findNumber = [&](uint32_t number) {
    // A std::function held by reference, since a lambda has no name by which it could call itself.
    std::function<tShade(const tShade&)> walk = [&](const tShade& node) -> tShade {
      if (!node) return nullptr;
      if (node->number() == number) return node;
      for (unsigned i = 0; i < node->childCount(); ++i)
        if (tShade found = walk(node->child(i))) return found;
      return nullptr;
    };
    return walk(tree);
  };
  EXPECT_TRUE(has(text, "float4x4 u002 : wvp;\n")) << text;
  // Asserted before the dereference in the next line, and it also tells a tree that came out too
  // small from one whose numbering changed.
  ASSERT_TRUE(findNumber(1234));
  ASSERT_TRUE(findNumber(1234)->isFunction("discardLE0"));
  // Numbers are padded to three digits but not cut to three, so u002 and c007 stand beside n1234.
  // The letter follows the frequency: u for the parameter, c for a sum of constants, n for a
  // fragment node.
  EXPECT_TRUE(has(text, "    const float n1234 = discardLE0(")) << text.substr(0, 2000);
  ASSERT_TRUE(findNumber(7));
  EXPECT_TRUE(findNumber(7)->isFunction("sadd"));
  EXPECT_TRUE(has(text, "    const float c007 = sadd(1, 2);\n"));
}

TEST_F(cGeneratorTest, TreesThatCannotBeWrittenSafelyAreRefused) {
  cShaderFactory& f = scene->shaderFactory();
  const tShade position = makeStream(Renderer::kVertexPosition);
  const auto sampler = [](const char* name, const char* kind, const char* file) {
    auto* param = new cShaderParam(name, Util::cValueOf<Util::kValueRef>::create());
    param->samplerTypeSet(kind);
    param->fileSet(file);
    return tShade(param);
  };
  // Puts the sampler under test in an otherwise valid tree, so that a refusal can come from the
  // sampler alone.
  const auto textured = [&](const tShade& map) { return makeShade(5, position, makeTex2D(5, map, makeStream(0x300))); };
  // The swizzle mask is the first child of a pick node, a string constant. This helper lets the
  // cases hand in masks that the fixed pick builders would not make.
  const auto picked = [&](const char* mask) {
    return makeShade(5, position, makeFloat4(f.functionCreate("pick3", makeConstantString(mask), makeStream(0x200)),
                                             makeConstantFloat(1)));
  };
  cRefPtr<cShaderFunction> loop = f.functionCreate(5, "vadd", makeStream(0x200), makeStream(0x200));
  // The node becomes its own second child. The counted references now form a ring, which has to be
  // opened again by hand before the test ends.
  loop->childSet(1, loop);
  // Names, masks, sampler kinds and file names go into the effect text as they are. A quote would
  // end the File string early, and a kind of "2D\n#define x" would put a line of its own before
  // the preprocessor, so such trees must give no text at all.
  const struct {
    const char* title;
    tShade tree;
  } cases[] = {
      {"root of one child", f.functionCreate(5, "shade", {position})},
      {"root of another op", makeVadd(position, position)},
      {"null colour", makeShade(5, position, nullptr)},
      {"null root", nullptr},
      {"parameter name with a blank", makeShade(5, position, makeDiscardLE0(5, makeStream(0x200),
                                                                             makeParamFloat(nullptr, "a b", 1)))},
      {"op name with a semicolon", makeShade(5, position, f.functionCreate(5, "x;y", makeStream(0x200)))},
      {"empty op name", makeShade(5, position, f.functionCreate(5, "Unknown", makeStream(0x200)))},
      {"mask with a foreign letter", picked("xyzq")},
      {"mask mixing xyzw and rgba", picked("xr")},
      {"empty mask", picked("")},
      {"mask too long", picked("xyzwx")},
      {"pick without a mask", makeShade(5, position, f.functionCreate("pick1", makeStream(0x200)))},
      {"sampler type with a line break", textured(sampler("map", "2D\n#define x", ""))},
      {"sampler without a type", textured(sampler("map", "", ""))},
      {"file with a quote", textured(sampler("map", "2D", "a\"b.dds"))},
      {"file with a backslash", textured(sampler("map", "2D", "maps\\b.dds"))},
      {"text with a line break", makeShade(5, position, f.functionCreate("note", makeConstantString("a\r\nb")))},
      {"cycle", makeShade(5, position, loop)},
  };
  for (const auto& c : cases) {
    // Refusal is an empty text together with a zero mask. The trees pass through interned first,
    // so numbering and interning must also get through a null root and a cycle without crashing or
    // looping.
    EXPECT_EQ(generated(c.tree), "") << c.title;
    EXPECT_EQ(shadeTreeLayerMask(c.tree), 0) << c.title;
  }
  // Opens the ring, so that the reference count of the node can drop to zero.
  loop->childSet(1, nullptr);
  // What passes: every swizzle mask of either set, every sampler kind.
  for (const char* mask : {"x", "yz", "xyz", "wzyx", "r", "rgba", "bgr"}) EXPECT_NE(generated(picked(mask)), "") << mask;
  // A blank and a slash are fine in a file name, though a blank in a parameter name is refused.
  // The sampler is node 3, after shade, position and the tex2D, hence u003.
  for (const char* kind : {"1D", "2D", "3D", "CUBE", "RECT"})
    EXPECT_TRUE(has(generated(textured(sampler("map", kind, "a b/c.dds"))), std::string("sampler") + kind + " u003"));
}

TEST_F(cGeneratorTest, SupportFilesAreReadOncePerProcess) {
  const tShade tree = makeShade(5, makeStream(0x100), makeConstantVector4f({1, 1, 1, 1}));
  EXPECT_TRUE(generated(tree).starts_with("//CGFX\nHEADER\n"));
  // The files on disk change after the first read, and the next text must still carry the old
  // header and footer.
  supportWrite("CHANGED\n", "CHANGED\n");
  std::string text = generated(tree);
  EXPECT_TRUE(text.starts_with("//CGFX\nHEADER\n"));
  EXPECT_TRUE(text.ends_with("FOOTER\n"));

  // A failed read is not tried again either.
  cCgfxGenerator::supportFilesReset();
  fs::remove(folder / "shaderheader.fx");
  fs::remove(folder / "shaderfooter.fx");
  // With neither file to be found, generation still succeeds: the text is the same without header
  // and footer, so the parameter block follows directly after //CGFX.
  text = generated(tree);
  EXPECT_TRUE(text.starts_with("//CGFX\n// Vertex Parameters\n"));
  EXPECT_TRUE(text.ends_with("}\n"));
  supportWrite("HEADER\n", "FOOTER\n");
  // The files are back, yet the text stays as it was, because the failed read is remembered until
  // the next supportFilesReset.
  EXPECT_EQ(generated(tree), text);
}

// ---- the support files ----

// The Cg type of a value type, as the header spells its arguments.
std::string cgType(int type) {
  // A type without a case gives "?", which the word patterns for the header can't match, so an
  // overload using such a type shows up as missing from the file. Matrix32f is spelled float2x3,
  // with the digits the other way round.
  switch (type) {
    case Util::kValueBool: return "bool";
    case Util::kValueInt: return "int";
    case Util::kValueFloat: return "float";
    case Util::kValueVector2f: return "float2";
    case Util::kValueVector3f: return "float3";
    case Util::kValueVector4f: return "float4";
    case Util::kValueMatrix2f: return "float2x2";
    case Util::kValueMatrix3f: return "float3x3";
    case Util::kValueMatrix4f: return "float4x4";
    case Util::kValueMatrix32f: return "float2x3";
    default: return "?";
  }
}

TEST(ShadeSupportFiles, HeaderDefinesExactlyTheHeaderOpsOverloads) {
  // Signatures as "result op(type,type)", from the catalogue and the file.
  std::set<std::string> wanted, defined;
  for (const tShaderOpInfo& op : kShaderOps) {
    // Ops of other kinds are not expected in the header, and one that is defined there anyway
    // fails the comparison of the two sets.
    if (op.kind != eShaderOpKind::Header) continue;
    for (const tShaderOverload& o : op.overloads) {
      std::string signature = cgType(o.result) + " " + op.name + "(";
      for (int i = 0; i < o.count; ++i) signature += (i ? "," : "") + cgType(o.arguments[i]);
      wanted.insert(signature + ")");
    }
  }
  // The count is pinned separately, since an overload dropped from both the catalogue and the
  // header would leave the two sets equal.
  EXPECT_EQ(wanted.size(), 67u);
  std::istringstream lines(fileText(fs::path(TW_SOURCE_ROOT) / "support/shaderheader.fx"));
  // Recognises a definition only if it starts in the first column and has its whole argument list
  // and the opening brace on the same line. One laid out differently is skipped and then reported
  // as missing.
  const std::regex function(R"(^(\w+) (\w+)\(([^)]*)\) \{)");
  // Takes exactly a type and a name. An argument with a qualifier or a default value does not
  // match and stops the test, so it cannot slip through under a wrong signature.
  const std::regex argument(R"(^\s*(\w+) \w+\s*$)");
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, function)) continue;
    std::string signature = m[1].str() + " " + m[2].str() + "(";
    std::istringstream arguments(m[3].str());
    std::string each;
    // getline is the loop condition, so an empty argument list runs the body zero times and gives
    // "op()".
    for (bool first = true; std::getline(arguments, each, ','); first = false) {
      std::smatch a;
      ASSERT_TRUE(std::regex_match(each, a, argument)) << line;
      signature += (first ? "" : ",") + a[1].str();
    }
    EXPECT_TRUE(defined.insert(signature + ")").second) << "defined twice: " << line;
  }
  EXPECT_EQ(defined, wanted);
}

// The header in GLSL's spelling (its types, mix for lerp, operators for
// mul, whose matrix and vector orders carry over when Cg's RxC matrix is
// GLSL's matCxR) compiles as a fragment shader, discard and all.
TEST(ShadeSupportFiles, HeaderCompilesWithTheReferenceCompiler) {
  std::string text = fileText(fs::path(TW_SOURCE_ROOT) / "support/shaderheader.fx");
  ASSERT_FALSE(text.empty());
  // The products go first because the pattern looks for float4(v, 1.0), which a later step turns
  // into vec4(v, 1.0).
  text = std::regex_replace(text, std::regex(R"(\bmul\((float4\(v, 1\.0\)|\w+), (float4\(v, 1\.0\)|\w+)\))"), "($1 * $2)");
  // Swaps the two digits, float2x3 becoming mat3x2. This has to precede the vector step, which
  // would otherwise take the float2 out of float2x3 and leave vec2x3.
  text = std::regex_replace(text, std::regex(R"(float(\d)x(\d))"), "mat$2x$1");
  text = std::regex_replace(text, std::regex(R"(float(\d))"), "vec$1");
  text = std::regex_replace(text, std::regex(R"(\blerp\()"), "mix(");
  // The product pattern knows single words and float4(v, 1.0) as operands. Any other form stays
  // behind as mul and is reported here with a clearer message than the compiler's.
  EXPECT_FALSE(std::regex_search(text, std::regex(R"(\bmul\()"))) << "a matrix product the translation does not know";
  char pattern[] = "/tmp/tw_header_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  // The reference compiler takes the shader stage from the file's extension, so .frag is needed.
  const fs::path shader = fs::path(pattern) / "header.frag";
  // GLSL wants #version before everything else, and the header has no main of its own, so both are
  // put around it. The temporary stream is closed before the compiler runs.
  std::ofstream(shader) << "#version 330\n"
                        << text << "out vec4 fragColour;\nvoid main() { fragColour = vec4(0.0); }\n";
  const std::string command = "glslangValidator " + shader.string() + " 2>&1";
  std::string output;
  EXPECT_EQ(shellRun(command, &output), 0) << output;
  fs::remove_all(pattern);
}

TEST(ShadeSupportFiles, FooterHasOnePassPerLayerOfTheMask) {
  // The position in this list is the bit number in the layer mask: Back is bit 0 and Debug bit 10.
  const char* const layerNames[] = {"Back", "Environment", "Grid", "DepthOnly", "DepthOnlyDefault", "FrontToBack",
                                    "BackToFront", "ClipFill", "Front", "Highlight", "Debug"};
  cShaderFactory factory;
  const tShade position = factory.streamCreate(0x100);
  for (bool opaque : {false, true})
    for (bool twoSided : {false, true}) {
      SCOPED_TRACE(testing::Message() << "opaque " << opaque << ", two-sided " << twoSided);
      // The number of components decides: a colour of three is opaque, a colour of four
      // translucent.
      tShade colour = opaque ? factory.constantCreate(Base::cVector3<float>()) : factory.constantCreate(Base::cVector4<float>());
      if (twoSided) colour = factory.functionCreate("twoSided", colour);
      const int mask = shadeTreeLayerMask(factory.functionCreate(5, "shade", position, colour));
      std::vector<std::string> wanted;
      for (int bit = 0; bit < 11; ++bit)
        if (mask & (1 << bit)) wanted.push_back(layerNames[bit]);

      // The preprocessor that the renderer runs, here the system's own.
      std::string command = "cpp -P";
      // Stands in for the #define OPAQUE 1 and #define TWO_SIDED 1 that the generator writes at
      // the top of its text, since the footer is preprocessed here on its own.
      if (opaque) command += " -DOPAQUE=1";
      if (twoSided) command += " -DTWO_SIDED=1";
      command += " " + (fs::path(TW_SOURCE_ROOT) / "support/shaderfooter.fx").string();
      std::string text;
      ASSERT_EQ(shellRun(command, &text), 0) << command;

      std::vector<std::string> layers;
      // The raw string carries the delimiter re because the pattern contains a closing bracket
      // followed by a quote, which would end a plain raw string.
      const std::regex layer(R"re(pass (\w+) < string Layer = "(\w+)"; >)re");
      for (std::sregex_iterator i(text.begin(), text.end(), layer), end; i != end; ++i) {
        EXPECT_EQ((*i)[1].str(), (*i)[2].str());
        layers.push_back((*i)[2].str());
      }
      // Sorting both sides leaves the order of the passes free, while a layer with two passes
      // still fails, as vectors keep duplicates.
      std::sort(layers.begin(), layers.end());
      std::sort(wanted.begin(), wanted.end());
      EXPECT_EQ(layers, wanted) << text;
      EXPECT_EQ(countOf(text, "VertexProgram = compile arbvp1 pass1_vertexShader();"), layers.size());
      EXPECT_EQ(countOf(text, "FragmentProgram = compile arbfp1 pass1_fragmentShader();"), layers.size());
      EXPECT_TRUE(has(text, opaque ? "bool Opaque = true;" : "bool Opaque = false;"));
    }
}

// Runs a command and answers its output; the exit status goes to `status`.
std::string commandOutput(const std::string& command, int& status) {
  std::string text;
  status = shellRun(command, &text);
  return text;
}

// The text generated with the real support files goes through the system
// preprocessor, as the renderer preprocesses effect text, into the plug-in's
// effect runtime: it parses, its passes are the layers of the mask, its
// programs compile, and their GLSL passes the reference compiler.
TEST_F(cGeneratorTest, EffectRuntimeTakesTheGeneratedText) {
  // The stubs go first, so that the search by name can find nothing but the real support files on
  // the path added below.
  fs::remove(folder / "shaderheader.fx");
  fs::remove(folder / "shaderfooter.fx");
  const std::string support = (fs::path(TW_SOURCE_ROOT) / "support").string() + "/";
  Util::cFileManager::instance()->pathAdd(support.c_str());
  cCgfxGenerator::supportFilesReset();

  cRefPtr<cValueOwner> owner = new cValueOwner;
  cShaderFactory& f = scene->shaderFactory();
  // Used for its parts: child 0 is the transformed position, which all cases share, and child 1
  // the opaque colour.
  const tShade wire = wireColourTree(owner);
  const tShade position = wire->child(0);
  const tShade opaque = wire->child(1);
  const tShade texture = makeStream(0x300);
  const tShade translucent =
      makeLerp(makeConstantVector4f({1, 0, 0, 0.5f}), makeTex2D(5, makeParamRef(owner, "map", nullptr), texture),
               makePick1A(makeTex2D(5, makeParamRef(owner, "map", nullptr), texture)));
  // A sampler without a type is refused, so both map parameters need one. The second lies a level
  // deeper: the third child of the lerp is a pick, whose child 0 is the mask and child 1 the
  // texture lookup.
  static_cast<cShaderParam&>(*translucent->child(1)->child(0)).samplerTypeSet("2D");
  static_cast<cShaderParam&>(*translucent->child(2)->child(1)->child(0)).samplerTypeSet("2D");
  const tShade faced = f.functionCreate(
      4, "faceColour", f.functionCreate("frontColour", makeVmul(makeStream(0x200), makeConstantFloat(0.5f))),
      f.functionCreate("backColour", makeVmul(makeStream(0x200), makeConstantFloat(0.25f))));
  const struct {
    const char* title;
    tShade colour;
  } cases[] = {
      {"opaque", opaque},
      {"opaque, two-sided", f.functionCreate("twoSided", opaque)},
      {"translucent", translucent},
      {"face colour", faced},
  };
  const char* const layerNames[] = {"Back", "Environment", "Grid", "DepthOnly", "DepthOnlyDefault", "FrontToBack",
                                    "BackToFront", "ClipFill", "Front", "Highlight", "Debug"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const tShade tree = interned(makeShade(5, position, c.colour));
    const std::string text = cCgfxGenerator().generate(tree);
    ASSERT_TRUE(text.starts_with("//CGFX\n"));
    // The stub footer holds no technique, so this line tells whether the real files were found.
    // Otherwise the later checks would fail for a reason hard to see.
    ASSERT_TRUE(has(text, "technique Shade")) << "the real footer";
    const fs::path source = folder / "effect.fx";
    std::ofstream(source, std::ios::binary) << text;
    int status = 0;
    // -undef and -nostdinc keep the system's own macros and headers away from the effect text, so
    // nothing but the defines in the text itself steers the footer.
    const std::string preprocessed = commandOutput("cpp -undef -nostdinc -w '" + source.string() + "'", status);
    ASSERT_EQ(status, 0);

    Platform::cCgContext context;
    // The states are registered before the effect is created, so that the context knows them when
    // the passes are parsed.
    context.glStatesRegister();
    Platform::cCgEffect* effect = context.effectCreate(preprocessed);
    ASSERT_TRUE(effect) << context.lastListing() << "\n" << text;
    ASSERT_EQ(effect->techniqueCount(), 1);
    Platform::cCgTechnique* technique = effect->technique(0);
    std::vector<std::string> layers, wanted;
    for (int i = 0; i < technique->passCount(); ++i) {
      const Platform::cCgAnnotation* layer = technique->pass(i)->annotation("Layer");
      ASSERT_TRUE(layer);
      layers.push_back(layer->stringValue());
    }
    const int mask = shadeTreeLayerMask(tree);
    for (int bit = 0; bit < 11; ++bit)
      if (mask & (1 << bit)) wanted.push_back(layerNames[bit]);
    std::sort(layers.begin(), layers.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(layers, wanted);

    std::string files;
    for (int i = 0; i < effect->programCount(); ++i) {
      Platform::cCgProgram* program = effect->program(i);
      ASSERT_TRUE(program->compile()) << context.lastListing();
      // The extension tells the reference compiler the stage of each program. Names repeat from
      // case to case and are overwritten, but the list of files is built anew each time, so
      // nothing left over is compiled.
      const fs::path shader = folder / (std::to_string(i) + (program->isVertex() ? ".vert" : ".frag"));
      std::ofstream(shader) << program->compiledText();
      files += " '" + shader.string() + "'";
    }
    const std::string output = commandOutput("glslangValidator" + files + " 2>&1", status);
    EXPECT_EQ(status, 0) << output;
  }
  // TearDown takes away just the temporary folder, so the path added by this test is removed here.
  Util::cFileManager::instance()->pathRemove(support.c_str());
}

// Writes the seed corpus of the shade-tree fuzz target; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST_F(cGeneratorTest, DISABLED_WriteFuzzSeeds) {
  // The seeds go into the source tree, which is why the test carries the DISABLED_ prefix and is
  // left out of ordinary runs. The corpus folder must exist, as opening a file for writing does
  // not create it.
  const fs::path corpus = fs::path(TW_SOURCE_ROOT) / "fuzz/shade_tree/corpus";
  // Writes a tree in its stored form and answers the number of bytes written. A keep of 0 means
  // the whole form, any other value cuts it to that length.
  const auto save = [&](const char* name, const tShade& tree, size_t keep = 0) {
    cTestFileVector file;
    {
      // The inner block destroys the stream before the bytes are copied, so nothing it still holds
      // back can be missing from the file.
      std::unique_ptr<Util::cStream> stream{Util::cStream::create(Util::cStream::eSave, &file)};
      Util::serializeObjectWrite(*stream, cRefPtr<Util::cSerializable>(tree));
    }
    std::vector<uint8_t> bytes = file.bytes_;
    if (keep) bytes.resize(keep);
    std::ofstream(corpus / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes.size();
  };
  cRefPtr<cValueOwner> owner = new cValueOwner;
  const tShade wire = interned(wireColourTree(owner));
  const size_t size = save("wire_colour", wire);
  // Half of the valid form, so that loading runs out of data in the middle of the tree.
  save("wire_colour_cut", wire, size / 2);

  cShaderFactory& f = scene->shaderFactory();
  const tShade position = makeStream(0x100);
  const tShade mixed = makeShade(
      5, makeMmul(makeParamMatrix4f(owner, "WorldViewProjection", {}), position),
      f.functionCreate(5, "faceColour",
                       f.functionCreate("frontColour", makeVadd(makeStream(0x200), makeConstantVector4f({1, 2, 3, 4}))),
                       f.functionCreate(0, "cross", {makeConstantString("rgb"), makeConstantInt(-3),
                                                  new cShaderConstant<double>(2.5), makePick2(makeConstantString("zw"),
                                                                                              makeStream(0x501))})));
  save("mixed", mixed);

  cRefPtr<cShaderFunction> loop = f.functionCreate(5, "vadd", makeStream(0x200), makeStream(0x200));
  loop->childSet(1, loop);
  save("cycle", makeShade(5, position, loop));
  // As long as the node is its own child its count cannot reach zero, so the ring is opened once
  // the seed is written.
  loop->childSet(1, nullptr);

  // A chain deeper than the walks take, listed link by link so that its
  // stored form nests no deeper than the stream allows.
  std::vector<tShade> links{makeConstantFloat(1)};
  // The vector keeps every link, from the constant up, and the last one has kShadeTreeDepthMax +
  // 10 negations above the constant. Listed in this order, each link follows the one it refers to.
  for (int i = 0; i < kShadeTreeDepthMax + 10; ++i) links.push_back(makeSneg(links.back()));
  save("deep", f.functionCreate(0, "list", links));

  // Each link takes the one before it twice: every walk must visit a
  // shared node once, not once per path to it.
  tShade shared = makeStream(0x200);
  // 200 additions over one stream are 201 nodes, but 2 to the power of 200 paths lead down to the
  // stream, so a walk that follows paths would not finish.
  for (int i = 0; i < 200; ++i) shared = makeVadd(shared, shared);
  save("shared_chain", makeShade(5, position, shared));
}

}  // namespace
}  // namespace Tarnwick::Test
