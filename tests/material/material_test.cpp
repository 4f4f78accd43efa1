// Materials and their effect parameter values, driven through the recording
// renderer's scripted effects; ".layers" files come from a zip-made archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/shader/shader.h"
#include "tests/material/material_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/file/file.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store_zip.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Tarnwick::Test::cLogLines;
using Tarnwick::Test::cMaterialTest;
using Tarnwick::Test::shellOutput;
using Tarnwick::Test::cRecordingEffect;
using Tarnwick::Test::tEffectScript;
using Util::cRefPtr;
namespace fs = std::filesystem;

namespace {

// The level number a line carries when logged as an error; LayersFilesGiveTheirMasks and
// ParameterValuesAreExtraAttributes match it against the level that cLogLines records.
constexpr int kLevelError = 2;

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, which
// SetUpTestSuite takes to mean that zip made nothing.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ".layers" files in an archive made by zip, mounted with the empty search
// path the way the application mounts the support archive.
class Materials : public cMaterialTest {
 protected:
  // Builds the archive once for the suite and keeps it only in memory: the files are written to a
  // temporary folder, zipped, read back, and the folder is removed before the first test runs.
  static void SetUpTestSuite() {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw_layers_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const fs::path dir = pattern;
    fs::create_directories(dir / "zipsrc");
    const fs::path support = fs::path(TW_SOURCE_ROOT) / "support";
    for (const char* name : {"Standard.layers", "VEXA_DepthOnly.layers"})
      fs::copy_file(support / name, dir / "zipsrc" / name);
    // Each text tries one reading rule: comments, quotes, numbers and a semicolon, CRLF line ends,
    // lower case, names that are no layer, and stray bytes. In the last one the literal is split
    // after \x01 because D, e and b are hex digits and would otherwise be read as part of the
    // escape.
    const std::pair<const char*, const char*> files[] = {
        {"Example.layers", "# Layers of the example\nFront\n\"Back\"\n12\n;\n"},
        {"ExampleCrlf.layers", "# Layers of the example\r\nFront\r\n\"Back\"\r\n12\r\n;\r\n"},
        {"Lower.layers", "front\n"},
        {"Default.layers", "// the default\nDefault\n"},
        {"Nothing.layers", "None\n"},
        {"Unknown.layers", "Sideways\nDebug\n"},
        {"Accent.layers", "Front \xC3\xA9 Back\n# caf\xC3\xA9 in a comment\n\x01" "Debug \"Grid\n"},
    };
    // The temporary stream is closed at the end of the statement, so every file is complete on
    // disk before zip reads it. Binary mode keeps the CRLF text as written.
    for (const auto& [name, text] : files) std::ofstream(dir / "zipsrc" / name, std::ios::binary) << text;
    // Zipping from inside the folder stores the names without a directory, so "Example.layers" can
    // be found under the empty search path.
    shellOutput("cd " + (dir / "zipsrc").string() + " && zip -q -r " + (dir / "support.zip").string() + " .");
    // Has to come before the folder is removed. The check for an empty archive waits until after
    // the removal, so a failure leaves no folder behind.
    archive_ = new std::string(fileText(dir / "support.zip"));
    fs::remove_all(dir);
    ASSERT_FALSE(archive_->empty()) << "zip made no archive";
  }
  static void TearDownTestSuite() {
    delete archive_;
    archive_ = nullptr;
  }
  void SetUp() override {
    cMaterialTest::SetUp();
    // The memory file is given a pointer into archive_, which stays allocated and unchanged until
    // TearDownTestSuite, after the last test's store has been taken down.
    store_ = Util::cStoreZip::create(
        "", cRefPtr<Util::cFile>(new Util::cFileMemory(archive_->data(), unsigned(archive_->size()))));
    ASSERT_TRUE(store_);
    Util::cFileManager::instance()->storeAdd(store_.get());
    Util::cFileManager::instance()->pathAdd("");
  }
  // Undoes SetUp in reverse: the path and the store leave the file manager, which outlives the
  // test, before the base class drops the scene and checks that none is current.
  void TearDown() override {
    Util::cFileManager::instance()->pathRemove("");
    Util::cFileManager::instance()->storeRemove(store_.get());
    cMaterialTest::TearDown();
  }

