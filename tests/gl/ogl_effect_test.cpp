// Effect requests and the CgFX effects they build, on Mesa (EGL
// surfaceless): the cache and its keys, effect files read through the file
// manager, ids, the technique chosen, the pass and parameter records read
// from annotations and programs, effect textures made by ImageMagick and
// sampled by a draw, and the generated wire-colour effect with the support
// header and footer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "platform/gl/gl_entry_points.h"
#include "platform/system/process.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/image/image_memory.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {
void PrintTo(const tStreamBinding& b, std::ostream* out) {
  *out << "{" << b.attribute << ", 0x" << std::hex << b.component << std::dec << "}";
}
}  // namespace Tarnwick::Renderer_OpenGL

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using tStreams = std::vector<tStreamBinding>;

// Programs the fixture effects share: the vertex program passes position
// and texture coordinate through, the fragment programs write a constant,
// the coordinate, or what a sampler holds there.
const std::string kPrograms = R"(
struct tVertex { float4 position : POSITION; float2 texture0 : TEXCOORD0; };
struct tFragment { float4 position : POSITION; float2 texture0 : TEXCOORD0; };
tFragment vertexMain(tVertex input) {
  tFragment output;
  output.position = input.position;
  output.texture0 = input.texture0;
  return output;
}
float4 flatFragment() : COLOR { return float4(1, 1, 1, 1); }
)";

// A technique with one pass running those programs.
std::string technique(const std::string& name, const std::string& annotations = "",
                      const std::string& fragmentProfile = "arbfp1") {
  return "technique " + name + " " + annotations + " {\n  pass FrontToBack {\n" +
         "    VertexProgram = compile arbvp1 vertexMain();\n    FragmentProgram = compile " + fragmentProfile +
         " flatFragment();\n  }\n}\n";
}

std::string generated(const std::string& body) { return "//CGFX\n" + kPrograms + body; }

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void fileWrite(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class OGLEffect : public testing::Test {
 protected:
  // Effect files live in a folder of their own, searched by the file
  // manager; its parent stays outside the search paths.
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("tw_ogl_effect_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "effects");
    Util::cFileManager::instance()->pathAdd((root_ / "effects").c_str());
  }
  static void TearDownTestSuite() {
    Util::cFileManager::instance()->pathRemove((root_ / "effects").c_str());
    fs::remove_all(root_);
  }

  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23)); }

  static void effectFile(const std::string& name, const std::string& text) {
    fileWrite(root_ / "effects" / name, text);
  }

  cRefPtr<cEffect> request(const std::string& nameOrText, const std::vector<std::string>& defines = {}) {
    cRefPtr<cEffect> effect;
    renderer_->effect(effect, nameOrText, defines);
    return effect;
  }
  static cOGLEffectCgFX* cgfx(const cRefPtr<cEffect>& effect) { return static_cast<cOGLEffectCgFX*>(effect.get()); }
  std::vector<std::string> keys() const {
    std::vector<std::string> all;
    for (const auto& [key, effect] : renderer_->effectCache()) all.push_back(key);
    return all;
  }

  static inline fs::path root_;
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

// ---------------------------------------------------------------- cache

TEST_F(OGLEffect, RequestsShareOneEffectPerKey) {
  effectFile("Grid.fx", kPrograms + "#ifdef OPAQUE\n" + technique("Solid", "< bool Opaque = true; >") + "#else\n" +
                            technique("Clear", "< bool Opaque = false; >") + "#endif\n");
  effectFile("Standard.fx", kPrograms + technique("Standard"));

  cRefPtr<cEffect> grid = request("Grid");
  ASSERT_TRUE(grid);
  EXPECT_STREQ(grid->name(), "Grid");
  EXPECT_FALSE(grid->isOpaque());
  EXPECT_EQ(request("Grid"), grid);
  cRefPtr<cEffect> opaque = request("Grid", {"OPAQUE"});
  ASSERT_TRUE(opaque);
  EXPECT_NE(opaque, grid);
  EXPECT_TRUE(opaque->isOpaque());  // the define reached the text
  EXPECT_EQ(request("Grid", {"OPAQUE"}), opaque);

  cRefPtr<cEffect> standard = request("VEXA_StandardSpec");
  ASSERT_TRUE(standard);
  EXPECT_STREQ(standard->name(), "Standard");
  EXPECT_EQ(request("Standard"), standard);
  EXPECT_NE(request("Standard", {"OPAQUE"}), standard);

  // Generated text is its own key; defines beside it change nothing (they
  // would reach the #error).
  const std::string text = generated("#ifdef EXTRA\n#error defines reached generated text\n#endif\n" +
                                     technique("Generated"));
  cRefPtr<cEffect> made = request(text);
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->name(), "cgfx");
  EXPECT_EQ(request(text, {"EXTRA"}), made);
  std::string other = text;
  other.back() = ' ';
  cRefPtr<cEffect> second = request(other);
  ASSERT_TRUE(second);
  EXPECT_NE(second, made);

  // Ordered byte by byte: '\n' before ' ', '/' before capitals.
  EXPECT_EQ(keys(), (std::vector<std::string>{text, other, "Grid", "Grid:OPAQUE", "Standard", "Standard:OPAQUE"}));
  // The cache holds one reference of its own on each.
  EXPECT_EQ(grid->count(), 2);
}

