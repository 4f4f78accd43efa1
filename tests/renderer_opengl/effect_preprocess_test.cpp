// Effect preprocessing against the system's C preprocessor, the renderer's
// defines under chosen extension strings, includes from folders and from an
// archive that zip makes, the error paths, what a run leaves in Boost's
// pools, and texture-coordinate renumbering.
#include "renderer_opengl/effect_preprocess.h"

#include <boost/pool/pool_alloc.hpp>
#include <boost/pool/singleton_pool.hpp>
#include <boost/wave/cpplexer/cpp_lex_token.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

#include "platform/gl/gl_entry_points.h"
#include "tests/renderer_opengl/log_capture.h"
#include "tests/support/shell.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store_zip.h"

namespace Tarnwick::Renderer_OpenGL {
namespace {

namespace fs = std::filesystem;
using Test::cLogCapture;

// Parent folders are made first, because an ofstream creates none. Binary mode keeps "\r\n" and
// "\n" as the test wrote them. The stream is a temporary, so it is flushed and closed at the end
// of its statement, before cpp, zip or the engine reads the file.
void fileWrite(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened gives an empty string and no failure here, so a caller that needs
// the bytes has to check for that, as the archive test does.
std::string fileRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A command that exits with anything but 0 marks the test as failed but doesn't stop it. The
// output so far is still returned and the caller's comparison runs on it.
std::string run(const std::string& command) {
  std::string text;
  EXPECT_EQ(Test::shellRun(command, &text), 0) << command;
  return text;
}

// Line directives dropped; white space kept only between two characters
// of names or numbers (where it separates tokens), as one space. The two
// preprocessors differ in the spaces they keep around macro arguments.
std::string normalised(const std::string& text) {
  std::istringstream lines(text);
  std::string line, out;
  while (std::getline(lines, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line.compare(first, 5, "#line") == 0) continue;
    out += line + "\n";
  }
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string result;
  bool space = false;
  for (char c : out) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    // A gap is only remembered when seen and decided on at the next visible character, so white
    // space at the start and end of the text leaves nothing.
    if (space && !result.empty() && word(result.back()) && word(c)) result += ' ';
    space = false;
    result += c;
  }
  return result;
}

// Two include folders in the file manager's search paths (the first given
// with the engine's own separator), a folder above them with a file the
// effect text must not reach, and a GL extension string chosen per test.
class EffectPreprocess : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs this writable string, and
    // root_ can be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "tw_effectpp_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    first_ = root_ / "first";
    second_ = root_ / "second";
    fs::create_directories(first_);
    fs::create_directories(second_);
    fileWrite(root_ / "secret.fxh", "secret\n");
    // The search order is the order of these calls: first_ must win over second_, which the two
    // inner.fxh files of the first test check. TearDown has to remove the paths with the same
    // spelling, the trailing backslash included.
    files().pathAdd((first_.string() + "\\").c_str());
    files().pathAdd(second_.string().c_str());
    // Each test starts with no extension at all, so defines such as FP30 are absent until a test
    // asks for them.
    extensionsSet("");
  }
  void TearDown() override {
    // The file manager and the driver strings are shared by the whole process, so whatever SetUp
    // or a test set must be taken back here for the tests that follow.
    files().pathRemove((first_.string() + "\\").c_str());
    files().pathRemove(second_.string().c_str());
    Platform::GL::driverStringsSet(nullptr, nullptr);
    Platform::GL::entryPointsReset();
    std::error_code ec;
    // The error_code overload reports a failed deletion without throwing, so leftovers in the
    // temporary folder don't fail a test.
    fs::remove_all(root_, ec);
  }
  static Util::cFileManager& files() { return *Util::cFileManager::instance(); }
  static void extensionsSet(const char* extensions) {
    // The entry points are reset with each new string, so one test can go through several
    // extension strings in a row, as the table of defines does.
    Platform::GL::entryPointsReset();
    Platform::GL::driverStringsSet(extensions, "1.5");
  }

  fs::path root_, first_, second_;
};