  // Shared by all tests of the suite and owned by the suite's set-up and tear-down; the tests only
  // read it.
  static std::string* archive_;
  cRefPtr<Util::cStoreZip> store_;
};
std::string* Materials::archive_ = nullptr;

// An effect whose four parameters each try one case against the values of the "WireColour" tree.
// Their positions are the effect indices: 0 matches by semantic, 1 has a semantic that no value is
// named after, 2 matches except for case, and 3 has no value at all.
tEffectScript wireColourScript() {
  tEffectScript script;
  script.passes = {{"FrontToBack", 0x20, {}, {}}};
  script.parameters = {
      {"worldViewProjection", "WorldViewProjection", Util::kValueMatrix4f, 1, {}},
      {"wireColour", "WireTint", Util::kValueVector3f, 1, {}},
      {"world", "world", Util::kValueMatrix4f, 1, {}},
      {"irradiance", "Default_IrradianceMap", Util::kValueRef, 1, {}},
  };
  return script;
}

}  // namespace

// Constructing a material with an effect name is enough to read its ".layers" file. The masks add
// up by layer: "front" alone gives 0x100, so Front and "Back" in Example give 0x100 | 0x1 = 0x101,
// and the 12 and the semicolon add nothing. Accent adds Debug, 0x400, for 0x501.
TEST_F(Materials, LayersFilesGiveTheirMasks) {
  struct tCase {
    const char* effect;
    // 544 is 0x220, the mask a new material ends with when no file is found for its effect.
    uint32_t mask;
    const char* message;  // logged at error level, or null
  } cases[] = {
      {"Example", 0x101, nullptr},
      {"ExampleCrlf", 0x101, nullptr},
      {"Lower", 0x100, nullptr},
      {"Default", 0x20, nullptr},
      {"Standard", 0x20, nullptr},
      {"VEXA_DepthOnly", 0x8, nullptr},
      {"Nothing", 0, "cMaterial::effectSet(\"Nothing\") found no layers\n"},
      {"Unknown", 0x400, "Warning: Unknown.layers names an unknown layer \"Sideways\"\n"},
      // Bytes that begin no name are passed over; the file and the first
      // line with one are named once.
      {"Accent", 0x501, "Warning: Accent.layers line 1 holds what is no layer name; it is skipped\n"},
      {"Missing", 544, "Warning: Couldn't find a layer for Missing, default FrontToBack is being used\n"},
      {"../Example", 544, nullptr},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.effect);
    // Made before the material, since the constructor is what logs, and made anew for each case so
    // that the count of lines belongs to that case alone.
    cLogLines log;
    cRefPtr<cMaterial> material(new cMaterial("M", c.effect));
    EXPECT_EQ(material->layerMask(), c.mask);
    EXPECT_EQ(material->effectName(), c.effect);
    // A case with a message must log that line and no other; one without must log nothing. The
    // exception is "../Example", whose mask is 544 and whose message is null: what it logs is left
    // unchecked.
    if (c.message) {
      EXPECT_TRUE(log.has(kLevelError, c.message));
      EXPECT_EQ(log.lines.size(), 1u);
    } else if (c.mask != 544) {
      EXPECT_TRUE(log.lines.empty());
    }
  }
  // A missing file keeps whatever mask the material had.
  cRefPtr<cMaterial> material(new cMaterial("M", "VEXA_DepthOnly"));
  // The same missing name gave a new material 544 above; here the 0x8 read from
  // VEXA_DepthOnly.layers stays.
  material->effectSet("Missing");
  EXPECT_EQ(material->layerMask(), 0x8u);
}

// Giving the name already held leaves the effect in place; another name drops it at once, even one
// without a ".layers" file; and null is ignored, so the last name stays.
TEST_F(Materials, EffectSetInvalidatesOnlyForANewName) {
  cRefPtr<cMaterial> material(new cMaterial("M", "Standard"));
  renderer->effectScriptDefaultSet(tEffectScript{});
  material->validate(renderer.get());
  ASSERT_TRUE(material->effect());
  material->effectSet("Standard");
  EXPECT_TRUE(material->valid());
  EXPECT_TRUE(material->effect());
  material->effectSet("Missing");
  EXPECT_FALSE(material->valid());
  EXPECT_FALSE(material->effect());
  material->effectSet(nullptr);
  EXPECT_EQ(material->effectName(), "Missing");

  // No effect name and no tree: restored as "Test", which stays.
  cRefPtr<cMaterial> unnamed(new cMaterial("U", ""));
  // The default script answers this request too. The last request recorded shows the name that was
  // asked for, and the material takes that name as its own.
  unnamed->validate(renderer.get());
  EXPECT_EQ(renderer->effectRequests().back().nameOrSource, "Test");
  EXPECT_EQ(unnamed->effectName(), "Test");
}