TEST_F(OGLEffect, FailedRequestsAreNotCached) {
  cLogRecorder log;
  // Lower case is no generated text: the text is taken for a name, and an
  // absolute one is refused.
  const std::string lower = "//cgfx\n" + kPrograms + technique("Lower");
  EXPECT_FALSE(request(lower));
  EXPECT_TRUE(request("//CGFX\n" + kPrograms + technique("Lower")));

  EXPECT_FALSE(request("Late"));
  effectFile("Late.fx", kPrograms + technique("Late"));
  cRefPtr<cEffect> late = request("Late");  // read again, found now
  ASSERT_TRUE(late);

  effectFile("Broken.fx", kPrograms + "technique Broken { pass P { VertexProgram = compile arbvp1 nowhere(); } }\n");
  EXPECT_FALSE(request("Broken"));
  effectFile("Broken.fx", kPrograms + technique("Mended"));
  EXPECT_TRUE(request("Broken"));

  EXPECT_EQ(keys().size(), 3u);
  // A missing file and a failed compile are not logged; a refused name is.
  EXPECT_EQ(log.errors().size(), 1u) << log.text();
  EXPECT_EQ(log.count("Effect '//cgfx"), 1);
}

TEST_F(OGLEffect, NamesOutsideTheSearchPathsAreRefused) {
  fileWrite(root_ / "Outside.fx", kPrograms + technique("Outside"));
  fs::create_directories(root_ / "effects" / "inner");
  effectFile("inner/Inside.fx", kPrograms + technique("Inside"));
  cLogRecorder log;
  const std::string names[] = {"../Outside", (root_ / "Outside").string(), "inner/../../Outside",
                               "inner\\..\\..\\Outside", "C:Outside", ""};
  for (const std::string& name : names) {
    EXPECT_FALSE(request(name)) << name;
  }
  EXPECT_EQ(log.count("Effect '"), 6) << log.text();
  EXPECT_TRUE(request("inner/Inside"));
  EXPECT_TRUE(keys() == std::vector<std::string>{"inner/Inside"});
}

TEST_F(OGLEffect, IdsAreReusedOldestFirst) {
  const std::string text = generated(technique("Ids"));
  auto make = [&] { return effectCompile(renderer_.get(), text, "ids", {}); };
  // Ids released by earlier effects of this process go first.
  std::vector<cRefPtr<cEffect>> earlier;
  while (Util::cInstanceId<cOGLEffect>::peek() != renderer_->effectIdCount()) earlier.push_back(make());

  std::vector<cRefPtr<cEffect>> three = {make(), make(), make()};
  const int count = renderer_->effectIdCount();
  EXPECT_EQ(three[2]->id(), count - 1);
  const int first = three[0]->id();
  three[0] = nullptr;
  EXPECT_EQ(renderer_->activeEffects().size(), earlier.size() + 2);
  cRefPtr<cEffect> next = make();
  EXPECT_EQ(next->id(), first);
  EXPECT_EQ(renderer_->effectIdCount(), count);
  EXPECT_EQ(renderer_->activeEffects().back(), static_cast<cOGLResource*>(cgfx(next)));
}

TEST_F(OGLEffect, SavingWithOnlyCgFXEffectsWritesACountOfZero) {
  ASSERT_TRUE(request(generated(technique("Saved"))));
  cRefPtr<cTestFileVector> file = new cTestFileVector;
  std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eSave, file.get()));
  renderer_->effectsSave(*stream);
  stream.reset();
  EXPECT_EQ(hexOf(file->bytes()), "00000000");
}

// What a scene no longer uses goes; what a material still holds, whatever
// its key, stays the one effect of its request.
TEST_F(OGLEffect, LettingGoOfTheUnusedKeepsOnlyWhatIsHeldElsewhere) {
  effectFile("Grid.fx", kPrograms + technique("Flat"));
  cRefPtr<cEffect> held = request("Grid");
  const std::string text = generated(technique("Generated"));
  cRefPtr<cEffect> heldText = request(text);
  ASSERT_TRUE(held && heldText);
  ASSERT_TRUE(request("Grid", {"OPAQUE"}));
  ASSERT_TRUE(request(generated(technique("Other"))));
  ASSERT_EQ(keys().size(), 4u);
  ASSERT_EQ(renderer_->activeEffects().size(), 4u);

  renderer_->effectsUnusedRelease({});
  EXPECT_EQ(keys(), (std::vector<std::string>{text, "Grid"}));
  EXPECT_EQ(renderer_->activeEffects().size(), 2u) << "the effects let go of are gone";
  EXPECT_EQ(request("Grid"), held);
  EXPECT_EQ(request(text), heldText);
  EXPECT_EQ(held->count(), 2);

  // Asked for again, a request that was let go of compiles anew.
  cRefPtr<cEffect> again = request("Grid", {"OPAQUE"});
  ASSERT_TRUE(again);
  EXPECT_EQ(renderer_->activeEffects().size(), 3u);
  EXPECT_EQ(again->passCount(), 1);
}