TEST_F(EffectPreprocess, MatchesTheSystemPreprocessor) {
  // SCALE names FACTOR before FACTOR is defined, which works because a macro body is expanded only
  // where it is used: with N=5, SCALE(N) gives ((5) * 4). The guard matters in the "includes"
  // case, which includes this file twice.
  fileWrite(first_ / "common.fxh",
            "#ifndef COMMON_FXH\n#define COMMON_FXH\n#define SCALE(v) ((v) * FACTOR)\n#define FACTOR 4\n"
            "#include \"inner.fxh\"\nfloat common = SCALE(N);\n#endif\n");
  fileWrite(first_ / "inner.fxh", "float inner = FACTOR + 1; // from the first folder\n");
  fileWrite(second_ / "inner.fxh", "wrong folder\n");
  fileWrite(second_ / "lib.fxh", "#define LIB_COLOUR float4(1, 0, 0, 1)\nfloat4 lib = LIB_COLOUR;\n");
  // With N=5 and no clip planes, "conditionals" keeps release_big, no_fp30, expression (15 % 4 is
  // 3) and whole. Its "#error never" stands in a skipped group and must stay silent.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"macros",
       "#define MUL(a, b) ((a) * (b))\n#define CAT(a, b) a##b\n#define STR(x) #x\n#define EMPTY\n"
       "float CAT(col, our) = MUL(N + 1, 2) EMPTY;\nstring s = STR(hello   world);\n"
       "float3 v = MUL(\n  float3(1, 2, 3),\n  N);\n#undef MUL\nfloat MUL(x) = N;\n"
       "#define LONG first \\\n  second\nLONG\n"},
      {"conditionals",
       "#if defined(RELEASE) && N > 4\nrelease_big\n#elif N == 5\nfive\n#else\nother\n#endif\n"
       "#ifdef FP30\nfp30\n#endif\n#ifndef FP30\nno_fp30\n#endif\n"
       "#if NUM_CLIP_PLANES\nclipping\n#elif (N * 3) % 4 == 3 || !defined(X)\nexpression\n#endif\n"
       "#if 0\n#error never\n#if 1\nnested\n#endif\n#else\n# if N < 0\nnegative\n# else\nwhole\n# endif\n#endif\n"},
      {"includes",
       "#include \"common.fxh\"\n#include \"common.fxh\"\n#include <lib.fxh>\n"
       "/* a comment\n   over lines */ float after = 1; // and one to the end\nfloat next;\n"},
  };
  // The sources lie outside both include folders. cpp looks for a quoted include beside the
  // including file first, and here it finds nothing there, so both preprocessors depend on the
  // search paths alone.
  const fs::path mainFolder = root_ / "main";
  for (const auto& c : cases) {
    const fs::path source = mainFolder / (std::string(c.name) + ".fx");
    fileWrite(source, c.text);
    // -undef and -nostdinc remove the system's own macros and folders, and -P the line markers.
    // RELEASE and NUM_CLIP_PLANES are given by hand because effectPreprocess adds them itself;
    // only N=5 comes from the request.
    const std::string reference = run("cpp -P -undef -nostdinc -I '" + first_.string() + "' -I '" +
                                      second_.string() +
                                      "' -DN=5 -DRELEASE -DNUM_CLIP_PLANES=0 '" + source.string() + "'");
    cLogCapture capture;
    const std::string ours = effectPreprocess(c.text, "cgfx", {"N=5"}, 0);
    EXPECT_EQ(normalised(ours), normalised(reference)) << c.name << "\n" << ours;
    EXPECT_EQ(capture.text(), "") << c.name;
  }
}

