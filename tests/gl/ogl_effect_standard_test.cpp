// Standard effects on Mesa (EGL surfaceless): records written to a stream
// here, restored into the cache and saved back byte for byte; damaged
// streams; a copy of an effect whose programs the effect runtime made,
// drawn and read back; and the cube map an environment parameter gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_standard.h"
#include "renderer_opengl/ogl_texture.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/support/vector_file.h"
#include "util/event/context.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/value/value.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

// One effect record as the stream holds it, written field by field.
struct tParameter {
  // The serializers below write the members of these structs one by one, so a field added here
  // reaches the stream only when the writers serialize it too.
  std::string name;
  int type = 0;
  // Which program reads the parameter: the drawn record below gives 1 to wvp, which vertexMain
  // reads, and 0 to tint, which tintFragment reads.
  int program = 0;
  // A map hands its keys out sorted and without duplicates, so annotations are written in key
  // order however a test lists them.
  std::map<std::string, std::string> annotations;
};
struct tPass {
  std::string name;
  // A bit mask and not a layer index: the 8 that brick() gives its second pass is the 8 that
  // passLayer returns.
  uint32_t layer = 0;
  // Vertex attribute first, component second, compared after a restore with tStreamBinding values
  // such as {8, 0x300}.
  std::vector<std::pair<int, int>> streams;
  std::vector<std::pair<int, int>> pairs;
  std::vector<tParameter> parameters;
};
struct tRecord {
  std::string name;
  // The defaults are the two profiles that a new effect is expected to take in
  // ANewEffectTakesTheProfilesOfTheExtensions.
  int vertexProfile = 0x1806, fragmentProfile = 0x1B58;
  std::string text1, text2;
  std::vector<tParameter> parameters;
  // Automatic code first, then an index into the parameters above, so reordering those means
  // changing these numbers as well. In {13, 0} the value with code 13 goes to parameter 0.
  std::vector<std::pair<int, int>> automatics;
  std::vector<tPass> passes;
  uint32_t saved = 0;
  bool opaque = true;
};

// The vector is taken by value so that serialize works on elements of this copy and not on the
// caller's record.
void pairsWrite(Util::cStream& s, std::vector<std::pair<int, int>> pairs) {
  // Each countWrite is matched by a blockEnd after its elements, also when the list is empty;
  // dropping one of the two would change the layout.
  s.countWrite(int(pairs.size()));
  for (auto& [a, b] : pairs) s.serialize(a).serialize(b);
  s.blockEnd();
}

void parametersWrite(Util::cStream& s, std::vector<tParameter> parameters) {
  s.countWrite(int(parameters.size()));
  for (tParameter& p : parameters) {
    s.serialize(p.name).serialize(p.type).serialize(p.program);
    s.countWrite(int(p.annotations.size()));
    for (const auto& [key, value] : p.annotations) {
      // Map keys are const, so both strings are copied into variables that can be handed to
      // serialize.
      std::string k = key, v = value;
      s.serialize(k).serialize(v);
    }
    s.blockEnd();
  }
  s.blockEnd();
}

// The count, then each record.
std::vector<uint8_t> streamOf(std::vector<tRecord> records) {
  // The stream gets only a raw pointer to the file. Declared first, the file outlives the stream
  // on every way out.
  cRefPtr<cTestFileVector> file = new cTestFileVector;
  std::unique_ptr<Util::cStream> s(Util::cStream::create(Util::cStream::eSave, file.get()));
  // The number of records is a plain 32-bit word at the very start, not a countWrite list, and so
  // has no blockEnd. The damaged stream test relies on this when it changes byte 0.
  uint32_t count = uint32_t(records.size());
  s->serialize(count);
  for (tRecord& r : records) {
    s->serialize(r.name).serialize(r.vertexProfile).serialize(r.fragmentProfile);
    s->serialize(r.text1).serialize(r.text2);
    parametersWrite(*s, r.parameters);
    pairsWrite(*s, r.automatics);
    s->countWrite(int(r.passes.size()));
    for (tPass& p : r.passes) {
      s->serialize(p.name).serialize(p.layer);
      pairsWrite(*s, p.streams);
      pairsWrite(*s, p.pairs);
      parametersWrite(*s, p.parameters);
    }
    s->blockEnd();
    // These two follow the closed pass list and end the record; cutting a few bytes off the stream
    // therefore damages the last record here.
    s->serialize(r.saved).serialize(r.opaque);
  }
  // The stream is destroyed before the bytes are taken, so that anything it writes on its way out
  // is among them.
  s.reset();
  return file->bytes();
}

