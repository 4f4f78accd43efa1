// What a scene's content makes is charged to the scene when it is made,
// whenever that is, and given back when it goes: scene files made with the
// engine's own calls, opened by the application as the user opens them and
// played frame by frame through the recording renderer on a virtual clock.
// Copy connections that give movie textures and panels large sources after
// the scene has landed are held to its allowance; a scene that swaps its
// sources for as long as it runs holds what it held; no scene, whoever
// opened it, passes the ceiling; memory that cannot be had refuses the
// content that asked for it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/movie_player.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/core/scene_ledger.h"
#include "scene/core/stored_actions.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/material/texture_movie.h"
#include "scene/material/texture_text.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/panel.h"
#include "scene/node/sprite.h"
#include "tests/application/scene_play.h"
#include "tests/movie/movie_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/debug_capture.h"
#include "tests/support/program_run.h"
#include "tests/support/shell.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/object/connection.h"
#include "util/store/file_manager.h"
#include "util/event/event.h"
#include "util/value/value.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TW_ASAN 1
#endif

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;

// The scene player's, whose scenes hold no properties left by earlier
// scenes, with scenes of movies and panels that follow sources.
class SceneLedger : public ScenePlay {
 protected:
  void SetUp() override {
    ScenePlay::SetUp();
    app.properties().clear();
  }
  void TearDown() override {
    sceneCeilingSet(0);
    ScenePlay::TearDown();
  }

  // A node under Content-Root that follows `component`'s animation time,
  // so that every frame updates it.
  void pulled(cSceneComponent* component) {
    cNode* follower = keep(new cNodeDummy((component->nameString() + "-Follower").c_str()));
    follower->parentSet(app.contentRoot());
    new Util::cConnectionCopy(follower->attributeValue("animationTime"), component->attributeValue("animationTime"));
  }

  // `n` movie textures without a source, updated every frame, whose source a copy
  // connection takes from the text of the text texture "Source" at every
  // update.
  cTextureText* moviesFollowing(int n, const std::string& source) {
    cTextureText* text = keep(new cTextureText("Source"));
    text->textSet(source);
    for (int i = 0; i < n; ++i) {
      cTextureQT* movie = keep(new cTextureQT(("Movie-" + std::to_string(i)).c_str()));
      pulled(movie);
      new Util::cConnectionCopy(movie->attributeValue("source"), text->attributeValue("text"));
    }
    return text;
  }

  // `n` visible panels without a base image, whose base image a copy
  // connection takes from the bitmap of the texture "Pictures" at every
  // update; that texture holds a picture of `side` x `side`.
  cTextureBitmap* panelsFollowing(int n, int side) {
    cTextureBitmap* pictures = keep(new cTextureBitmap("Pictures"));
    pictures->bitmapSet(picture(side));
    for (int i = 0; i < n; ++i) {
      cNodePanel* panel = keep(new cNodePanel(("Panel-" + std::to_string(i)).c_str()));
      panel->parentSet(app.contentRoot());
      panel->interfacePanelvisibleSet(true);
      new Util::cConnectionCopy(panel->attributeValue("baseImage"), pictures->attributeValue("bitmap"));
    }
    return pictures;
  }

  // A frame's drawing composes each visible panel's picture.
  void panelsDraw() {
    const Util::cFiringScope drawing;
    for (cNodePanel* panel : all<cNodePanel>())
      if (panel->interfacePanelvisible()) panel->compose(nullptr);
  }

  static cRefPtr<Util::cImage> picture(int side) {
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {side, side}));
    return image;
  }

  template <class T>
  static std::vector<T*> all() {
    std::vector<T*> out;
    for (const cRefPtr<cSceneComponent>& component : cScene::current()->components())
      if (auto* of = dynamic_cast<T*>(component.get())) out.push_back(of);
    return out;
  }
  static int moviesPlaying() {
    int n = 0;
    for (cTextureQT* movie : all<cTextureQT>()) n += movie->hasMovie();
    return n;
  }
  static int panelsComposed() {
    int n = 0;
    for (cNodePanel* panel : all<cNodePanel>()) n += panel->interfacePanelvisible() && panel->composed();
    return n;
  }
};

// What the player of a 7680 x 4320 movie holds, its frames shown at the
// texture's 8192 x 8192: what it asks its charge for, refused, so that
// nothing is decoded.
uint64_t playerBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t held = 0;
  Platform::cMoviePlayer::open(std::move(bytes), nullptr, [&](Platform::cMoviePlayer::tHold& hold) {
    hold.shownWidth = hold.shownHeight = 8192;
    held = hold.bytes();
    return false;
  });
  return held;
}

// What one movie of the 7680 x 4320 fixture holds: its file, its player's
// decoder and frames, the frame image, and the texture of 8192 x 8192 with
// the placeholder beside it.
uint64_t movieBytes(const std::string& file) {
  const uint64_t texture = uint64_t(8192) * 8192 * 4;
  return fs::file_size(file) + playerBytes(file) + 3 * texture;
}

