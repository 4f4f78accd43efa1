// The effect console commands on Mesa (EGL surfaceless): the cache listing
// with reference counts, one effect described by its exact key, the
// gldumppasses switch, and the pass and parameter dumps of a CgFX effect,
// as the debugger output receives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/renderer_opengl/log_capture.h"
#include "util/event/context.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"
#include "util/value/value_types.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using tHandler = void (*)(cRefPtr<Util::cContext>&, Util::cEvent*);

// The technique's name depends on whether OPAQUE is defined, while the pass keeps one name. A dump
// that says Flat or Solid therefore shows which variant of the same source was built.
const std::string kGrid = R"(
float4 vertexMain(float4 position : POSITION) : POSITION { return position; }
float4 flatFragment() : COLOR { return float4(1, 1, 1, 1); }
#ifdef OPAQUE
technique Solid
#else
technique Flat
#endif
{ pass FrontToBack {
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 flatFragment();
} }
)";

// A pass left out of the effect keeps its program uncompiled until a dump
// compiles it.
const std::string kDumped = R"(//CGFX
float4 tint < string UIName = "Tint"; >;
sampler2D detail < string UIName = "Detail"; float UIMin = 0; >;
float4 vertexMain(float4 position : POSITION) : POSITION { return position; }
float4 detailFragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(detail, uv) * tint; }
technique Main {
  pass Skipped < bool Ignore = true; > { FragmentProgram = compile arbfp1 detailFragment(); }
  pass Drawn {
    DepthTestEnable = true;
    VertexProgram = compile arbvp1 vertexMain();
    FragmentProgram = compile arbfp1 detailFragment();
  }
}
)";

// The folder with the effect source is shared by the whole suite, but each test gets its own
// renderer from the member initialiser, so cache listings and reference counts start afresh.
class OGLEffectCommands : public testing::Test {
 protected:
  // The process id in the folder's name keeps test processes running at the same time from writing
  // or deleting each other's files.
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("tw_ogl_commands_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test can ask for it.
    std::ofstream(folder_ / "Grid.fx") << kGrid;
    Util::cFileManager::instance()->pathAdd(folder_.c_str());
  }
  static void TearDownTestSuite() {
    // The search path goes before the folder does, so the file manager is not left with a path to
    // a deleted directory.
    Util::cFileManager::instance()->pathRemove(folder_.c_str());
    fs::remove_all(folder_);
  }
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23)); }

  // Takes either an effect's name, such as "Grid", or its whole source text. The caller owns the
  // returned reference: a call whose result is discarded gives it up at the end of the statement.
  // A failed request is only recorded here, so tests that dereference the result assert it again.
  cRefPtr<cEffect> request(const std::string& nameOrText, const std::vector<std::string>& defines = {}) {
    cRefPtr<cEffect> effect;
    renderer_->effect(effect, nameOrText, defines);
    EXPECT_TRUE(effect) << nameOrText;
    return effect;
  }

  // What the command writes, given these arguments.
  std::string run(tHandler handler, Util::cContext::tArguments arguments = {}) {
    cRefPtr<Util::cContext> context(new Util::cContext(std::move(arguments)));
    // Capturing starts just before the handler runs, so messages from earlier effect requests do
    // not end up in the returned text.
    cLogCapture capture;
    handler(context, nullptr);
    return capture.text();
  }

  static inline fs::path folder_;
  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

// Command arguments are typed values rather than plain strings, so literals are wrapped here.
cRefPtr<Util::cValue> text(const std::string& value) { return Util::cValueOf<Util::kValueString>::create(value); }

TEST_F(OGLEffectCommands, TheListShowsEachKeyWithTheReferencesOutsideTheCache) {
  EXPECT_EQ(run(effectsList), "");
  cRefPtr<cEffect> first = request("Grid");
  cRefPtr<cEffect> second = request("Grid");  // a second material
  // The returned reference dies with this statement, yet the entry stays listed with a count of 0.
  // The two held references to Grid count as 2, the cache's own being left out.
  request("Grid", {"OPAQUE"});               // held by the cache alone
  EXPECT_EQ(run(effectsList), "   0:  2 Grid\n   1:  0 Grid:OPAQUE\n");
}