// Two records holding a value in every field, in key order.
tRecord brick() {
  tRecord r;
  r.name = "Brick";
  r.text1 = "first text";
  r.text2 = "second";
  // The tests address these by position: 0 is the matrix, 1 the map with annotations, 2 the
  // vector. The automatics below point at the same positions.
  r.parameters = {{"WorldViewProj", Util::kValueMatrix4f, 1, {}},
                  {"DiffuseMap", Util::kValueRef, 0, {{"File", "brick.dds"}, {"UIName", "Diffuse"}}},
                  {"tint", Util::kValueVector4f, 0, {}}};
  r.automatics = {{13, 0}, {26, 2}, {44, 1}};
  // The first pass fills each of its lists and the second leaves two empty, so both forms go
  // through the stream.
  r.passes = {{"FrontToBack_0", 1, {{0, 0x100}, {8, 0x300}}, {{5, 6}}, {{"inner", Util::kValueFloat, 1, {{"a", "b"}}}}},
              {"Highlight", 8, {{0, 0x100}}, {}, {}}};
  // This and the opaque flag differ from the defaults in tRecord, so a field lost on the way would
  // show.
  r.saved = 0xDEADBEEF;
  r.opaque = false;
  return r;
}

// The counterpart of brick(): texts, automatics and annotations stay empty, and the profiles
// differ from the defaults. Its name sorts after "Brick", which keeps a stream of both equal to
// what a save writes.
tRecord glass() {
  tRecord r;
  r.name = "Glass";
  r.vertexProfile = 0x1804;
  r.fragmentProfile = 0x1805;
  r.parameters = {{"Alpha", Util::kValueFloat, 0, {}}};
  r.passes = {{"Transparent", 4, {{0, 0x100}}, {}, {}}};
  return r;
}

// Programs the records take theirs from: a transformed position, a set
// colour, or what a cube map holds in a direction.
const std::string kPrograms = R"(
float4x4 wvp;
float4 tint;
samplerCUBE diffuseenvironmentmap;
float4 vertexMain(float4 position : POSITION) : POSITION { return mul(wvp, position); }
float4 tintFragment() : COLOR { return tint; }
float4 cubeFragment(float3 direction : TEXCOORD0) : COLOR { return texCUBE(diffuseenvironmentmap, direction); }
technique Programs { pass P {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 tintFragment();
} }
technique Cube { pass P {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 cubeFragment();
} }
)";

// The folder is shared by the whole suite, while gtest builds a new fixture object, and with it a
// new renderer and an empty cache, for each test.
class OGLEffectStandard : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("tw_ogl_standard_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // On the search path, files a test puts into the folder can be found by name, as
    // building_dif.dds is below.
    Util::cFileManager::instance()->pathAdd(folder_.c_str());
  }
  static void TearDownTestSuite() {
    // The path is taken off the file manager before the folder is deleted, so that it is not left
    // searching a folder that is gone.
    Util::cFileManager::instance()->pathRemove(folder_.c_str());
    fs::remove_all(folder_);
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a renderer that
  // did not start.
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23)); }

  // Adds to what the cache already holds; only entries whose names come up again are replaced.
  // Tests that restore twice build on this.
  void restore(const std::vector<uint8_t>& bytes) {
    cRefPtr<cTestFileVector> file = new cTestFileVector(bytes);
    std::unique_ptr<Util::cStream> s(Util::cStream::create(Util::cStream::eLoad, file.get()));
    renderer_->effectsRestore(*s);
  }
  std::vector<uint8_t> save() {
    cRefPtr<cTestFileVector> file = new cTestFileVector;
    std::unique_ptr<Util::cStream> s(Util::cStream::create(Util::cStream::eSave, file.get()));
    renderer_->effectsSave(*s);
    s.reset();
    return file->bytes();
  }
  // The key is the record's name. The cast holds only for entries that came from a restore, since
  // the same cache also holds CgFX effects. The pointer is borrowed from the cache, so a test that
  // needs the effect for longer takes a reference.
  cOGLEffectStandard* cached(const std::string& key) {
    const auto& cache = renderer_->effectCache();
    const auto found = cache.find(key);
    return found == cache.end() ? nullptr : static_cast<cOGLEffectStandard*>(found->second.get());
  }

  // An effect of the runtime, made in the renderer's context.
  Platform::cCgEffect* programs() {
    // Program indices follow the techniques in the text: 0 and 1 are the vertex and fragment
    // program of Programs, 2 and 3 those of Cube. A failed compile is reported with its listing
    // and gives null, which callers have to check.
    Platform::cCgEffect* effect = renderer_->cgContext()->effectCreate(kPrograms);
    EXPECT_TRUE(effect) << renderer_->cgContext()->lastListing();
    return effect;
  }

  static inline fs::path folder_;
  // Declared before the renderer, so it is built first and destroyed last and also records what
  // the renderer logs while it starts and shuts down.
  cLogRecorder log_;
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