// The scene a user found: movie textures with no source, given the path of
// a large movie by copy connections after the scene has landed. Each would
// hold more than its allowance leaves: none opens, each said once in the
// log, and what the scene holds stays where it was when it landed.
TEST_F(SceneLedger, CopyConnectionsGiveMoviesNoMoreThanTheAllowance) {
  const std::string movie = movieFixture("8k.mov");
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  ASSERT_GT(movieBytes(movie), kStoredAddBytesMax);
  moviesFollowing(12, movie);
  saveAndOpen(dir / "movies.vexa");
  const uint64_t landed = sceneLedger()->held();
  EXPECT_LT(landed, uint64_t(32) << 20) << "the file and its content are small";

  cDebugCapture log;
  frames(5);
  EXPECT_EQ(all<cTextureQT>().size(), 12u);
  EXPECT_EQ(moviesPlaying(), 0);
  EXPECT_EQ(sceneLedger()->held(), landed);
  EXPECT_TRUE(log.has("Movie of \"Movie-0\" is not made: its ")) << log.text();
  EXPECT_TRUE(log.has("its scene may still hold (its allowance is ")) << log.text();
  EXPECT_LE(log.count("is not made"), 12u) << "a line at the first refusal and at each power of two";
}

// The same with panels: copy connections give each a picture whose
// composed picture, hit image and texture at draw time are charged, and
// those past the allowance are not drawn.
TEST_F(SceneLedger, CopyConnectionsGivePanelsNoMoreThanTheAllowance) {
  // 4 bytes a pixel for the picture and the texture each, 1 for the hit image.
  constexpr int kSide = 2048;
  constexpr uint64_t kEach = uint64_t(kSide) * kSide * 9;
  panelsFollowing(12, kSide);
  saveAndOpen(dir / "panels.vexa");
  const uint64_t landed = sceneLedger()->held();

  cDebugCapture log;
  frames(3);
  panelsDraw();
  const int fit = int((sceneAllowance() - landed) / kEach);
  ASSERT_LT(fit, 12);
  EXPECT_EQ(panelsComposed(), fit);
  EXPECT_LE(sceneLedger()->held(), sceneAllowance());
  EXPECT_TRUE(log.has("Panel of \"Panel-")) << log.text();
  EXPECT_TRUE(log.has("is not made: its ")) << log.text();
}

// A slideshow: the scene swaps its movie and its panel's picture for
// others of other sizes at every update, a thousand times. None is
// refused, and it holds at the end what it held after the first swaps; a
// charge that was not given back would pass the allowance long before.
TEST_F(SceneLedger, AThousandSwapsOfMoviesAndPicturesHoldWhatTheFirstHeld) {
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  const std::string movies[] = {movieFixture("red.mov"), movieFixture("src.mov")};
  moviesFollowing(1, movies[0]);
  panelsFollowing(1, 256);
  saveAndOpen(dir / "slideshow.vexa");
  const std::vector<cTextureText*> texts = all<cTextureText>();
  cTextureText* text = nullptr;
  for (cTextureText* t : texts) text = t->nameString() == "Source" ? t : text;
  cTextureBitmap* pictures = nullptr;
  for (cTextureBitmap* t : all<cTextureBitmap>()) pictures = t->nameString() == "Pictures" ? t : pictures;
  ASSERT_TRUE(text && pictures);
  const cRefPtr<Util::cImage> images[] = {picture(256), picture(512)};

  cDebugCapture log;
  uint64_t first = 0;
  for (int swap = 0; swap < 1000; ++swap) {
    text->textSet(movies[swap % 2]);
    pictures->bitmapSet(images[swap % 2]);
    frames(1);
    panelsDraw();
    ASSERT_EQ(moviesPlaying(), 1) << swap;
    ASSERT_EQ(panelsComposed(), 1) << swap;
    if (swap == 1) first = sceneLedger()->held();
  }
  EXPECT_EQ(sceneLedger()->held(), first);
  EXPECT_FALSE(log.has("is not made")) << log.text();
}

// A movie opened holds its file, both frame buffers, an estimate of its
// decoder's frames and the frame image, all charged before they are made,
// and gives them back when it closes.
TEST_F(SceneLedger, AMovieIsChargedWhatItHoldsWhileItPlays) {
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  const std::string movie = movieFixture("8k.mov");
  const uint64_t before = sceneLedger()->held();
  cRefPtr<cTextureQT> texture(new cTextureQT("Eight-K"));
  texture->setMovie(movie);
  ASSERT_TRUE(texture->hasMovie());
  EXPECT_EQ(sceneLedger()->held() - before, movieBytes(movie));
  EXPECT_GE(playerBytes(movie), uint64_t(8192) * 8192 * 8 + uint64_t(7680) * 4320 * 3 / 2)
      << "two frames of 4 bytes a pixel and at least one decoded picture";
  texture->setMovie("");
  EXPECT_EQ(sceneLedger()->held() - before, uint64_t(8192) * 8192 * 4 * 2)
      << "the texture keeps its size, and room for the placeholder of the next movie";
  texture = nullptr;
  EXPECT_EQ(sceneLedger()->held(), before);
}

