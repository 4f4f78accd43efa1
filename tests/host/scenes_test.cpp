// The scenes the build writes, as mobuview shows them on the X display the
// suite runs (scripts/test starts an Xvfb), its screenshots read back by
// ImageMagick: the default scene saved by the build against the one the
// viewer makes, and the demo scene under its sky.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/program_run.h"

namespace Tarnwick::Test {
namespace {

const std::string kProgram = TW_MOBUVIEW;
const std::string kDefaultScene = TW_DEFAULT_SCENE;
const std::string kDemoScene = TW_DEMO_SCENE;

class BuildScenes : public ProgramRun {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests need an X display (scripts/test starts Xvfb)";
    ProgramRun::SetUp();
  }

  // A screenshot of mobuview after a few frames of `scene` ("" for none).
  std::string screenshot(const std::string& name, const std::string& scene) {
    const std::string shot = (dir_ / name).string();
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const tRun run = shell("ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") + "' " +
                           "XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                           "' LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" + kProgram + "' --frames 5 --screenshot '" +
                           shot + "'" + (scene.empty() ? "" : " '" + scene + "'"));
    EXPECT_EQ(run.status, 0) << run.err;
    return shot;
  }
  // ImageMagick's answer about a picture, on either stream.
  std::string magick(const std::string& command) {
    const tRun answer = shell(command);
    return answer.out + answer.err;
  }
  // The pixel at (x, y) as red, green and blue.
  bool pixel(const std::string& picture, int x, int y, int& red, int& green, int& blue) {
    const std::string text = magick("convert '" + picture + "' -format '%[pixel:p{" + std::to_string(x) + "," +
                                    std::to_string(y) + "}]' info:");
    return std::sscanf(text.c_str(), "srgb(%d,%d,%d)", &red, &green, &blue) == 3;
  }
  // A pixel of the sky, which the background shades from its horizon
  // colour (178, 178, 178) up to its sky colour (51, 76, 178): blue stays,
  // red and green fall together.
  void expectSky(const std::string& picture, int x, int y) {
    int red = 0, green = 0, blue = 0;
    ASSERT_TRUE(pixel(picture, x, y, red, green, blue)) << picture;
    SCOPED_TRACE("(" + std::to_string(red) + ", " + std::to_string(green) + ", " + std::to_string(blue) + ")");
    EXPECT_NEAR(blue, 178, 1);
    EXPECT_GT(red, 51);
    EXPECT_LT(red, 178);
    const double up = (178.0 - red) / (178.0 - 51.0);
    EXPECT_NEAR(green, 178.0 - up * (178.0 - 76.0), 2.0);
  }
};

TEST_F(BuildScenes, TheDefaultSceneSavedByTheBuildLooksAsTheViewersOwn) {
  const std::string made = screenshot("made.png", "");
  const std::string loaded = screenshot("loaded.png", kDefaultScene);
  expectSky(made, 25, 2);
  // ImageMagick counts the pixels that differ.
  EXPECT_EQ(magick("compare -metric AE '" + made + "' '" + loaded + "' null:"), "0");
}

TEST_F(BuildScenes, TheDemoSceneStandsUnderItsSky) {
  const std::string demo = screenshot("demo.png", kDemoScene);
  for (int x : {25, 400, 775}) expectSky(demo, x, 2);
}

}  // namespace
}  // namespace Tarnwick::Test