TEST_F(Materials, WireColourInAnyCaseBuildsTheTree) {
  cRefPtr<cMaterial> material(new cMaterial("M", "wIrEcOlOuR"));
  ASSERT_TRUE(material->shader());
  EXPECT_EQ(material->effectName(), "");
  // Four layers: 0x400 | 0x200 | 0x80 | 0x20.
  EXPECT_EQ(material->layerMask(), 0x6A0u);
  ASSERT_EQ(material->parameters().size(), 3u);
  EXPECT_EQ(material->parameters()[0]->nameString(), "WorldViewProjection");
  EXPECT_EQ(material->parameters()[1]->nameString(), "wireColour");
  EXPECT_EQ(material->parameters()[2]->nameString(), "World");
  EXPECT_EQ(material->parameters()[0]->typeId(), Util::kValueMatrix4f);
  // The text gives the effect index, -1 while unbound, then the name, the type and the value. The
  // tree's colour starts as (1,0,1).
  EXPECT_EQ(material->parameters()[1]->describe(), "-1 wireColour Vector3f: (1,0,1)");
  // Every call rebuilds it, and the values are kept.
  const cRefPtr<cShader> first = material->shader();
  // Unlike an ordinary effect name, this one is acted on even when repeated. Holding the first
  // tree in a reference keeps its address from being used again, so the comparison of pointers
  // does prove that a new tree was made.
  material->effectSet("WireColour");
  EXPECT_NE(material->shader(), first);
  EXPECT_EQ(material->parameters().size(), 3u);
  // The same tree again changes nothing; another is kept as it is.
  renderer->effectScriptDefaultSet(tEffectScript{});
  // Makes the material valid first, so that the checks after it can tell a call that invalidates
  // from one that does not.
  material->validate(renderer.get());
  material->shaderSet(material->shader());
  EXPECT_TRUE(material->valid());
  material->shaderSet(first);
  EXPECT_FALSE(material->valid());
  EXPECT_EQ(material->shader(), first);
}

// Follows a value from the tree through validate to the effect. Each value whose name equals a
// parameter's semantic, ignoring case, takes that parameter's position as its effect index;
// boundParameter gives the same link from the effect's side.
TEST_F(Materials, ValuesBindBySemanticIgnoringCase) {
  renderer->effectScriptDefaultSet(wireColourScript());
  cRefPtr<cMaterial> material(new cMaterial("M", "WireColour"));
  material->validate(renderer.get());
  ASSERT_TRUE(material->effect());
  // A material with a tree asks for its effect by generated source instead of by name, which is
  // why the script is set as the default and not under a name.
  EXPECT_EQ(renderer->effectRequests().back().nameOrSource.rfind("//CGFX", 0), 0u);
  const cRefPtr<cParameterValueBase> wvp = material->parameterFind("worldviewprojection");
  const cRefPtr<cParameterValueBase> world = material->parameterFind("WORLD");
  const cRefPtr<cParameterValueBase> wire = material->parameterFind("wirecolour");
  ASSERT_TRUE(wvp && world && wire);
  EXPECT_EQ(wvp->effectIndex(), 0);
  EXPECT_EQ(world->effectIndex(), 2);
  // Named after the effect's variable, not its semantic: it feeds nothing.
  EXPECT_EQ(wire->effectIndex(), -1);
  EXPECT_EQ(material->boundParameter(0), wvp.get());
  EXPECT_EQ(material->boundParameter(1), nullptr);
  EXPECT_EQ(material->boundParameter(2), world.get());
  EXPECT_EQ(material->boundParameter(3), nullptr);
  auto* effect = static_cast<cRecordingEffect*>(material->effect());
  // Each bound value applied once, in parameter order.
  ASSERT_EQ(effect->sets().size(), 2u);
  // The effect records a set under its own variable's name, "worldViewProjection", not under the
  // semantic or the material's name for the value.
  EXPECT_EQ(effect->sets()[0].rfind("worldViewProjection=", 0), 0u);
  EXPECT_EQ(effect->sets()[1].rfind("world=", 0), 0u);

  // Invalidating undoes both sides of the link and drops the effect; the values themselves stay
  // with the material.
  material->invalidate(renderer.get());
  EXPECT_EQ(wvp->effectIndex(), -1);
  EXPECT_EQ(material->boundParameter(0), nullptr);
  EXPECT_FALSE(material->effect());
}

