// mobuview run the way a user runs it, without a display: what it prints,
// what it refuses and which control library it loads.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/program_run.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;

using Mobuview = ProgramRun;

const std::string kProgram = TW_MOBUVIEW;

TEST_F(Mobuview, TheVersionIsTheBuildInformationAlone) {
  const tRun plain = shell("env -u TARNWICK_DEBUG_OUTPUT '" + kProgram + "' --version");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.rfind("mobuControl ", 0), 0u) << plain.out;
  EXPECT_EQ(plain.err, "") << "the debugger output stays silent";

  // Asked for, the debugger output shows on standard error.
  const tRun asked = shell("TARNWICK_DEBUG_OUTPUT=1 '" + kProgram + "' --version");
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.out, plain.out);
  EXPECT_NE(asked.err, "");
}

TEST_F(Mobuview, HelpAndUnknownOptions) {
  const tRun help = shell("'" + kProgram + "' --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: mobuview"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("TARNWICK_DEBUG_OUTPUT"), std::string::npos);

  for (const char* argument : {"--frames", "-x", "--bogus"}) {
    SCOPED_TRACE(argument);
    const tRun refused = shell("'" + kProgram + "' " + argument);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(std::string("'") + argument + "'"), std::string::npos) << refused.err;
  }

  // An option that stands alone names what came with it.
  const struct {
    const char* arguments;
    const char* message;
  } alone[] = {
      {"--version extra", "mobuview: unexpected argument 'extra' with '--version' (see mobuview --help)\n"},
      {"scene.vexa --register", "mobuview: unexpected argument 'scene.vexa' with '--register' (see mobuview --help)\n"},
      {"--unregister --frames 2", "mobuview: unexpected argument '--frames' with '--unregister' (see mobuview --help)\n"},
  };
  for (const auto& c : alone) {
    const tRun refused = shell("'" + kProgram + "' " + c.arguments);
    EXPECT_EQ(refused.status, 2) << c.arguments;
    EXPECT_EQ(refused.err, c.message);
  }
}

// Away from its library, mobuview tells why each place failed and does not
// fall back on a copy the library search path finds.
TEST_F(Mobuview, LoadsOnlyTheLibraryBesideItOrInTheInstallFolder) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(kProgram, bin / "mobuview");
  { std::ofstream(bin / "libmobuControl.so") << "not a library"; }
  const fs::path real = fs::path(kProgram).parent_path().parent_path() / "lib";
  ASSERT_TRUE(fs::exists(real / "libmobuControl.so"));

  const tRun away = shell("LD_LIBRARY_PATH='" + real.string() + "' '" + (bin / "mobuview").string() + "' --version");
  EXPECT_EQ(away.status, 1);
  EXPECT_EQ(away.out, "");
  EXPECT_NE(away.err.find("bin/libmobuControl.so"), std::string::npos) << away.err;
  EXPECT_NE(away.err.find("../lib/libmobuControl.so"), std::string::npos) << away.err;

  // The install folder beside bin/ is found.
  fs::remove(bin / "libmobuControl.so");
  fs::create_directory_symlink(real, dir_ / "lib");
  const tRun installed = shell("'" + (bin / "mobuview").string() + "' --version");
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out.rfind("mobuControl ", 0), 0u);
}

}  // namespace
}  // namespace Tarnwick::Test