// What the scene taken asks for stays compiled while nothing holds it,
// until the next scene taken does not ask for it.
TEST_F(OGLEffect, LettingGoOfTheUnusedKeepsWhatTheSceneTakenAsksFor) {
  effectFile("Grid.fx", kPrograms + technique("Flat"));
  const std::string text = generated(technique("Generated"));
  ASSERT_TRUE(request("Grid") && request("Grid", {"OPAQUE"}) && request(text));

  // Generated text is its own key, whatever defines come with it.
  renderer_->effectsUnusedRelease({{"Grid", {"OPAQUE"}}, {text, {"IGNORED"}}, {"Missing", {}}});
  EXPECT_EQ(keys(), (std::vector<std::string>{text, "Grid:OPAQUE"}));
  renderer_->effectsUnusedRelease({{"Grid", {"OPAQUE"}}});
  EXPECT_EQ(keys(), std::vector<std::string>{"Grid:OPAQUE"});
  renderer_->effectsUnusedRelease({});
  EXPECT_TRUE(keys().empty());
}

// What a scene pays for its effects, as the engine does it: each charge
// taken in a ledger of the test's own up to a limit, and given back when
// the effect that holds it goes.
struct tTestLedger {
  uint64_t limit = UINT64_MAX;
  uint64_t held = 0;
  int charges = 0;
  struct cHeld : Util::cRefCount {
    cHeld(tTestLedger* ledger, uint64_t bytes) : ledger(ledger), bytes(bytes) {}
    ~cHeld() override { ledger->held -= bytes; }
    tTestLedger* ledger;
    uint64_t bytes;
  };
  Renderer::tEffectPayment payment() {
    Renderer::tEffectPayment made;
    made.charge = [this](uint64_t bytes) -> cRefPtr<Util::cRefCount> {
      if (held + bytes > limit) return nullptr;
      held += bytes;
      ++charges;
      return cRefPtr<Util::cRefCount>(new cHeld(this, bytes));
    };
    return made;
  }
};

class OGLEffectScene : public OGLEffect {
 protected:
  void SetUp() override {
    OGLEffect::SetUp();
    effectFile("Grid.fx", kPrograms + technique("Flat"));
    effectFile("Standard.fx", kPrograms + technique("Standard"));
    renderer_->targetCreateOffscreen(target_, Base::cBounds2<int>({0, 0}, {4, 4}), 0);
    ASSERT_TRUE(target_);
  }
  // A request of the scene's: charged in `ledger_`; `refused` tells
  // whether it was.
  cRefPtr<cEffect> scene(const std::string& nameOrText, const std::vector<std::string>& defines = {},
                         bool* refused = nullptr) {
    Renderer::tEffectPayment payment = ledger_.payment();
    cRefPtr<cEffect> effect;
    renderer_->effect(effect, nameOrText, defines, &payment);
    if (refused) *refused = payment.refused;
    return effect;
  }
  // Frames go by: the cache's sense of time is the targets begun.
  void frames(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      ASSERT_TRUE(renderer_->targetBegin(target_, 0));
      renderer_->targetEnd();
    }
  }
  tTestLedger ledger_;
  cRefPtr<cTarget> target_;
};

// Past the bound on a scene's effects, what it asks for draws with
// "Standard", the request says it was refused, and the log says so at the
// first refusal and then at each power of two; the viewer's own requests
// are never refused and count for nothing. What nothing holds makes room
// once it has not been handed out for a while, and a scene taken starts
// the count of refusals again.
TEST_F(OGLEffectScene, PastTheBoundARequestDrawsWithStandardAndTheLogSaysSo) {
  renderer_->effectsMaxSet(2);
  cRefPtr<cEffect> a = scene("Grid", {"A"}), b = scene("Grid", {"B"});
  ASSERT_TRUE(a && b);
  EXPECT_STREQ(a->name(), "Grid");
  EXPECT_EQ(ledger_.charges, 2);

  cLogRecorder log;
  std::vector<cRefPtr<cEffect>> refused;
  for (const char* define : {"C", "D", "E"}) {
    bool wasRefused = false;
    refused.push_back(scene("Grid", {define}, &wasRefused));
    EXPECT_TRUE(wasRefused) << define;
  }
  refused.push_back(scene(generated(technique("Generated"))));
  cRefPtr<cEffect> own = request("Grid", {"Own"}), standard = request("Standard");
  ASSERT_TRUE(standard && own);
  EXPECT_NE(own, standard) << "the viewer's own are never refused";
  for (const cRefPtr<cEffect>& effect : refused) EXPECT_EQ(effect, standard);
  EXPECT_EQ(keys(), (std::vector<std::string>{"Grid:A", "Grid:B", "Grid:Own", "Standard"}));
  EXPECT_EQ(renderer_->effectsOfScene(), 2u);
  EXPECT_EQ(ledger_.charges, 2);
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{
                "Effect 'Grid:C' not compiled: the scene has 2 effects compiled, the most it may have; its material "
                "draws with Standard (1 effects refused since the scene was taken)\n",
                "Effect 'Grid:D' not compiled: the scene has 2 effects compiled, the most it may have; its material "
                "draws with Standard (2 effects refused since the scene was taken)\n",
                "Effect 'generated' not compiled: the scene has 2 effects compiled, the most it may have; its "
                "material draws with Standard (4 effects refused since the scene was taken)\n"}));

  // Let go of, "Grid:A" stays while it may be asked for again (a fog
  // turned on and off), then makes room; its charge goes with it.
  a = nullptr;
  refused.clear();
  bool wasRefused = false;
  EXPECT_EQ(scene("Grid", {"F"}, &wasRefused), standard);
  EXPECT_TRUE(wasRefused);
  frames(cOGL::kEffectsIdleFrames);
  const uint64_t heldBefore = ledger_.held;
  EXPECT_EQ(scene("Grid", {"F"}, &wasRefused)->name(), std::string("Grid"));
  EXPECT_FALSE(wasRefused);
  EXPECT_EQ(keys(), (std::vector<std::string>{"Grid:B", "Grid:F", "Grid:Own", "Standard"}));
  EXPECT_EQ(ledger_.held, heldBefore) << "one charge given back, one taken";

  log.clear();
  renderer_->effectsUnusedRelease({{"Grid", {"B"}}, {"Grid", {"F"}}});
  EXPECT_EQ(scene("Grid", {"G"}), request("Standard"));
  EXPECT_EQ(log.count("Effect 'Grid:G' not compiled"), 1);
  EXPECT_NE(log.text().find("(1 effects refused"), std::string::npos) << log.text();
}