TEST_F(Materials, ParameterValuesAreExtraAttributes) {
  cRefPtr<cMaterial> material(new cMaterial("M", "Standard"));
  // The count of the class's own attributes. Values added to this material are numbered after
  // them, so the first one has exactly this index and the next index is past the end.
  const int described = material->attributeCount();
  cLogLines log;
  EXPECT_FALSE(material->attributeCreate("Bad", Util::kValueInt));
  EXPECT_TRUE(log.has(kLevelError, "Unsupported parameter type\n"));
  cRefPtr<Util::cValue> fog = material->attributeCreate("FogYon", Util::kValueFloat);
  ASSERT_TRUE(fog);
  // An existing name wins over the type asked for: the Float value comes back although a Vector3f
  // was requested, and the count grows by one only.
  EXPECT_EQ(material->attributeCreate("FogYon", Util::kValueVector3f), fog);
  EXPECT_EQ(material->attributeCount(), described + 1);
  EXPECT_EQ(material->attributeValue(described), fog);
  EXPECT_FALSE(material->attributeValue(described + 1));
  EXPECT_EQ(material->attributeElementCount(described), 1);
  EXPECT_EQ(material->attributeElementCount(described + 1), 0);
  EXPECT_EQ(material->attributeValue("FogYon"), fog);
  EXPECT_EQ(material->attributeElementCount("FogYon"), 1);
  // Looking up an attribute heeds case, while parameterFind, which serves the binding by semantic,
  // ignores it.
  EXPECT_FALSE(material->attributeValue("fogyon"));
  EXPECT_EQ(material->parameterFind("fogyon"), fog);
  EXPECT_TRUE(material->attributeInSnapshot(described));
  EXPECT_EQ(fog->object(), material.get());
  // The style is a described attribute in snapshots; a change invalidates.
  cRefPtr<Util::cValue> style = material->attributeValue("style");
  ASSERT_TRUE(style);
  EXPECT_TRUE(material->attributeInSnapshot("style"));
  renderer->effectScriptDefaultSet(tEffectScript{});
  material->validate(renderer.get());
  material->styleSet(eMaterialStyle::None);
  EXPECT_TRUE(material->valid());
  // The described attribute writes through to the material, so setting the value has the same
  // effect as a call of styleSet with a new style.
  EXPECT_TRUE(style->set(int32_t(eMaterialStyle::Transparent)));
  EXPECT_EQ(material->style(), eMaterialStyle::Transparent);
  EXPECT_FALSE(material->valid());
}

TEST_F(Materials, IdsAreReusedOldestFirst) {
  cRefPtr<cMaterial> a(new cMaterial("A", "Standard"));
  cRefPtr<cMaterial> b(new cMaterial("B", "Standard"));
  // Read before the material goes. Its id is then given to the next material made, c, while b
  // still lives and keeps its own, so d must differ from both.
  const int32_t freed = a->id();
  a.reset();
  const int32_t fresh = Util::cInstanceId<cMaterial>::peek();
  cRefPtr<cMaterial> c(new cMaterial("C", "Standard"));
  cRefPtr<cMaterial> d(new cMaterial("D", "Standard"));
  EXPECT_EQ(c->id(), freed);
  EXPECT_NE(d->id(), freed);
  EXPECT_NE(d->id(), b->id());
  EXPECT_NE(fresh, d->id() + 1);
}

// A material enters the scene's registry when constructed and leaves it when destroyed. The
// registry does not keep it alive: dropping the one reference held here puts the default material
// at the back again.
TEST_F(Materials, SceneKeepsItsMaterials) {
  const cRefPtr<cMaterial> standard = scene->defaultMaterial();
  ASSERT_TRUE(standard);
  EXPECT_STREQ(standard->name(), "Default");
  EXPECT_EQ(standard->effectName(), "Standard");
  cRefPtr<cMaterial> material(new cMaterial("M", "Standard"));
  EXPECT_EQ(scene->materialsRegistry().back(), material.get());
  material.reset();
  EXPECT_EQ(scene->materialsRegistry().back(), standard.get());
}