TEST_F(EffectPreprocess, DefinesFollowTheExtensionsClipPlanesAndRequest) {
  // The markers are single names such as ARBFP1_on, so a define can't replace a part of them. The
  // last line shows the values that NUM_CLIP_PLANES and N expand to.
  const char* text =
      "#ifdef RELEASE\nRELEASE_on\n#endif\n#ifdef ARBFP1\nARBFP1_on\n#endif\n#ifdef ARBVP1\nARBVP1_on\n#endif\n"
      "#ifdef VP20\nVP20_on\n#endif\n#ifdef FP30\nFP30_on\n#endif\n#ifdef VP30\nVP30_on\n#endif\n"
      "#ifdef FP20\nFP20_on\n#endif\nclips NUM_CLIP_PLANES n N\n";
  // FP20 needs both the register combiners and the texture shader, so each alone gives nothing.
  // The last row holds longer names that begin with known ones, such as
  // GL_ARB_fragment_program_shadow, and must define nothing: extension names are matched whole.
  const struct {
    const char* extensions;
    int clipPlanes;
    const char* expected;
  } cases[] = {
      {"GL_ARB_fragment_program GL_ARB_vertex_program", 3, "RELEASE_on ARBFP1_on ARBVP1_on clips 3 n 5"},
      {"", 0, "RELEASE_on clips 0 n 5"},
      {"GL_NV_texture_shader", 6, "RELEASE_on clips 6 n 5"},
      {"GL_NV_register_combiners", 0, "RELEASE_on clips 0 n 5"},
      {"GL_NV_register_combiners GL_NV_texture_shader", 0, "RELEASE_on FP20_on clips 0 n 5"},
      {"GL_NV_vertex_program GL_NV_fragment_program GL_NV_vertex_program2", 1,
       "RELEASE_on VP20_on FP30_on VP30_on clips 1 n 5"},
      {"GL_ARB_fragment_program_shadow GL_NV_vertex_program2_option", 0, "RELEASE_on clips 0 n 5"},
  };
  for (const auto& c : cases) {
    extensionsSet(c.extensions);
    EXPECT_EQ(normalised(effectPreprocess(text, "cgfx", {"N=5"}, c.clipPlanes)), c.expected) << c.extensions;
  }
  // The request's defines come first, in order; a bare name is defined.
  EXPECT_EQ(normalised(effectPreprocess("#ifdef OPAQUE\nopaque A\n#endif\n", "Grid", {"OPAQUE", "A=B", "B=7"}, 0)),
            "opaque 7");
}