// Each effect compiled for a scene is charged what the renderer measured
// its first compiles to take; past what the scene may still hold, the
// request is refused with a line, and the charge goes when the effect does.
TEST_F(OGLEffectScene, EffectsAreChargedWhatTheDriverTakesAndRefusedPastWhatTheSceneMayHold) {
  EXPECT_EQ(renderer_->effectCost(), cOGL::kEffectCostDefault) << "nothing measured yet";
  const Platform::tMemoryInUse before = Platform::memoryInUse();
  std::vector<cRefPtr<cEffect>> first;
  for (unsigned i = 0; i < cOGL::kEffectCostSamples; ++i)
    first.push_back(scene(generated(technique("First" + std::to_string(i)))));
  const Platform::tMemoryInUse after = Platform::memoryInUse();
  const uint64_t cost = renderer_->effectCost();
  std::printf("effect cost %llu bytes; seen around the compiles: address space %lld, resident %lld bytes each\n",
              (unsigned long long)cost, (long long)(after.addressSpace - before.addressSpace) / cOGL::kEffectCostSamples,
              (long long)(after.resident - before.resident) / cOGL::kEffectCostSamples);
  EXPECT_GE(cost, cOGL::kEffectCostLeast);
  EXPECT_LE(cost, cOGL::kEffectCostMost);
  EXPECT_EQ(ledger_.held, cOGL::kEffectCostDefault * cOGL::kEffectCostSamples) << "charged before measured";

  ledger_.limit = ledger_.held + cost + cost / 2;
  cLogRecorder log;
  bool wasRefused = true;
  cRefPtr<cEffect> fits = scene(generated(technique("Fits")), {}, &wasRefused);
  EXPECT_FALSE(wasRefused);
  EXPECT_EQ(scene(generated(technique("Passes")), {}, &wasRefused), request("Standard"));
  EXPECT_TRUE(wasRefused);
  EXPECT_EQ(log.count("Effect 'generated' not compiled: its " + std::to_string(cost) +
                      " bytes pass what the scene may still hold"),
            1)
      << log.text();
  EXPECT_TRUE(request(generated(technique("Own")))) << "the viewer's own are not charged";

  // What nothing holds goes once idle, and its charge with it.
  first.clear();
  frames(cOGL::kEffectsIdleFrames);
  EXPECT_NE(scene(generated(technique("Passes")), {}, &wasRefused), request("Standard"));
  EXPECT_FALSE(wasRefused);
  EXPECT_EQ(ledger_.held, 2 * cost);
}

// ----------------------------------------------------------- techniques

TEST_F(OGLEffect, TheFirstTechniqueThatRunsIsChosen) {
  const struct {
    const char* what;
    std::string techniques;
    const char* chosen;  // null: no effect
    const char* logged;
  } cases[] = {
      {"ignored first", technique("First", "< bool Ignore = true; >") + technique("Second"), "Second", ""},
      {"ignore false", technique("First", "< bool Ignore = false; >") + technique("Second"), "First", ""},
      {"ignore malformed", technique("First", "< int Ignore = 1; >") + technique("Second"), "First",
       "Expecting 'bool' for annotation Ignore\n"},
      {"ignore of two bools", technique("First", "< bool2 Ignore = {true, true}; >"), "First",
       "Expecting 'bool' for annotation Ignore\n"},
      {"fp30 only, then arbfp1", technique("Nvidia", "", "fp30") + technique("Arb"), "Arb", ""},
      {"nothing runs", technique("Nvidia", "", "fp30"), nullptr, ""},
      {"all ignored", technique("First", "< bool Ignore = true; >"), nullptr, ""},
      {"no technique", "", nullptr, ""},
      {"does not compile", "technique Broken { pass P { VertexProgram = compile arbvp1 nowhere(); } }", nullptr, ""},
  };
  for (const auto& c : cases) {
    cLogRecorder log;
    cRefPtr<cEffect> effect = request(generated(c.techniques));
    EXPECT_EQ(bool(effect), c.chosen != nullptr) << c.what;
    if (effect && c.chosen) {
      EXPECT_EQ(cgfx(effect)->technique()->name(), c.chosen) << c.what;
    }
    EXPECT_EQ(log.text(), c.logged) << c.what;
  }
  // Effects that were not built leave nothing behind in the effect context.
  EXPECT_EQ(renderer_->cgContext()->effectCount(), 5);
}