TEST_F(Materials, ValuesOutlivingTheirMaterialLoseTheOwner) {
  cRefPtr<cMaterial> material(new cMaterial("M", "WireColour"));
  // This reference keeps the value alive after the material, whose destructor has to clear the
  // value's plain owner pointer.
  cRefPtr<cParameterValueBase> kept = material->parameterFind("World");
  material.reset();
  EXPECT_EQ(kept->owner(), nullptr);
  EXPECT_EQ(kept->object(), nullptr);
}

TEST_F(Materials, DescribeGivesIndexNameTypeAndText) {
  cRefPtr<cParameterValueBase> fog = parameterValueCreate(Util::kValueFloat, nullptr, "FogYon");
  fog->set(2500.5f);
  EXPECT_EQ(fog->describe(), "-1 FogYon Float: 2500.5");
  fog->effectIndexSet(3);
  // The index is padded to two characters, so " 3" lines up with "-1".
  EXPECT_EQ(fog->describe(), " 3 FogYon Float: 2500.5");
  // The Vector4f fill, against Python's reading of the same bits.
  const std::string python =
      shellOutput("python3 -c \"import struct; v = struct.unpack('<f', struct.pack('<f', 0xCDCDCDCD))[0]; "
          "print(repr(v)); print('(' + ','.join(['%g' % v] * 4) + ')')\"");
  ASSERT_FALSE(python.empty());
  const std::string number = python.substr(0, python.find('\n'));
  // The tuple is the second line, between the two newlines. Were there no newline at the end,
  // rfind would find the first one again, the length would wrap round to npos, and substr would
  // take the rest.
  const std::string tuple = python.substr(python.find('\n') + 1, python.rfind('\n') - python.find('\n') - 1);
  // A value made from its registered name has neither a name nor an owner, hence the two spaces in
  // its description below. Its components start as the bits 0xCDCDCDCD, which as a float are
  // -431602080, printed by %g as -4.31602e+08.
  cRefPtr<Util::cSerializable> made =
      Util::cSerializable::create("Serializable.Value.ParameterValue.Vector4f");
  auto* vector = dynamic_cast<cParameterValueBase*>(made.get());
  ASSERT_TRUE(vector);
  Base::cVector4<float> v;
  ASSERT_TRUE(vector->get(v));
  EXPECT_EQ(double(v.x), std::stod(number));
  EXPECT_EQ(double(v.w), std::stod(number));
  EXPECT_EQ(vector->describe(), "-1  Vector4f: " + tuple);
  // Only the own type: no conversions.
  float f = 0;
  EXPECT_FALSE(vector->get(f));
  EXPECT_FALSE(fog->set(uint32_t(3)));
  // The other kinds, by registered name.
  for (const char* name : {"Bool", "UInt", "Float", "Vector3f", "Matrix32f", "Matrix4f", "Colour", "String", "Texture"})
    EXPECT_TRUE(dynamic_cast<cParameterValueBase*>(
        Util::cSerializable::create(std::string("Serializable.Value.ParameterValue.") + name).get()))
        << name;
  // The common base of the values has no entry that can be created, only the kinds have.
  EXPECT_FALSE(Util::cSerializable::create("Serializable.Value.ParameterValue"));
}

TEST_F(Materials, TextureValuesValidateTheirTextureWhenApplied) {
  cRefPtr<cMaterial> material(new cMaterial("M", "Standard"));
  cRefPtr<Util::cValue> value = material->attributeCreate("DiffuseMap", Util::kValueRef);
  // The cast relies on attributeCreate making a texture value for kValueRef.
  auto* texture = static_cast<cParameterValueTexture*>(value.get());
  // Only textures are kept.
  EXPECT_TRUE(value->set(cRefPtr<Util::cRefCount>(new cMaterial("NotATexture", "Standard"))));
  // The set above returned true although the object was refused, so the result of set does not
  // tell whether a texture is now held.
  EXPECT_FALSE(texture->texture());
  EXPECT_EQ(texture->describe(), "-1 DiffuseMap Texture: null");
  cRefPtr<cTexture> map(new cTexture("Map"));
  map->formatSet(cTexture::eKind2D, 5, 64, 32, 0);
  EXPECT_TRUE(value->set(cRefPtr<Util::cRefCount>(map.get())));
  EXPECT_EQ(texture->describe(), "-1 DiffuseMap Texture: \"Map\" (64x32)");

  tEffectScript script;
  script.parameters = {{"diffuse", "diffusemap", Util::kValueRef, 1, {}}};
  renderer->effectScriptSet("Standard", script);
  // The texture has no buffer yet. Validating the material binds "DiffuseMap" to the semantic
  // "diffusemap" and validates the texture while applying it, so the effect receives a buffer that
  // exists.
  EXPECT_FALSE(map->valid());
  material->validate(renderer.get());
  EXPECT_TRUE(map->valid());
  auto* effect = static_cast<cRecordingEffect*>(material->effect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->texture("diffuse"), map->buffer());
  // Needed beside the comparison above, which would also hold if both buffers were null.
  EXPECT_TRUE(map->buffer());
}