TEST_F(OGLEffectCommands, ShowFindsExactKeysOnly) {
  cRefPtr<cEffect> grid = request("Grid");
  request("Grid", {"OPAQUE"});
  // Both variants describe themselves as 'Grid', so the technique's name is what tells them apart.
  // The keys are case-sensitive in the name and in the define after the colon.
  const struct {
    Util::cContext::tArguments arguments;
    std::string logged;
  } cases[] = {
      {{text("Grid")}, "cOGLEffectCgFX 'Grid': Technique Flat, Passes:1\nPass 0: FrontToBack\n"},
      {{text("Grid:OPAQUE")}, "cOGLEffectCgFX 'Grid': Technique Solid, Passes:1\nPass 0: FrontToBack\n"},
      {{text("grid")}, "No effect 'grid'\n"},
      {{text("Grid:opaque")}, "No effect 'Grid:opaque'\n"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    const std::string logged = run(effectShow, c.arguments);
    // Only the start is compared, because the pass's state assignments and programs may follow it.
    EXPECT_EQ(logged.substr(0, c.logged.size()), c.logged);
    // An empty expectation matches any text as a prefix, so the case without arguments needs this
    // check to prove that nothing was written.
    EXPECT_EQ(logged.empty(), c.logged.empty());
  }
}

TEST_F(OGLEffectCommands, DumpPassesIsASwitch) {
  // The switch is a global that outlives a test, so it is given a known value first.
  dumpPasses = false;
  EXPECT_EQ(run(dumpPassesCommand), "gldumppasses = false\n");
  EXPECT_EQ(run(dumpPassesCommand, {Util::cValueOf<Util::kValueBool>::create(true)}), "");
  EXPECT_EQ(run(dumpPassesCommand), "gldumppasses = true\n");
  // Only a single argument sets the switch. With two, the command reports the value and leaves it
  // as it was.
  EXPECT_EQ(run(dumpPassesCommand, {text("a"), text("b")}), "gldumppasses = true\n");
  EXPECT_EQ(run(dumpPassesCommand, {Util::cValueOf<Util::kValueInt>::create(0)}), "");
  EXPECT_EQ(run(dumpPassesCommand), "gldumppasses = false\n");
}

TEST_F(OGLEffectCommands, NothingHappensWithoutARenderer) {
  request("Grid");
  // The request above kept no reference, so the fixture's pointer is the one to drop. Afterwards
  // even the switch command, which otherwise reports its value, stays silent.
  renderer_ = nullptr;
  EXPECT_EQ(run(effectsList), "");
  EXPECT_EQ(run(effectShow, {text("Grid")}), "");
  EXPECT_EQ(run(dumpPassesCommand), "");
}

TEST_F(OGLEffectCommands, APassDumpCompilesOnlyWhatIsNotCompiled) {
  // The renderer's effect had every program of its technique compiled when
  // the technique was validated.
  cRefPtr<cEffect> effect = request(kDumped);
  ASSERT_TRUE(effect);
  // An effect requested by source text without defines has that whole text as its key.
  const std::string shown = run(effectShow, {text(kDumped)});
  EXPECT_EQ(shown.find("  Compiling\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Pass 0: Skipped\n  State assignment: FragmentProgram program\n"
                       "  Program detailFragment (arbfp1)\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Pass 1: Drawn\n  State assignment: DepthTestEnable bool\n"
                       "  State assignment: VertexProgram program\n  Program vertexMain (arbvp1)\n"),
            std::string::npos)
      << shown;
  // Each program lists its parameters under both headings.
  EXPECT_NE(shown.find("    Program Parameters:\n\n          Name: uv\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("    Global Parameters:\n\n          Name: tint\n"), std::string::npos) << shown;

  // A runtime effect compiles its programs when they are first used: here,
  // by the first dump.
  Platform::cCgEffect* fresh = renderer_->cgContext()->effectCreate(kDumped);
  ASSERT_TRUE(fresh);
  // Pass 1 is Drawn, which has both a vertex and a fragment program, so the first dump must report
  // compiling twice.
  Platform::cCgPass* pass = fresh->technique(0)->pass(1);
  cLogCapture capture;
  passDump(pass);
  const std::string first = capture.text();
  // Emptied so that the second text holds the second dump alone.
  capture.clear();
  passDump(pass);
  const std::string second = capture.text();
  EXPECT_NE(first.find("  Program vertexMain (arbvp1)\n  Compiling\n"), std::string::npos) << first;
  EXPECT_NE(first.find("  Program detailFragment (arbfp1)\n  Compiling\n"), std::string::npos) << first;
  std::string expected = first;
  // 12 is the length of the erased line: two spaces, nine letters and the newline. With those
  // lines gone the two dumps must match exactly.
  for (size_t at; (at = expected.find("  Compiling\n")) != std::string::npos;) expected.erase(at, 12);
  EXPECT_EQ(second, expected);
  EXPECT_NE(second.find("void main"), std::string::npos) << "the compiled text";
  // This effect came straight from the context, not through the renderer's request, so the test
  // destroys it itself.
  renderer_->cgContext()->effectDestroy(fresh);
}

TEST_F(OGLEffectCommands, AParameterDumpShowsTypesAnnotationsAndConnections) {
  cRefPtr<cEffect> effect = request(kDumped);
  ASSERT_TRUE(effect);
  // The cast is unchecked and relies on the request having built a CgFX effect. The reference in
  // effect is held while the raw pointers taken from it are in use.
  Platform::cCgEffect* cg = static_cast<cOGLEffectCgFX*>(effect.get())->cgEffect();
  Platform::cCgParameter* detail = cg->parameterFind("detail");
  ASSERT_TRUE(detail);

  cLogCapture capture;
  parameterDump(detail);
  // The three connections match the three program assignments in technique Main: one in Skipped
  // and two in Drawn.
  EXPECT_EQ(capture.text(),
            "          Name: detail\n"
            "          Semantic: \n"
            "          Direction: CG_IN\n"
            "          Variability: CG_UNIFORM\n"
            "          IsReferenced: 1\n"
            "          Named Type: sampler2D\n"
            "          Base Type: sampler2D\n"
            "          Type: sampler2D\n"
            "          Rows/Cols: 0 x 0\n"
            "          Texture Enum: 0000\n"
            "          Array dimension: 0\n"
            "           string UIName = \n"
            "           float UIMin = \n"
            // The copies the programs of the technique see.
            "          Connected To 0: detail\n"
            "          Connected To 1: detail\n"
            "          Connected To 2: detail\n");

  // The fragment program's own copy: connected from the effect's, and
  // given a texture unit.
  Platform::cCgProgram* fragment = nullptr;
  // Both passes use detailFragment as their entry. The loop does not stop at a match, so the last
  // compiled one is kept.
  for (int i = 0; i < cg->programCount(); ++i)
    if (cg->program(i)->isCompiled() && cg->program(i)->entry() == "detailFragment") fragment = cg->program(i);
  ASSERT_TRUE(fragment);
  Platform::cCgParameter* copy = fragment->parameterFind("detail");
  ASSERT_TRUE(copy);
  capture.clear();
  parameterDump(copy);
  const std::string dumped = capture.text();
  // 84c0 is GL_TEXTURE0 in hexadecimal, the first texture unit; the effect's own parameter showed
  // 0000 above.
  EXPECT_NE(dumped.find("          Texture Enum: 84c0\n"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("          Connected From: detail\n"), std::string::npos) << dumped;
}

}  // namespace
}  // namespace Tarnwick::Test