TEST_F(OGLEffect, OpaqueComesFromTheTechnique) {
  const struct {
    const char* annotation;
    bool opaque, logged;
  } cases[] = {{"", true, false},
               {"< bool Opaque = false; >", false, false},
               {"< bool Opaque = true; >", true, false},
               {"< int Opaque = 0; >", true, true}};
  for (const auto& c : cases) {
    cLogRecorder log;
    cRefPtr<cEffect> effect = request(generated(technique("T", c.annotation)));
    ASSERT_TRUE(effect) << c.annotation;
    EXPECT_EQ(effect->isOpaque(), c.opaque) << c.annotation;
    EXPECT_EQ(log.text(), c.logged ? "Expecting 'bool' for annotation Opaque\n" : "") << c.annotation;
  }
}

// --------------------------------------------------------------- passes

const std::string kPasses = R"(//CGFX
float4x4 World : World;
float4x4 WorldViewProjection : WorldViewProjection;
float4 tint : Tint < string UIName = "Tint colour"; float UIMin = 0; >;
float4 folded < bool Literal = true; > = {1, 0, 0, 1};
float4 odd < int Literal = 1; > = {0, 1, 0, 1};
sampler2D detail;
float4 vertexMain(float4 position : POSITION, float3 normal : NORMAL) : POSITION {
  return mul(position, WorldViewProjection) + float4(normal, 0);
}
float4 tintFragment() : COLOR { return tint + folded + odd; }
float4 detailFragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(detail, uv); }
technique Main < string Description = "passes"; int Count = 2; > {
  pass Skipped < bool Ignore = true; > { FragmentProgram = compile arbfp1 tintFragment(); }
  pass HighlightGlow < string Parameters = "World, , Unknown"; > {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 tintFragment();
  }
  pass Main < string Texture1 = "detail"; string Note = "main"; int Number = 3; > {
    FragmentProgram = compile arbfp1 detailFragment();
  }
  pass FrontToBack_0 < int Layer = 3; > {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 tintFragment();
  }
  pass Other < string Layer = "depthonlydefaultish"; > {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 tintFragment();
  }
}
)";