TEST_F(OGLEffectStandard, SavedEffectsComeBackFieldForField) {
  const std::vector<uint8_t> bytes = streamOf({brick(), glass()});
  restore(bytes);
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
  ASSERT_EQ(renderer_->effectCache().size(), 2u);

  cOGLEffectStandard* effect = cached("Brick");
  ASSERT_TRUE(effect);
  EXPECT_STREQ(effect->name(), "Brick");
  EXPECT_EQ(effect->kindName(), "Standard");
  EXPECT_FALSE(effect->isOpaque());
  EXPECT_EQ(effect->vertexProfile(), 0x1806);
  EXPECT_EQ(effect->fragmentProfile(), 0x1B58);
  ASSERT_EQ(effect->passCount(), 2);
  EXPECT_STREQ(effect->passName(1), "Highlight");
  EXPECT_EQ(effect->passLayer(1), 8u);
  EXPECT_EQ(effect->passStreamCount(0), 2);
  EXPECT_EQ(effect->passStream(0, 1), 0x300);
  EXPECT_EQ(effect->passStreams(0), (std::vector<tStreamBinding>{{0, 0x100}, {8, 0x300}}));
  // A standard effect answers an unknown annotation with an empty string, where a CgFX effect
  // answers with null.
  EXPECT_STREQ(effect->passAnnotation(0, "Layer"), "");
  EXPECT_STREQ(effect->techniqueAnnotation("Anything"), "");

  ASSERT_EQ(effect->parameterCount(), 3);
  // Names are found whatever their case, but annotation keys are not: "UIName" is answered below
  // and "uiname" is not.
  EXPECT_EQ(effect->parameterFind("diffusemap"), 1);
  EXPECT_EQ(effect->parameterFindBySemantic("TINT"), 2);
  EXPECT_EQ(effect->parameterFind("Missing"), -1);
  // A record has no field for semantics; the parameter's name serves as its semantic, which is why
  // the search for "TINT" finds parameter 2.
  EXPECT_STREQ(effect->parameterSemantic(0), "WorldViewProj");
  EXPECT_EQ(effect->parameterType(1), Util::kValueRef);
  EXPECT_STREQ(effect->parameterAnnotation(1, "UIName"), "Diffuse");
  EXPECT_STREQ(effect->parameterAnnotation(1, "uiname"), "");
  EXPECT_EQ(effect->parameterWord(0), 0u);
  EXPECT_EQ(effect->automatics(), (std::vector<std::pair<int32_t, int32_t>>{{13, 0}, {26, 2}, {44, 1}}));
  EXPECT_EQ(cached("Glass")->fragmentProfile(), 0x1805);

  // The texts, pairs, pass parameters and the unread word come back too.
  EXPECT_EQ(hexOf(save()), hexOf(bytes));
}