TEST_F(EffectPreprocess, WindowsLineEndsGiveTheUnixTextWithSpaces) {
  const std::string unix = "#define A(x) x + 1\n#if 1\nfloat a = A(2);\n#endif\n// note\nfloat b;\n";
  std::string windows;
  for (char c : unix) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string fromUnix = effectTextPrepare(unix, "cgfx", {}, 0);
  const std::string fromWindows = effectTextPrepare(windows, "cgfx", {}, 0);
  // Two empty results would pass the comparison below, so the text is checked first.
  ASSERT_FALSE(fromUnix.empty());
  EXPECT_EQ(fromWindows.find('\r'), std::string::npos);
  auto withoutSpacesBeforeLineEnds = [](std::string text) {
    // Each pass erases one space and searches again from the start, so a run of several spaces
    // before a line end goes completely.
    for (size_t at; (at = text.find(" \n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  EXPECT_EQ(withoutSpacesBeforeLineEnds(fromWindows), withoutSpacesBeforeLineEnds(fromUnix));
}

TEST_F(EffectPreprocess, IncludesFromAMountedArchive) {
  const fs::path source = root_ / "zipsrc";
  fileWrite(source / "archived.fxh", "#include \"lib/inner.fxh\"\nfloat archived = INNER;\n");
  // deeper.fxh is named without its folder, so it is found only if a quoted include is looked up
  // beside the file that includes it. INNER then expands to DEEPER + 1 and on to 41 + 1.
  fileWrite(source / "lib" / "inner.fxh", "#include \"deeper.fxh\"\n#define INNER DEEPER + 1\n");
  fileWrite(source / "lib" / "deeper.fxh", "#define DEEPER 41\n");
  // Zipping from inside the folder makes the entry names relative, "archived.fxh" and "lib/...".
  // The folder itself is in no search path, so the text can come only from the archive.
  run("cd '" + source.string() + "' && zip -q -r ../effects.zip archived.fxh lib");
  const std::string archive = fileRead(root_ / "effects.zip");
  ASSERT_FALSE(archive.empty());
  Util::cRefPtr<Util::cStoreZip> store = Util::cStoreZip::create(
      "", Util::cRefPtr<Util::cFile>(new Util::cFileMemory(archive.data(), unsigned(archive.size()), 0)));
  files().storeAdd(store.get());
  cLogCapture capture;
  const std::string text = effectPreprocess("#include <archived.fxh>\nfloat main;\n", "cgfx", {}, 0);
  // The store is taken out before the results are checked, since the file manager outlives this
  // test.
  files().storeRemove(store.get());
  EXPECT_EQ(normalised(text), "float archived=41+1;float main;") << text;
  EXPECT_EQ(capture.text(), "");
}

TEST_F(EffectPreprocess, ErrorsAreLoggedWithFileAndLineAndGiveNoText) {
  fileWrite(first_ / "outer.fxh", "float outer;\n#include \"absent.fxh\"\n");
  fileWrite(first_ / "self.fxh", "#include \"self.fxh\"\n");
  const struct {
    const char* name;
    std::string text;
    std::string line;  // the log line begins with it
    std::string names;  // and holds it
  } cases[] = {
      {"missing", "float a;\n#include \"missing.fxh\"\n", "cgfx(2): ", "missing.fxh"},
      {"missing in an include", "#include \"outer.fxh\"\n", first_.string() + "\\outer.fxh(2): ", "absent.fxh"},
      {"absolute", "#include \"" + (root_ / "secret.fxh").string() + "\"\n", "cgfx(1): ", "secret.fxh"},
      {"parent folder", "\n\n#include \"../secret.fxh\"\n", "cgfx(3): ", "../secret.fxh"},
      {"parent folder inside", "#include <sub/../../secret.fxh>\n", "cgfx(1): ", "secret.fxh"},
      {"error directive", "float a;\n\n#error effect not for this GPU\n", "cgfx(3): ", "effect not for this GPU"},
      {"unbalanced", "#if 1\nfloat a;\n", "cgfx(3): ", "#endif"},
      {"include loop", "#include \"self.fxh\"\n", "", "include"},
  };
  for (const auto& c : cases) {
    cLogCapture capture;
    EXPECT_EQ(effectPreprocess(c.text, "cgfx", {}, 0), "") << c.name;
    const std::string log = capture.text();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(log.rfind(c.line, 0), 0u) << c.name << ": " << log;
    EXPECT_NE(log.find(c.names), std::string::npos) << c.name << ": " << log;
    // With its line end, "secret" is the content of the forbidden file. The file's name, which the
    // log does hold, is followed by ".fxh" and doesn't match.
    EXPECT_EQ(log.find("secret\n"), std::string::npos) << c.name;
  }
}

TEST_F(EffectPreprocess, HostileTextsFailWithinTheirLimits) {
  // M0 holds two x and each further macro doubles that, so M40 would be 2^41 tokens from about
  // forty short lines.
  std::string doubling = "#define M0 x x\n";
  for (int i = 1; i <= 40; ++i)
    doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
  doubling += "M40\n";
  // The chain ends in a single x, so only the depth of the expansion can stop it, not the size of
  // its result.
  std::string nested = "#define M0 x\n";
  for (int i = 1; i <= 2000; ++i) nested += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
  nested += "M2000\n";
  // Each W512 is 512 words of 4000 characters, about 2 million, and nine of them pass 18 million.
  // That is only 4608 words, so the limit met here is the one on the text's size.
  const std::string wide = "#define W " + std::string(4000, 'w') + "\n#define W8 W W W W W W W W\n" +
                           "#define W64 W8 W8 W8 W8 W8 W8 W8 W8\n#define W512 W64 W64 W64 W64 W64 W64 W64 W64\n" +
                           "W512 W512 W512 W512 W512 W512 W512 W512 W512\n";
  const std::string large = std::string(kEffectTextMax, ' ') + "x\n";
  // Nesting that would take the recursive evaluation of a condition past
  // the end of the stack.
  const std::string parentheses = "#if " + std::string(2000, '(') + "1" + std::string(2000, ')') + "\n#endif\n";
  // The backslashes join the lines, so all 300 question marks count as one line although each
  // stands on its own.
  std::string questions = "#if 1";
  for (int i = 0; i < 300; ++i) questions += " ? 1 \\\n";
  questions += " 1" + std::string(300 * 2, ' ') + "\n#endif\n";
  const std::string operators = "#if " + std::string(300, '!') + "1\n#endif\n";
  // L256 is 256 opening parentheses, so the condition holds 2048 of them once expanded and none
  // before. A count over the source text alone would miss them.
  const std::string madeByMacros =
      "#define L (\n#define L4 L L L L\n#define L16 L4 L4 L4 L4\n#define L64 L16 L16 L16 L16\n"
      "#define L256 L64 L64 L64 L64\n#define R )\n#define R4 R R R R\n#define R16 R4 R4 R4 R4\n"
      "#define R64 R16 R16 R16 R16\n#define R256 R64 R64 R64 R64\n"
      "#if L256 L256 L256 L256 L256 L256 L256 L256 1 R256 R256 R256 R256 R256 R256 R256 R256\n#endif\n";
  const struct {
    const std::string& text;
    const char* log;
  } cases[] = {
      {doubling, "Exception caught: macro expansion too large\n"},
      {nested, "Exception caught: macro expansion nested too deeply\n"},
      {wide, "Exception caught: preprocessed effect text is too large\n"},
      {large, "cgfx(0): Exception caught: effect text is too large\n"},
      {parentheses, "Exception caught: parentheses nested too deeply\n"},
      {questions, "Exception caught: too many '?' in one line\n"},
      {operators, "Exception caught: operator run too long\n"},
      {madeByMacros, "Exception caught: macro expansion too large for a condition\n"},
  };
  for (const auto& c : cases) {
    cLogCapture capture;
    EXPECT_EQ(effectPreprocess(c.text, "cgfx", {}, 0), "") << c.log;
    const std::string log = capture.text();
    EXPECT_EQ(log.rfind("cgfx("), 0u) << log;
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// A `#pragma` with nothing after its word, however its line ends, comes
// through as any other pragma does.
TEST_F(EffectPreprocess, EmptyPragmasComeThrough) {
  // The word is ended by a line end, a comment, a continued empty line and a carriage return. "%:"
  // is the other spelling of "#", and it too has to come out as "#".
  const char* pragmas[] = {"#pragma\n", "#pragma", "#pragma// note\n", "#pragma\\\n\n", "# pragma\r\n", "%:pragma\n"};
  for (const char* pragma : pragmas) {
    cLogCapture capture;
    const std::string text = effectPreprocess(std::string("float a;\n") + pragma + "\nfloat b;\n", "cgfx", {}, 0);
    EXPECT_EQ(normalised(text), "float a;#pragma float b;") << pragma;
    EXPECT_EQ(capture.text(), "") << pragma;
  }
}

// Boost's pools never give memory back, and the prebuilt Wave library's
// copies of them grew with every run while tokens went back to ours: no
// run, whether it succeeds or fails, may take anything from them.
TEST_F(EffectPreprocess, TakesNothingFromBoostsPools) {
  fileWrite(first_ / "common.fxh", "#define SCALE(v) ((v) * 4)\nfloat common = SCALE(N);\n");
  std::string expansion = "#define M0 x x\n";
  for (int i = 1; i <= 30; ++i)
    expansion += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
  expansion += "M30\n";
  // One text that succeeds and uses an include, token pasting and a condition, then three that
  // fail at different stages: a missing include, an #error inside an open #if, and an expansion to
  // 2^31 tokens.
  const std::string texts[] = {
      "#include \"common.fxh\"\n#define CAT(a, b) a##b\n#if defined(RELEASE) && (N * 3) % 4 == 3 || 'a' < 2\n"
      "float CAT(col, our) = SCALE(2);\n#elif defined(OTHER)\nfloat other;\n#endif\n",
      "float a;\n#include \"missing.fxh\"\n",
      "#if 1\nfloat a;\n#error not here\n#endif\n",
      expansion,
  };
  cLogCapture capture;
  for (const std::string& text : texts)
    for (int run = 0; run < 3; ++run) effectPreprocess(text, "cgfx", {"N=5"}, 0);
  // This shows that the first text really succeeds, so the loop above has covered the successful
  // path too.
  EXPECT_NE(effectPreprocess(texts[0], "cgfx", {"N=5"}, 0), "");

  // purge_memory() tells whether a pool holds any block.
  using tStockToken = boost::wave::cpplexer::lex_token<>;
  using tStockData = boost::wave::cpplexer::impl::token_data<tStockToken::string_type, tStockToken::position_type>;
  using tDataPool = boost::singleton_pool<boost::wave::cpplexer::impl::token_data_tag, sizeof(tStockData)>;
  // A singleton pool is identified by its tag and size, so naming the stock token's data reaches
  // the very pool that Wave's own token would use. The call also empties the pool, so it can be
  // asked only once.
  EXPECT_FALSE(tDataPool::purge_memory());
  EXPECT_FALSE(
      (boost::singleton_pool<boost::fast_pool_allocator_tag, sizeof(std::_List_node<tStockToken>)>::purge_memory()));
}

TEST(RenumberTexcoords, NumbersInsideRegionsInOrder) {
  // The text keeps its length: in "TEXCOORD123 \n x" the digits and white space make a field of
  // six characters, which becomes "0" and five spaces. In the eleventh-coordinate row, 10 doesn't
  // fit into one character, so that name stays as it was and the number is used up; the next
  // field, "4 ", has room for 11. A second BEGIN starts again at 0.
  const struct {
    const char* name;
    std::string text, expected;
    std::string log;
  } cases[] = {
      {"region",
       "a : TEXCOORD3; TEXCOORD_NUMBER_BEGIN b : TEXCOORD5; c : TEXCOORD7; d : TEXCOORD2; TEXCOORD_NUMBER_END "
       "e : TEXCOORD5;",
       "a : TEXCOORD3; TEXCOORD_NUMBER_BEGIN b : TEXCOORD0; c : TEXCOORD1; d : TEXCOORD2; TEXCOORD_NUMBER_END "
       "e : TEXCOORD5;",
       ""},
      {"field over digits and white space", "TEXCOORD_NUMBER_BEGIN TEXCOORD123 \n x TEXCOORD_NUMBER_END",
       "TEXCOORD_NUMBER_BEGIN TEXCOORD0     x TEXCOORD_NUMBER_END", ""},
      {"eleventh without room",
       "TEXCOORD_NUMBER_BEGIN" + std::string(", TEXCOORD9") + ", TEXCOORD9, TEXCOORD9, TEXCOORD9, TEXCOORD9, "
       "TEXCOORD9, TEXCOORD9, TEXCOORD9, TEXCOORD9, TEXCOORD9, TEXCOORD9; TEXCOORD4 ;",
       "TEXCOORD_NUMBER_BEGIN, TEXCOORD0, TEXCOORD1, TEXCOORD2, TEXCOORD3, TEXCOORD4, TEXCOORD5, TEXCOORD6, "
       "TEXCOORD7, TEXCOORD8, TEXCOORD9, TEXCOORD9; TEXCOORD11;",
       "renumberTexcoords : not enough space for texture coord\n"},
      {"begun twice", "TEXCOORD_NUMBER_BEGIN TEXCOORD4 TEXCOORD5 TEXCOORD_NUMBER_BEGIN TEXCOORD6",
       "TEXCOORD_NUMBER_BEGIN TEXCOORD0 TEXCOORD1 TEXCOORD_NUMBER_BEGIN TEXCOORD0",
       "renumberTexcoords : unexpected BEGIN\n"},
      {"end outside", "TEXCOORD4 TEXCOORD_NUMBER_END TEXCOORD5", "TEXCOORD4 TEXCOORD_NUMBER_END TEXCOORD5",
       "renumberTexcoords : unexpected END\n"},
      {"other words", "TEXCOORD_NUMBER_BEGIN TEXCOORDS TEXCOORD_X TEXCOORD8", "TEXCOORD_NUMBER_BEGIN TEXCOORDS "
       "TEXCOORD_X TEXCOORD0", ""},
      {"at the very end", "TEXCOORD_NUMBER_BEGIN TEXCOORD", "TEXCOORD_NUMBER_BEGIN TEXCOORD", ""},
  };
  for (const auto& c : cases) {
    cLogCapture capture;
    // renumberTexcoords changes its argument in place, so each row works on a copy.
    std::string text = c.text;
    renumberTexcoords(text);
    EXPECT_EQ(text, c.expected) << c.name;
    EXPECT_EQ(capture.text(), c.log) << c.name;
  }
}

}  // namespace
}  // namespace Tarnwick::Renderer_OpenGL