TEST_F(OGLEffect, PassesAndParametersFromAnnotationsAndPrograms) {
  cLogRecorder log;
  cRefPtr<cEffect> effect = request(kPasses);
  ASSERT_TRUE(effect);
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"Expecting 'bool' for annotation Literal\n",
                                                    "Pass 1 has no \"Streams\" annotation\n",
                                                    "Expecting 'string' for annotation Layer\n"}));

  // The ignored pass takes no index.
  ASSERT_EQ(effect->passCount(), 4);
  const std::pair<const char*, unsigned> passes[] = {{"HighlightGlow", 1u << Renderer::kLayerHighlight},
                                                     {"Main", 0u},
                                                     {"FrontToBack_0", 1u << Renderer::kLayerFrontToBack},
                                                     {"Other", 1u << Renderer::kLayerDepthOnlyDefault}};
  for (int p = 0; p < 4; ++p) {
    EXPECT_STREQ(effect->passName(p), passes[p].first);
    EXPECT_EQ(effect->passLayer(p), passes[p].second) << passes[p].first;
  }

  // World by the pass's list (the empty and unknown names skipped), then
  // the vertex program's, then the fragment program's; Literal = true
  // folded away, a malformed Literal kept.
  std::vector<std::string> names;
  for (int i = 0; i < effect->parameterCount(); ++i) names.push_back(effect->parameterName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"World", "WorldViewProjection", "tint", "odd", "detail"}));
  const struct {
    const char* name;
    int type, code;
    unsigned passMask;
  } records[] = {
      {"World", Util::kValueMatrix4f, kAutomaticWorld, 0},
      {"WorldViewProjection", Util::kValueMatrix4f, kAutomaticWorldViewProjection, 0},
      {"tint", Util::kValueVector4f, kAutomaticNone, 0b1101},
      {"odd", Util::kValueVector4f, kAutomaticNone, 0b1101},
      {"detail", Util::kValueRef, kAutomaticTexture, 0b0010},
  };
  const cOGLEffectCgFX* own = cgfx(effect);
  for (const auto& r : records) {
    const int i = effect->parameterFind(r.name);
    ASSERT_GE(i, 0) << r.name;
    EXPECT_EQ(effect->parameterType(i), r.type) << r.name;
    EXPECT_EQ(own->parameters()[size_t(i)].code, r.code) << r.name;
    EXPECT_EQ(effect->parameterWord(i), r.passMask) << r.name;
  }
  EXPECT_EQ(own->passes()[0].parameters, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(own->passes()[1].parameters, std::vector<int>{4});
  EXPECT_EQ(own->passes()[1].units, std::vector<int>{GL_TEXTURE1});
  EXPECT_EQ(own->parameters()[4].target, GL_TEXTURE_2D);

  const tStreams programStreams = {{0, 0x100}, {2, 0x400}};
  const tStreams defaults = {{0, 0x100}, {3, 0x200}, {2, 0x400}, {8, 0x300}, {9, 0x600}, {10, 0x500}};
  EXPECT_EQ(own->passes()[0].streams, programStreams);
  EXPECT_EQ(own->passes()[1].streams, defaults);
  EXPECT_EQ(effect->passStreamCount(1), 6);
  EXPECT_EQ(effect->passStream(1, 5), 0x500);

  // Lookups ignore case; annotations answer only as strings.
  EXPECT_EQ(effect->parameterFind("world"), 0);
  EXPECT_EQ(effect->parameterFindBySemantic("TINT"), 2);
  EXPECT_EQ(effect->parameterFind("folded"), -1);
  EXPECT_EQ(effect->parameterFind("Unknown"), -1);
  EXPECT_STREQ(effect->parameterSemantic(0), "World");
  EXPECT_STREQ(effect->parameterSemantic(4), "");
  EXPECT_STREQ(effect->techniqueAnnotation("Description"), "passes");
  EXPECT_EQ(effect->techniqueAnnotation("Count"), nullptr);
  EXPECT_EQ(effect->techniqueAnnotation("description"), nullptr);
  EXPECT_STREQ(effect->passAnnotation(1, "Note"), "main");
  EXPECT_EQ(effect->passAnnotation(1, "Number"), nullptr);
  EXPECT_STREQ(effect->parameterAnnotation(2, "UIName"), "Tint colour");
  EXPECT_EQ(effect->parameterAnnotation(2, "UIMin"), nullptr);
  EXPECT_EQ(effect->parameterAnnotation(2, "Missing"), nullptr);

  auto* gl = static_cast<cOGLEffect*>(effect.get());
  EXPECT_EQ(gl->kindName(), "CgFX");
  EXPECT_FALSE(gl->clone());
  EXPECT_FALSE(gl->isPersistent());
  EXPECT_EQ(gl->renderBegin(), 4);
}

TEST_F(OGLEffect, IndicesOutOfRangeAnswerNothing) {
  cRefPtr<cEffect> effect = request(kPasses);
  ASSERT_TRUE(effect);
  auto* gl = static_cast<cOGLEffect*>(effect.get());
  // Four passes, five parameters.
  for (const int bad : {-1, 4, 5, 1 << 30}) {
    EXPECT_EQ(effect->passName(bad), nullptr) << bad;
    EXPECT_EQ(effect->passAnnotation(bad, "Note"), nullptr) << bad;
    EXPECT_EQ(effect->passLayer(bad), 0u) << bad;
    EXPECT_EQ(effect->passStreamCount(bad), 0) << bad;
    EXPECT_EQ(effect->passStream(bad, 0), 0) << bad;
    EXPECT_EQ(effect->passStream(0, bad), 0) << bad;
    EXPECT_TRUE(gl->passStreams(bad).empty()) << bad;
    gl->passStateSet(bad);
    gl->passParametersApply(bad);
    gl->passTexturesUnbind(bad);
    gl->passStateReset(bad);
    if (bad == 4) continue;
    EXPECT_EQ(effect->parameterName(bad), nullptr) << bad;
    EXPECT_EQ(effect->parameterType(bad), 0) << bad;
    EXPECT_EQ(effect->parameterSemantic(bad), nullptr) << bad;
    EXPECT_EQ(effect->parameterAnnotation(bad, "UIName"), nullptr) << bad;
    EXPECT_EQ(effect->parameterWord(bad), 0u) << bad;
    effect->parameterSet(bad, cRefPtr<cTextureBuffer>());
  }
  EXPECT_EQ(effect->parameterFind(nullptr), -1);
  EXPECT_EQ(effect->techniqueAnnotation(nullptr), nullptr);
}

TEST_F(OGLEffect, DescribeListsEveryPassOfTheTechnique) {
  cRefPtr<cEffect> effect = request(kPasses);
  ASSERT_TRUE(effect);
  cLogRecorder log;
  static_cast<cOGLEffect*>(effect.get())->describe();
  // Each pass line is followed by the pass's dump.
  std::string heads;
  for (const std::string& line : log.lines())
    if (line.rfind("cOGLEffectCgFX", 0) == 0 || line.rfind("Pass ", 0) == 0) heads += line;
  EXPECT_EQ(heads,
            "cOGLEffectCgFX 'cgfx': Technique Main, Passes:4\n"
            "Pass 0: Skipped\nPass 1: HighlightGlow\nPass 2: Main\nPass 3: FrontToBack_0\nPass 4: Other\n");
}