// The fuzz seeds, written by Python's struct module: the same layout.
TEST_F(OGLEffectStandard, StreamsPythonWritesRestoreAndSaveBackUnchanged) {
  // Both seeds go into one renderer, and a restore keeps entries of other names, so anything the
  // first left in the cache would turn up in the save after the second.
  for (const char* name : {"none.bin", "two.bin"}) {
    SCOPED_TRACE(name);
    std::ifstream in(fs::path(TW_STANDARD_SEEDS) / name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A seed that cannot be opened also reads as empty, and stops the test here.
    ASSERT_FALSE(bytes.empty());
    restore(bytes);
    EXPECT_TRUE(log_.errors().empty()) << log_.text();
    EXPECT_EQ(hexOf(save()), hexOf(bytes));
  }
  ASSERT_TRUE(cached("Brick"));
  EXPECT_EQ(cached("Brick")->passes()[0].pairs, (std::vector<std::pair<int32_t, int32_t>>{{5, 6}}));
  // The seed's Glass is not the one glass() makes, which has a single parameter.
  EXPECT_STREQ(cached("Glass")->parameterName(1), "DiffuseEnvironmentMap");
}

TEST_F(OGLEffectStandard, TheLastRecordOfANameWins) {
  tRecord second = glass();
  // The two records differ in this flag alone, so it tells which of them the cache kept.
  second.opaque = false;
  restore(streamOf({glass(), second}));
  ASSERT_EQ(renderer_->effectCache().size(), 1u);
  EXPECT_FALSE(cached("Glass")->isOpaque());

  // A restore replaces an entry of the same name and keeps the others.
  restore(streamOf({brick()}));
  // Brick is new to the cache and Glass replaces the entry that was not opaque, which makes two
  // entries, with Glass opaque again.
  restore(streamOf({glass()}));
  EXPECT_EQ(renderer_->effectCache().size(), 2u);
  EXPECT_TRUE(cached("Glass")->isOpaque());
}

// Restored effects are what a save writes: held by nothing but the cache,
// they stay when it lets go of what no scene uses.
TEST_F(OGLEffectStandard, RestoredEffectsStayWhenTheUnusedAreLetGoOf) {
  const std::vector<uint8_t> bytes = streamOf({brick(), glass()});
  restore(bytes);
  // The empty list stands for a scene that asks for no effects; a CgFX effect held only by the
  // cache would be dropped by this call.
  renderer_->effectsUnusedRelease({});
  EXPECT_TRUE(cached("Brick") && cached("Glass"));
  EXPECT_EQ(save(), bytes);
}

TEST_F(OGLEffectStandard, GlShowEffectDescribesItByItsName) {
  restore(streamOf({glass()}));
  cRefPtr<Util::cContext> context(
      new Util::cContext(Util::cValueOf<Util::kValueString>::create(std::string("Glass"))));
  // Clearing here leaves only the output of effectShow, so the whole text can be compared.
  log_.clear();
  effectShow(context, nullptr);
  EXPECT_EQ(log_.text(), "GLEffect 'Glass'\n");
}

TEST_F(OGLEffectStandard, DamagedStreamsKeepTheEffectsReadBeforeTheDamage) {
  const std::vector<uint8_t> whole = streamOf({brick(), glass()});
  tRecord huge = glass();
  huge.name = "Huge";
  // One pass more than a list may have. The record stands between two good ones in its stream, and
  // Glass behind it is not restored either, because reading stops at the damage.
  huge.passes.assign(cOGLEffectStandard::kListMax + 1, tPass{"p", 1, {}, {}, {}});
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // In key order, because it is compared with the keys as the cache lists them.
    std::vector<std::string> kept;
  } cases[] = {
      {"empty", {}, {}},
      {"cut in the second record", {whole.begin(), whole.end() - 3}, {"Brick"}},
      {"a pass list over the cap", streamOf({brick(), huge, glass()}), {"Brick"}},
      {"more records than there are", [&] {
         std::vector<uint8_t> b = whole;
         // The low byte of the record count goes from 2 to 3: both records are read whole, then
         // the third meets the end of the stream.
         b[0] = 3;
         return b;
       }(), {"Brick", "Glass"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty cache. Letting go first means the old renderer is gone before the
    // next one is made.
    renderer_ = nullptr;
    renderer_ = new cOGL(kRenderLayerCount, kRenderLayerNames);
    ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23));
    log_.clear();
    restore(c.bytes);
    std::vector<std::string> keys;
    for (const auto& [key, effect] : renderer_->effectCache()) keys.push_back(key);
    EXPECT_EQ(keys, c.kept);
    // One line for each damaged stream, the empty one included; only the start of the line is
    // matched, as what follows depends on the case.
    EXPECT_EQ(log_.count("Effects restore: damaged stream after "), 1) << log_.text();
  }
}