// No scene passes the ceiling, whoever opened it: a scene of textures of
// declared sizes opened by the user keeps those that fit and makes none of
// the rest, naming the ceiling; the same holds for what code makes.
TEST_F(SceneLedger, NoSceneHoldsMoreThanTheCeiling) {
  constexpr uint64_t kTexture = uint64_t(1024) * 1024 * 4;
  for (int i = 0; i < 10; ++i) {
    cTextureBitmap* texture = keep(new cTextureBitmap(("Declared-" + std::to_string(i)).c_str()));
    texture->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, 1024, 1024, 0);
    pulled(texture);
  }
  save(dir / "textures.vexa");
  sceneCeilingSet(4 * kTexture + kTexture / 2);

  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile((dir / "textures.vexa").c_str(), nullptr));
  int made = 0;
  for (cTexture* texture : all<cTexture>())
    if (texture->nameString().starts_with("Declared-")) made += texture->width() == 1024;
  EXPECT_GE(made, 3);
  EXPECT_LE(made, 4);
  EXPECT_LE(sceneLedger()->held(), sceneCeiling());
  EXPECT_TRUE(log.has("no scene may hold more than " + std::to_string(sceneCeiling()) + " bytes")) << log.text();
  frames(2);

  // Code is held to the ceiling alone.
  cRefPtr<cTextureBitmap> big(new cTextureBitmap("Big"));
  big->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, 2048, 2048, 0);
  EXPECT_EQ(big->width(), 0u);
  sceneCeilingSet(0);
  big->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, 4096, 4096, 0);
  EXPECT_EQ(big->width(), 4096u) << "past the allowance, within the machine's ceiling";
}

// Memory that cannot be had refuses the content that asked for it: in a
// child whose address space is too small for the 8K movie's frames, the
// texture stays empty, the log says why, and the child goes on.
TEST_F(SceneLedger, AnAllocationThatFailsRefusesTheMovie) {
#if TW_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory takes the whole address space";
#endif
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  const std::string movie = movieFixture("8k.mov");
  sceneCeilingSet(uint64_t(1) << 40);
  const pid_t child = forkTied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit now{};
    ::getrlimit(RLIMIT_AS, &now);
    // What the process has mapped and 256 MiB more: not the frames'.
    uint64_t mapped = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %" SCNu64, &mapped) == 1) mapped *= 1024;
      std::fclose(status);
    }
    const rlimit limit{rlim_t(mapped + (uint64_t(256) << 20)), now.rlim_max};
    if (mapped == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    cDebugCapture log;
    cRefPtr<cTextureQT> texture(new cTextureQT("Eight-K"));
    texture->setMovie(movie);
    const bool refused = !texture->hasMovie() && log.has("Movie: ");
    texture = nullptr;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The scenes a user found, opened in mobuview: twelve movie textures given
// an 8K movie, and forty panels given a picture of 4096 x 4096, by copy
// connections. The viewer refuses what passes the allowance, says so, and
// ends as asked within an address space of 3 GiB, where each scene would
// ask for more than 5 GiB.
TEST_F(SceneLedger, TheViewerOpensScenesThatGiveLargeSourcesAndStaysWithinThem) {
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  moviesFollowing(12, movieFixture("8k.mov"));
  saveAndRenew(dir / "movies.vexa");
  panelsFollowing(40, 4096);
  save(dir / "panels.vexa");

  const char* sanitizer = std::getenv("ASAN_OPTIONS");
#if TW_ASAN
  const std::string limit;
#else
  const std::string limit = "prlimit --as=" + std::to_string(uint64_t(3) << 30) + " ";
#endif
  for (const char* scene : {"movies.vexa", "panels.vexa"}) {
    SCOPED_TRACE(scene);
    const fs::path err = dir / "err";
    const int status = shellRun(
        "env -u EGL_PLATFORM ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") + "' HOME='" + dir.string() +
        "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
        "' TARNWICK_DEBUG_OUTPUT=1 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 " + limit + "'" + TW_MOBUVIEW +
        "' --frames 10 '" + (dir / scene).string() + "' >/dev/null 2>'" + err.string() + "'");
    const std::string log = fileText(err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("is not made: its "), std::string::npos) << log;
    EXPECT_EQ(log.find("Out_of memory"), std::string::npos) << log;
  }
}

// Writes the scene-file fuzz target's seeds of movies and panels given
// their sources by copy connections:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSceneFileSeeds.
TEST_F(SceneLedger, DISABLED_WriteSceneFileSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const fs::path corpus = fs::path(source) / "fuzz/scene_file/corpus";
  moviesFollowing(2, "movie.mov");
  saveAndRenew(corpus / "movies_by_connections");
  panelsFollowing(2, 64);
  save(corpus / "panels_by_connections");
}

}  // namespace
}  // namespace Tarnwick::Test