// ------------------------------------------------------------- textures

TEST_F(OGLEffect, SamplersTakeTheirTargetsAndFileTextures) {
  // Left half red, right half blue, as ImageMagick writes it.
  const fs::path picture = root_ / "effects" / "halves.dds";
  const std::string command = "convert -size 2x1 xc:red xc:blue +append -scale '4x4!' -define dds:compression=none "
                              "-define dds:mipmaps=0 " + picture.string();
  ASSERT_EQ(shellRun(command), 0) << command;

  const std::string text = "//CGFX\n" + kPrograms + R"(
sampler1D line;
sampler3D volume;
samplerRECT rectangle;
samplerCUBE cube < string File = "absent_map"; >;
texture plain;
sampler2D picture < string File = "halves"; > = sampler_state {
  MinFilter = Nearest;
  MagFilter = Nearest;
  WrapS = ClampToEdge;
};
sampler2D unnamed < int File = 2; >;
float4 pictureFragment(tFragment input) : COLOR { return tex2D(picture, input.texture0); }
technique Textured {
  pass FrontToBack < string Parameters = "line, volume, rectangle, cube, plain, unnamed";
                     string Texture1 = "picture"; > {
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 pictureFragment();
  }
}
)";
  cLogRecorder log;
  cRefPtr<cEffect> effect = request(text);
  ASSERT_TRUE(effect);
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"Effect texture 'absent_map' not found\n",
                                                    "Expecting 'string' for annotation File\n"}));
  const std::pair<const char*, int> targets[] = {
      {"line", GL_TEXTURE_1D},   {"volume", GL_TEXTURE_3D}, {"rectangle", GL_TEXTURE_RECTANGLE_ARB},
      {"cube", GL_TEXTURE_CUBE_MAP}, {"plain", 0},          {"picture", GL_TEXTURE_2D},
      {"unnamed", GL_TEXTURE_2D},
  };
  const cOGLEffectCgFX* own = cgfx(effect);
  for (const auto& [name, target] : targets) {
    const int i = effect->parameterFind(name);
    ASSERT_GE(i, 0) << name;
    const tEffectParameter& record = own->parameters()[size_t(i)];
    EXPECT_EQ(record.code, kAutomaticTexture) << name;
    EXPECT_EQ(record.target, target) << name;
    EXPECT_EQ(record.texture != 0, std::string(name) == "picture") << name;
  }
  ASSERT_EQ(renderer_->textureBuffers().size(), 1u);  // kept by the effect

  // The sampler state was applied to the loaded texture.
  const GLuint texture = own->parameters()[size_t(effect->parameterFind("picture"))].texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint filter = 0, wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(filter, GL_NEAREST);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  // The pass binds it on the unit its annotation names, where the program
  // samples it: a quad over the whole target is red on the left, blue on
  // the right.
  const tEffectPass& pass = own->passes()[0];
  EXPECT_EQ(pass.units.back(), GL_TEXTURE1);
  EXPECT_EQ(pass.parameters.back(), effect->parameterFind("picture"));
  constexpr int kSize = 16;
  cRefPtr<cTarget> target;
  renderer_->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {kSize, kSize}), 0x123);
  ASSERT_TRUE(target);
  cRefPtr<cVertexBuffer> vertices;
  renderer_->vertexBufferCreate(vertices,
                                {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                 {Util::kValueVector2f, false, Renderer::kVertexTexture}},
                                4);
  const cVector3<float> corners[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const cVector2<float> uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(vertices->fill(Renderer::kVertexPosition, corners, 0, -1, 0, 4), 1);
  EXPECT_EQ(vertices->fill(Renderer::kVertexTexture, uvs, 0, -1, 0, 4), 1);
  cRefPtr<cIndexBuffer> indices;
  renderer_->indexBufferCreate(indices, 0, 6, false);
  const uint16_t quad[] = {0, 1, 2, 0, 2, 3};
  EXPECT_TRUE(indices->fill(quad, 0, -1, 0));
  const tDrawRange range{Renderer::kPrimitiveTriangles, 0, 6, 0, 3};

  log.clear();
  ASSERT_TRUE(renderer_->targetBegin(target, 0));
  EXPECT_TRUE(renderer_->renderAll(effect, vertices, indices, &range, 1, 1));
  // The pass's texture is unbound after the draw (in the target's context).
  GLint bound = -1;
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(renderer_->targetEnd());
  EXPECT_EQ(log.errors(), std::vector<std::string>{}) << log.text();
  cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, cBounds2<int>({0, 0}, {kSize, kSize}));
  ASSERT_TRUE(target->imageRead(image));
  for (const int y : {2, kSize - 3}) {
    const uint8_t* left = image->raster(0, 0).pixelAddress(2, unsigned(y));
    const uint8_t* right = image->raster(0, 0).pixelAddress(kSize - 3, unsigned(y));
    EXPECT_EQ(std::vector<int>(left, left + 3), (std::vector<int>{0, 0, 255})) << y;  // blue, green, red
    EXPECT_EQ(std::vector<int>(right, right + 3), (std::vector<int>{255, 0, 0})) << y;
  }
}