TEST_F(OGLEffectStandard, ANewEffectTakesTheProfilesOfTheExtensions) {
  const std::vector<std::string> extensions =
      extensionNames(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  // Compares whole names. A search in the raw string would take GL_NV_vertex_program2 for
  // GL_NV_vertex_program.
  auto has = [&](const char* name) { return std::find(extensions.begin(), extensions.end(), name) != extensions.end(); };
  ASSERT_TRUE(has("GL_ARB_vertex_program") && has("GL_ARB_fragment_program"));
  // The profile numbers below are expected only for a driver with the ARB program extensions and
  // without the NV ones, so another driver stops the test here.
  ASSERT_FALSE(has("GL_NV_vertex_program") || has("GL_NV_fragment_program"));
  cRefPtr<cOGLEffectStandard> effect(new cOGLEffectStandard(renderer_.get(), ""));
  EXPECT_EQ(effect->vertexProfile(), 0x1806);
  EXPECT_EQ(effect->fragmentProfile(), 0x1B58);
  EXPECT_TRUE(effect->isOpaque());
  EXPECT_STREQ(effect->name(), "");
  EXPECT_STREQ(effect->techniqueAnnotation("x"), "");
}

TEST_F(OGLEffectStandard, ARestoredEffectDrawsNothingAndLogsItsMissingPrograms) {
  restore(streamOf({glass()}));
  cRefPtr<cTarget> target;
  renderer_->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {8, 8}), 0x123);
  ASSERT_TRUE(renderer_->targetBegin(target, 0));
  log_.clear();
  cRefPtr<cEffect> effect(cached("Glass"));
  // The pass count comes back as usual for an effect without programs; what is missing shows only
  // in the log, once the pass has begun.
  ASSERT_EQ(renderer_->renderBegin(effect), 1);
  renderer_->passBegin(0);
  renderer_->passEnd(0);
  renderer_->renderEnd();
  renderer_->targetEnd();
  EXPECT_TRUE(log_.has("CG Error: invalid program handle\n")) << log_.text();
}