TEST_F(Materials, StreamKeepsValuesAndMaskAndInvalidates) {
  cRefPtr<cMaterial> material(new cMaterial("M", "WireColour"));
  material->attributeCreate("FogYon", Util::kValueFloat)->set(12.5f);
  material->attributeCreate("Label", Util::kValueString)->set("text");
  // Set to show that the style is not in the stream: the loaded material has None again.
  material->styleSet(eMaterialStyle::Wireframe);
  Tarnwick::Test::cTestFileVector file;
  {
    // The block ends the save stream before the file is rewound, so anything written on closing is
    // there to be read.
    std::unique_ptr<Util::cStream> save{Util::cStream::create(Util::cStream::eSave, &file)};
    cRefPtr<Util::cSerializable> object(material.get());
    Util::serializeObjectWrite(*save, object);
  }
  file.seek(0, SEEK_SET);
  std::unique_ptr<Util::cStream> load{Util::cStream::create(Util::cStream::eLoad, &file)};
  cRefPtr<Util::cSerializable> read;
  Util::serializeObjectRead(*load, read);
  auto* loaded = dynamic_cast<cMaterial*>(read.get());
  ASSERT_TRUE(loaded);
  EXPECT_STREQ(loaded->name(), "M");
  EXPECT_EQ(loaded->layerMask(), 0x6A0u);
  EXPECT_TRUE(loaded->shader());
  EXPECT_EQ(loaded->style(), eMaterialStyle::None);
  EXPECT_FALSE(loaded->valid());
  // The three values of the WireColour tree, then FogYon and Label in the order they were added.
  ASSERT_EQ(loaded->parameters().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const cRefPtr<cParameterValueBase>& value = loaded->parameters()[i];
    EXPECT_EQ(value->owner(), loaded);
    EXPECT_EQ(value->effectIndex(), -1);
    // The texts include the effect index, so they can be equal only because the saved material was
    // never validated and its values are unbound too.
    EXPECT_EQ(value->describe(), material->parameters()[i]->describe());
  }
}