// The effect the material generator writes for the wire-colour tree, with
// the support header and footer in place of its stubs.
TEST_F(OGLEffect, GeneratedWireColourEffectBuilds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const fs::path root = source;
  std::string text = fileText(root / "tests/shader/wire_colour.cgfx");
  const auto replace = [&](const std::string& stub, const fs::path& file) {
    const size_t at = text.find(stub + "\n");
    ASSERT_NE(at, std::string::npos) << stub;
    text.replace(at, stub.size() + 1, fileText(file));
  };
  replace("HEADER", root / "support/shaderheader.fx");
  replace("FOOTER", root / "support/shaderfooter.fx");

  cLogRecorder log;
  cRefPtr<cEffect> effect = request(text, {"TWO_SIDED"});
  ASSERT_TRUE(effect) << log.text();
  EXPECT_TRUE(effect->isOpaque());
  // Opaque and one-sided: no BackToFront pass, a ClipFill one.
  ASSERT_EQ(effect->passCount(), 4);
  const Renderer::eRenderLayer layers[] = {Renderer::kLayerFrontToBack, Renderer::kLayerClipFill,
                                           Renderer::kLayerHighlight, Renderer::kLayerDebug};
  const cOGLEffectCgFX* own = cgfx(effect);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(effect->passLayer(p), 1u << layers[p]) << p;
    EXPECT_EQ(own->passes()[size_t(p)].streams, (tStreams{{0, 0x100}, {2, 0x400}})) << p;
  }
  const struct {
    const char* name;
    int type, code, target;
    unsigned passMask;
  } records[] = {
      {"u002", Util::kValueMatrix4f, 13, 0, 0},
      {"u013", Util::kValueMatrix4f, 1, 0, 0},
      {"u008", Util::kValueRef, 30, GL_TEXTURE_CUBE_MAP, 0b1111},
      {"u024", Util::kValueVector3f, 0, 0, 0b1111},
  };
  ASSERT_EQ(effect->parameterCount(), 4);
  for (const auto& r : records) {
    const int i = effect->parameterFind(r.name);
    ASSERT_GE(i, 0) << r.name;
    const tEffectParameter& record = own->parameters()[size_t(i)];
    EXPECT_EQ(record.type, r.type) << r.name;
    EXPECT_EQ(record.code, r.code) << r.name;
    EXPECT_EQ(record.target, r.target) << r.name;
    EXPECT_EQ(record.passMask, r.passMask) << r.name;
  }
  EXPECT_EQ(log.errors(), std::vector<std::string>{"Effect texture 'building_dif.dds' not found\n"});
}

// The support effects build on Mesa, and every stream their vertex
// programs read names a vertex component.
TEST_F(OGLEffect, SupportEffectsBuildWithNamedStreams) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const std::string support = (fs::path(source) / "support").string();
  Util::cFileManager::instance()->pathAdd(support.c_str());
  cLogRecorder log;
  for (const char* name : {"Background", "Grid", "Label", "Panel", "SolidTexture", "VEXA_StandardSpec",
                           "UserInterface", "VEXA_DepthOnly", "LineGuide"}) {
    cRefPtr<cEffect> effect = request(name);
    ASSERT_TRUE(effect) << name << ": " << renderer_->cgContext()->lastListing();
    ASSERT_GT(effect->passCount(), 0) << name;
    for (int p = 0; p < effect->passCount(); ++p) {
      EXPECT_NE(effect->passLayer(p), 0u) << name;
      for (int s = 0; s < effect->passStreamCount(p); ++s) EXPECT_NE(effect->passStream(p, s), 0) << name;
    }
  }
  Util::cFileManager::instance()->pathRemove(support.c_str());
  EXPECT_EQ(log.errors(), std::vector<std::string>{}) << log.text();
}

// ---------------------------------------------------------- lifetimes

TEST_F(OGLEffect, EffectsOutliveTheirRenderer) {
  cRefPtr<cEffect> effect = request(kPasses);
  ASSERT_TRUE(effect);
  cLogRecorder log;
  renderer_ = nullptr;
  EXPECT_TRUE(log.has("  Leaked 1 Effects\n")) << log.text();
  // It answers as an effect with nothing behind it.
  EXPECT_EQ(effect->passCount(), 0);
  EXPECT_EQ(effect->parameterCount(), 0);
  EXPECT_EQ(effect->passName(0), nullptr);
  EXPECT_EQ(static_cast<cOGLEffect*>(effect.get())->renderBegin(), 0);
}

TEST_F(OGLEffect, AnotherDeviceContextStartsAnEmptyCache) {
  cRefPtr<cEffect> effect = request(kPasses);
  ASSERT_TRUE(effect);
  ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23));
  EXPECT_TRUE(renderer_->effectCache().empty());
  EXPECT_TRUE(renderer_->activeEffects().empty());
  EXPECT_EQ(effect->passCount(), 0);
  cRefPtr<cEffect> again = request(kPasses);
  ASSERT_TRUE(again);
  EXPECT_NE(again, effect);
  EXPECT_EQ(again->passCount(), 4);
}

}  // namespace
}  // namespace Tarnwick::Test