// A copy of an effect with programs draws with copies of them: the
// renderer's transform reaches the vertex program, a set colour the
// fragment program, and the fixed state culls counter-clockwise faces.
TEST_F(OGLEffectStandard, ACopyOfAnEffectWithProgramsDraws) {
  Platform::cCgEffect* made = programs();
  ASSERT_TRUE(made);
  tRecord record;
  record.name = "Tinted";
  // The names match the globals in kPrograms, and tint sits at index 1, the index used for its
  // handle and its colour below.
  record.parameters = {{"wvp", Util::kValueMatrix4f, 1, {}}, {"tint", Util::kValueVector4f, 0, {}}};
  record.automatics = {{13, 0}};
  record.passes = {{"FrontToBack", 1, {{0, 0x100}}, {}, {}}};
  restore(streamOf({record}));
  cOGLEffectStandard* original = cached("Tinted");
  ASSERT_TRUE(original);
  // A restore brings no programs, so the original is given those of the runtime effect before it
  // is cloned.
  original->programsSet(made->program(0), made->program(1));

  cRefPtr<cOGLEffect> copy = original->clone();
  ASSERT_TRUE(copy);
  auto* standard = static_cast<cOGLEffectStandard*>(copy.get());
  EXPECT_NE(copy->id(), original->id());
  EXPECT_STREQ(copy->name(), "Tinted");
  ASSERT_TRUE(standard->vertexProgram());
  EXPECT_NE(standard->vertexProgram(), made->program(0));
  EXPECT_NE(standard->fragmentProgram(), made->program(1));
  // Globals are set where the programs read them: on the effect's own.
  EXPECT_EQ(standard->parameters()[1].handle, made->parameterFind("tint"));
  EXPECT_TRUE(standard->environmentTextures().empty());
  // Set on the copy after cloning: green, which the pixels are compared with.
  copy->parameterSet(1, cVector4<float>(0, 1, 0, 1));

  // A clockwise quad over half the target, and the same
  // counter-clockwise over the whole target (culled).
  cRefPtr<cVertexBuffer> vertices;
  renderer_->vertexBufferCreate(vertices, {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 8);
  // The first four corners run clockwise and the last four counter-clockwise, at twice the size.
  const cVector3<float> corners[] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0},
                                     {-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
  EXPECT_EQ(vertices->fill(Renderer::kVertexPosition, corners, 0, -1, 0, 8), 1);
  cRefPtr<cIndexBuffer> indices;
  renderer_->indexBufferCreate(indices, 0, 12, false);
  // Two triangles for each quad: vertices 0 to 3 make the clockwise one, 4 to 7 the other.
  const uint16_t quads[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  EXPECT_TRUE(indices->fill(quads, 0, -1, 0));
  const tDrawRange range{Renderer::kPrimitiveTriangles, 0, 12, 0, 7};

  cRefPtr<cTarget> target;
  renderer_->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {16, 16}), 0x123);
  ASSERT_TRUE(renderer_->targetBegin(target, 0));
  // Half size, moved a quarter right and up (the engine's translation is
  // its last row).
  cMatrix4<float> world;
  // An edge at -1 lands at -0.5 + 0.25 = -0.25 and one at 1 lands at 0.75. On 16 pixels that is
  // (0.75 / 2) * 16 = 6 and (1.75 / 2) * 16 = 14, so the last pixel covered is 13.
  world.m[0] = world.m[5] = 0.5f;
  world.m[12] = world.m[13] = 0.25f;
  renderer_->worldSet(world, 0);
  log_.clear();
  EXPECT_TRUE(renderer_->renderAll(cRefPtr<cEffect>(copy.get()), vertices, indices, &range, 1, 1));
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
  uint8_t pixels[16 * 16 * 4];
  // Read while the target is still begun, since glReadPixels takes from the framebuffer that is
  // current. Rows come bottom first, so y counts upwards in the checks.
  glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  renderer_->targetEnd();
  auto rgb = [&](int x, int y) {
    const uint8_t* p = &pixels[(y * 16 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // The quad covers pixels 6 to 13 each way.
  const std::vector<int> green{0, 255, 0}, black{0, 0, 0};
  EXPECT_EQ(rgb(6, 6), green);
  EXPECT_EQ(rgb(13, 13), green);
  // This pixel and (8, 14) lie just outside the small quad but under the large one, which spans
  // -0.75 to 1.25 after the transform. They are black only because that one was culled.
  EXPECT_EQ(rgb(5, 8), black);
  EXPECT_EQ(rgb(8, 14), black);
  EXPECT_EQ(rgb(1, 1), black);

  renderer_->cgContext()->effectDestroy(made);
}

TEST_F(OGLEffectStandard, AnEnvironmentParameterOfACopyGetsItsCubeMapClamped) {
  // The cube map fixture is copied under the name that the diffuse environment parameter looks
  // for.
  fs::copy_file(fs::path(TW_DDS_FIXTURES) / "py_cube.dds", folder_ / "building_dif.dds",
                fs::copy_options::overwrite_existing);
  Platform::cCgEffect* made = programs();
  ASSERT_TRUE(made);
  tRecord record;
  record.name = "Chrome";
  // No building_env.dds: the specular map is skipped without a word.
  record.parameters = {{"SpecularEnvironmentMap", Util::kValueRef, 0, {}},
                       {"diffuseenvironmentmap", Util::kValueRef, 0, {}}};
  restore(streamOf({record}));
  cOGLEffectStandard* original = cached("Chrome");
  ASSERT_TRUE(original);
  // A restore sets up no environment map.
  EXPECT_TRUE(original->environmentTextures().empty());
  // The pair from the Cube technique, whose fragment program samples diffuseenvironmentmap.
  original->programsSet(made->program(2), made->program(3));

  log_.clear();
  cRefPtr<cOGLEffect> copy = original->clone();
  ASSERT_TRUE(copy);
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
  auto* standard = static_cast<cOGLEffectStandard*>(copy.get());
  // Only maps that were found are listed, so the diffuse map is entry 0 here although its
  // parameter has index 1.
  ASSERT_EQ(standard->environmentTextures().size(), 1u);
  const cOGLTextureBuffer* texture = renderer_->textureOwn(standard->environmentTextures()[0].get());
  ASSERT_TRUE(texture);
  Platform::cCgParameter* sampler = standard->parameters()[1].handle;
  ASSERT_TRUE(sampler);
  // The sampler of the runtime effect has to name the very GL texture the renderer loaded, or a
  // draw would sample something else.
  EXPECT_EQ(renderer_->cgContext()->gl().texture(sampler), texture->texture());

  glBindTexture(GL_TEXTURE_CUBE_MAP, texture->texture());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    // Zero is not the expected mode, so a query that writes nothing fails the check.
    GLint mode = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, wrap, &mode);
    EXPECT_EQ(mode, GL_CLAMP_TO_EDGE) << std::hex << wrap;
  }
  // The copy's handles are the runtime effect's own parameters, so the copy is released before
  // that effect is destroyed.
  copy = nullptr;
  renderer_->cgContext()->effectDestroy(made);
  // The folder outlives this test, and later tests of the suite should not find the map there.
  fs::remove(folder_ / "building_dif.dds");
}

}  // namespace
}  // namespace Tarnwick::Test