// A loaded value points at the owner its file names only when that
// material holds it: the owner is a plain pointer that only the holder's
// destructor clears.
TEST_F(Materials, LoadedValuesKeepOnlyAnOwnerThatHoldsThem) {
  // Saves the objects in order into one stream and loads them back.
  const auto reload = [](std::vector<cRefPtr<Util::cSerializable>> objects, Util::cSerializable* into = nullptr) {
    Tarnwick::Test::cTestFileVector file;
    {
      std::unique_ptr<Util::cStream> save{Util::cStream::create(Util::cStream::eSave, &file)};
      for (const cRefPtr<Util::cSerializable>& object : objects) Util::serializeObjectWrite(*save, object);
    }
    file.seek(0, SEEK_SET);
    std::unique_ptr<Util::cStream> load{Util::cStream::create(Util::cStream::eLoad, &file)};
    std::vector<cRefPtr<Util::cSerializable>> read(objects.size());
    // Reading into a reference that already holds an object fills that object instead of making a
    // new one; the last part of this test needs that.
    if (into) read[0] = into;
    for (cRefPtr<Util::cSerializable>& object : read) Util::serializeObjectRead(*load, object);
    return read;
  };
  const auto value = [](const cRefPtr<Util::cSerializable>& object) {
    return cRefPtr<cParameterValueBase>(dynamic_cast<cParameterValueBase*>(object.get()));
  };

  // Listed by A, naming B, which does not list it: no owner.
  cRefPtr<cMaterial> a(new cMaterial("A", "Standard")), b(new cMaterial("B", "Standard"));
  a->attributeCreate("stray", Util::kValueFloat)->set(1.5f);
  // Sets up the mismatch by hand: A goes on listing the value while the value names B.
  a->parameters()[0]->ownerSet(b.get());
  // B is saved as well, so the owner the value names does exist after loading and only its list
  // can rule it out.
  std::vector<cRefPtr<Util::cSerializable>> read = reload({a, b});
  auto* loadedA = dynamic_cast<cMaterial*>(read[0].get());
  ASSERT_TRUE(loadedA && dynamic_cast<cMaterial*>(read[1].get()));
  ASSERT_EQ(loadedA->parameters().size(), 1u);
  const cRefPtr<cParameterValueBase> stray = loadedA->parameters()[0];
  EXPECT_EQ(stray->owner(), nullptr);
  read.clear();  // B goes; the value must not point at it
  EXPECT_EQ(stray->object(), nullptr);
  // Puts the right owner back, since A and this value are used again below.
  a->parameters()[0]->ownerSet(a.get());

  // Met before its owner (as a shade-tree parameter's value would be): the
  // owner, read whole on the way, lists it, so it keeps the owner.
  read = reload({cRefPtr<Util::cSerializable>(a->parameters()[0]), a});
  const cRefPtr<cParameterValueBase> first = value(read[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->owner(), read[1].get());
  EXPECT_TRUE(static_cast<cMaterial*>(read[1].get())->parameterHeld(first.get()));
  // Named by a value that its owner does not list: no owner.
  cRefPtr<cParameterValueBase> loose = parameterValueCreate(Util::kValueFloat, b.get(), "loose");
  read = reload({loose, b});
  EXPECT_EQ(value(read[0])->owner(), nullptr);

  // Loaded into a material that held values: those are no longer its own.
  b->attributeCreate("before", Util::kValueUInt);
  const cRefPtr<cParameterValueBase> before = b->parameterFind("before");
  ASSERT_EQ(before->owner(), b.get());
  // The result is dropped, but b is still held here and now has the contents of A: the value
  // "before" is replaced by A's one value, "stray".
  reload({a}, b.get());
  EXPECT_EQ(before->owner(), nullptr);
  EXPECT_FALSE(b->parameterHeld(before.get()));
  ASSERT_EQ(b->parameters().size(), 1u);
  EXPECT_EQ(b->parameters()[0]->owner(), b.get());
}

// Writes the seed corpus of the material fuzz target; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST_F(Materials, DISABLED_WriteFuzzSeeds) {
  const fs::path corpus = fs::path(TW_SOURCE_ROOT) / "fuzz/material/corpus";
  // Saves a material as one seed and returns the number of bytes written. With keep at 0 the whole
  // stream is written, otherwise only its first keep bytes. The corpus folder has to exist
  // already, as ofstream makes none.
  const auto save = [&](const char* name, const cRefPtr<cMaterial>& material, size_t keep = 0) {
    Tarnwick::Test::cTestFileVector file;
    {
      std::unique_ptr<Util::cStream> stream{Util::cStream::create(Util::cStream::eSave, &file)};
      Util::serializeObjectWrite(*stream, cRefPtr<Util::cSerializable>(material));
    }
    std::vector<uint8_t> bytes = file.bytes_;
    if (keep) bytes.resize(keep);
    std::ofstream(corpus / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes.size();
  };
  cRefPtr<cMaterial> wire(new cMaterial("Wire", "WireColour"));
  wire->attributeCreate("Label", Util::kValueString)->set("text");
  cRefPtr<cTexture> map(new cTexture("Map"));
  wire->attributeCreate("DiffuseMap", Util::kValueRef)->set(cRefPtr<Util::cRefCount>(map.get()));
  const size_t size = save("wire_colour", wire);
  // Half of the length just returned, so this seed is the same stream broken off in the middle.
  save("wire_colour_cut", wire, size / 2);
  cRefPtr<cMaterial> named(new cMaterial("Named", "Standard"));
  // One value of each plain kind, named after its type. The names have to differ, because
  // attributeCreate returns the existing value for a name already in use.
  for (int type : {Util::kValueBool, Util::kValueUInt, Util::kValueFloat, Util::kValueVector3f, Util::kValueVector4f,
                   Util::kValueMatrix32f, Util::kValueMatrix4f, Util::kValueColour})
    named->attributeCreate(Util::cValue::typeName(type), type);
  save("named_values", named);
  // A text seed rather than a stream: it holds a comment, a CRLF, a quoted name, a number, a
  // semicolon, a block comment and an unknown name.
  std::ofstream(corpus / "layers_example", std::ios::binary) << "# comment\r\nFront\r\n\"Back\" 12 ; /* x */ Sideways\n";
}
