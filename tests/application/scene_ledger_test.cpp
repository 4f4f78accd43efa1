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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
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
#include "util/event/action_origin.h"
#include "scene/animation/timeline.h"
#include "util/value/value.h"

#include "tests/support/sanitizer.h"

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
    const cSceneDoing drawing;
    for (cNodePanel* panel : all<cNodePanel>())
      if (panel->interfacePanelvisible()) panel->compose(nullptr);
  }

  // `n` buttons of a panel under Content-Root, each updated every frame,
  // whose mask a copy connection takes from the bitmap of the texture
  // "Pictures" at every update; that texture holds a mask picture of
  // `side` x `side`.
  void masksFollowing(int n, int side) {
    cTextureBitmap* pictures = keep(new cTextureBitmap("Pictures"));
    pictures->bitmapSet(maskPicture(side));
    cNodePanel* panel = keep(new cNodePanel("Masks"));
    panel->parentSet(app.contentRoot());
    for (int i = 0; i < n; ++i) {
      cRefPtr<cButton> button(new cButton(("Button-" + std::to_string(i)).c_str()));
      panel->buttonAdd(button);
      pulled(button.get());
      new Util::cConnectionCopy(button->attributeValue("mask"), pictures->attributeValue("bitmap"));
    }
  }
  static int masksMade() {
    int n = 0;
    for (cButton* button : all<cButton>()) n += button->mask() != nullptr;
    return n;
  }
  // One byte a pixel, every one set: the mask is the whole picture.
  static cRefPtr<Util::cImage> maskPicture(int side) {
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatL8, Base::cBounds2<int>({0, 0}, {side, side}));
    if (!image) return nullptr;
    Util::cImageRaster& raster = image->raster(0, 0);
    for (int y = 0; y < side; ++y) std::memset(raster.pixelAddress(0, y), 1, size_t(side));
    return image;
  }
  // Limits this process's address space to what it has mapped and `more`.
  static bool addressSpaceLeft(uint64_t more) {
    rlimit now{};
    ::getrlimit(RLIMIT_AS, &now);
    uint64_t mapped = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %" SCNu64, &mapped) == 1) mapped *= 1024;
      std::fclose(status);
    }
    const rlimit limit{rlim_t(mapped + more), now.rlim_max};
    return mapped != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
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

// What mobuview did with a scene, played `frames` frames with its own
// HOME and XDG folders, within `addressSpace` bytes of address space (not
// under the sanitizer, whose shadow takes more): how it ended, its log,
// and the most it held resident, in bytes.
struct tViewerRun {
  int status = -1;
  std::string log;
  uint64_t residentPeak = 0;
};
// Runs a program (argv[2] on) and writes the most it held resident, in KiB,
// to argv[1]; exits as it did.
constexpr const char* kPeakOfChild =
    "import resource, subprocess, sys\n"
    "status = subprocess.call(sys.argv[2:])\n"
    "open(sys.argv[1], \"w\").write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
    "sys.exit(status if status >= 0 else 128 - status)\n";
tViewerRun viewerRun(const fs::path& scene, uint64_t addressSpace, int frames) {
  const fs::path dir = scene.parent_path();
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
#if TW_ASAN
  const std::string limit;
  (void)addressSpace;
#else
  const std::string limit = "prlimit --as=" + std::to_string(addressSpace) + " ";
#endif
  const fs::path err = dir / "err", peak = dir / "peak";
  tViewerRun run;
  run.status = shellRun("env -u EGL_PLATFORM ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") + "' HOME='" +
                        dir.string() + "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_DATA_HOME='" +
                        (dir / "data").string() +
                        "' TARNWICK_DEBUG_OUTPUT=1 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 python3 -c '" + kPeakOfChild +
                        "' '" + peak.string() + "' " + limit + "'" + TW_MOBUVIEW + "' --frames " +
                        std::to_string(frames) + " '" + scene.string() + "' >/dev/null 2>'" + err.string() + "'");
  run.log = fileText(err);
  run.residentPeak = uint64_t(std::strtoull(fileText(peak).c_str(), nullptr, 10)) * 1024;
  return run;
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
    // What the process has mapped and 256 MiB more: not the frames'.
    if (!addressSpaceLeft(uint64_t(256) << 20)) ::_exit(2);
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

  for (const char* scene : {"movies.vexa", "panels.vexa"}) {
    SCOPED_TRACE(scene);
    const tViewerRun run = viewerRun(dir / scene, uint64_t(3) << 30, 10);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    EXPECT_NE(run.log.find("is not made: its "), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Out_of memory"), std::string::npos) << run.log;
  }
}

// A movie file whose frames do not decode: the 8K fixture with the
// payload of its "mdat" box zeroed, so that it declares 7680 x 4320 and
// holds no picture. Empty when the box is not found.
std::string undecodableMovie(const fs::path& dir) {
  std::string bytes = fileText(movieFixture("8k.mov"));
  const size_t box = bytes.find("mdat");
  if (box == std::string::npos || box < 4) return {};
  const auto byte = [&](size_t at) { return uint32_t(uint8_t(bytes[at])); };
  const uint32_t size = byte(box - 4) << 24 | byte(box - 3) << 16 | byte(box - 2) << 8 | byte(box - 1);
  if (size < 8 || box - 4 + size > bytes.size()) return {};
  std::fill(bytes.begin() + std::ptrdiff_t(box + 4), bytes.begin() + std::ptrdiff_t(box - 4 + size), '\0');
  const fs::path file = dir / "undecodable.mov";
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

// What the read of a scene gave back before it landed is not what the
// scene holds: a scene of five movie textures whose 8K movie has no frame
// that decodes (each charged its frames while it opens, given back when
// the open fails), and one of textures stored at 16384 x 16384 whose movie
// is 320 x 240 (charged at the size stored, given back when the movie sets
// its own). Each lands with the allowance of what it holds and 256 MiB,
// and a texture of 1 GiB that its action makes is refused; content later
// in the same file is not refused for what was given back before it.
TEST_F(SceneLedger, TheAllowanceIsWhatTheSceneHoldsAsItLands) {
  if (movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  const std::string undecodable = undecodableMovie(dir);
  ASSERT_FALSE(undecodable.empty());
  constexpr unsigned kStored = 16384;
  constexpr uint64_t kStoredBytes = uint64_t(kStored) * kStored * 4;
  for (int i = 0; i < 5; ++i) {
    cTextureQT* movie = keep(new cTextureQT(("Undecodable-" + std::to_string(i)).c_str()));
    movie->setMovie(undecodable);
    pulled(movie);
  }
  saveAndRenew(dir / "undecodable.vexa");
  for (int i = 0; i < 3; ++i) {
    cTextureQT* movie = keep(new cTextureQT(("Stored-" + std::to_string(i)).c_str()));
    movie->setMovie(movieFixture("red.mov"));
    movie->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, kStored, kStored, 0);
    pulled(movie);
  }
  save(dir / "stored.vexa");
  // Room for what each holds once and a half, not for all it took.
  sceneCeilingSet(3 * kStoredBytes);

  for (const char* scene : {"undecodable.vexa", "stored.vexa"}) {
    SCOPED_TRACE(scene);
    cDebugCapture log;
    ASSERT_TRUE(app.sceneLoadFile((dir / scene).c_str(), nullptr)) << log.text();
    const uint64_t held = sceneLedger()->held();
    EXPECT_LT(held, uint64_t(64) << 20) << "the files and what their movies hold";
    // What its start gave back since it landed aside.
    EXPECT_GE(sceneAllowance(), held + kStoredAddBytesMax);
    EXPECT_LE(sceneAllowance(), held + kStoredAddBytesMax + 4096);
    EXPECT_FALSE(log.has("is not made")) << log.text();
    for (cTextureQT* movie : all<cTextureQT>()) {
      if (movie->nameString().starts_with("Stored-")) {
        EXPECT_TRUE(movie->hasMovie()) << movie->nameString();
      }
    }

    // The scene's own action asks for a texture of 1 GiB.
    const Util::cActionOrigin::cScope action(std::make_shared<const Util::cActionOrigin>(dir.string() + "/"));
    cRefPtr<cTextureBitmap> big(new cTextureBitmap("Big"));
    big->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, kStored, kStored, 0);
    EXPECT_EQ(big->width(), 0u);
    EXPECT_TRUE(log.has("Texture of \"Big\" is not made: its " + std::to_string(kStoredBytes) + " bytes pass the "))
        << log.text();
  }
}

// One picture of 2048 x 2048 given as the mask of 160 buttons by copy
// connections at every update: each mask is charged as it is made, those
// past the allowance are refused with a line, and a picture given again
// changes nothing, so the scene holds at the tenth frame what it held at
// the second.
TEST_F(SceneLedger, MasksGivenOnePictureAtEveryUpdateStayWithinTheAllowance) {
  masksFollowing(160, 2048);
  saveAndOpen(dir / "masks.vexa");
  cDebugCapture log;
  frames(2);
  const uint64_t held = sceneLedger()->held();
  EXPECT_LE(held, sceneAllowance());
  const int made = masksMade();
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 160);
  EXPECT_TRUE(log.has("Mask of \"Button-")) << log.text();
  EXPECT_TRUE(log.has("is not made: its 4194304 bytes pass the ")) << log.text();
  frames(8);
  EXPECT_EQ(sceneLedger()->held(), held);
  EXPECT_EQ(masksMade(), made);
}

// The scene a user found, in mobuview: 160 buttons whose masks copy
// connections set from one picture of 4096 x 4096 at every update. The
// viewer refuses the masks past the allowance with a line, holds well
// under 1.5 GiB and ends as asked within 2 GiB of address space.
TEST_F(SceneLedger, TheViewerGivesMasksOnePictureAtEveryUpdateWithinItsBounds) {
  masksFollowing(160, 4096);
  app.publishFileCompressedSet(true);
  save(dir / "masks.vexa");
  ASSERT_LT(fs::file_size(dir / "masks.vexa"), uint64_t(1) << 20);
  const tViewerRun run = viewerRun(dir / "masks.vexa", uint64_t(2) << 30, 4);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
  EXPECT_NE(run.log.find("Mask of \"Button-"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("is not made: its "), std::string::npos) << run.log;
#if !TW_ASAN
  EXPECT_LT(run.residentPeak, uint64_t(3) << 29);
#endif
}

// Memory that runs out where a setter makes content refuses that content:
// in a child whose address space leaves no room for a mask of 64 MiB, the
// copy connection's mask is not made, the log says so, and the next frame
// goes on.
TEST_F(SceneLedger, AMaskThatMemoryCannotHoldIsRefusedAndTheFramesGoOn) {
#if TW_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory takes the whole address space";
#endif
  masksFollowing(1, 8192);
  frames(1);
  sceneCeilingSet(uint64_t(1) << 40);
  const pid_t child = forkTied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first frame made the mask within the allowance; a picture given
    // anew, once that mask is gone, asks for one where there is no room.
    cTextureBitmap* pictures = all<cTextureBitmap>().front();
    for (cTextureBitmap* t : all<cTextureBitmap>()) pictures = t->nameString() == "Pictures" ? t : pictures;
    const cRefPtr<Util::cImage> again = maskPicture(8192);
    pictures->bitmapSet(nullptr);
    frames(1);
    if (!again || masksMade() != 0 || !addressSpaceLeft(uint64_t(32) << 20)) ::_exit(2);
    cDebugCapture log;
    pictures->bitmapSet(again);
    frames(1);
    const bool refused = masksMade() == 0 && log.has("Mask of \"Button-0\" is not made: memory ran out");
    const uint64_t updates = app.scene()->world()->lastUpdateTime();
    frames(1);
    ::_exit(refused && app.scene()->world()->lastUpdateTime() > updates ? 0 : refused ? 3 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A node whose update runs out of memory.
class cNodeOutOfMemory : public cNodeDummy {
 public:
  using cNodeDummy::cNodeDummy;
  void updateOwned(Base::tTime) override { throw std::bad_alloc(); }
};

// As a last net, an update that memory runs out in is logged and the frame
// goes on: the nodes after it are updated, frame after frame.
TEST_F(SceneLedger, AnUpdateThatRunsOutOfMemoryIsLoggedAndTheFrameGoesOn) {
  cNode* failing = keep(new cNodeOutOfMemory("Failing"));
  failing->parentSet(app.contentRoot());
  cTimeline* clock = keep(new cTimeline("Clock"));
  clock->outSet(Base::tTime(2000u));
  clock->freeRunningSet(true);
  cNode* after = keep(new cNodeDummy("After"));
  after->parentSet(app.contentRoot());
  new Util::cConnectionCopy(after->attributeValue("animationTime"), clock->attributeValue("output"));
  cDebugCapture log;
  frames(3);
  EXPECT_TRUE(log.has("Memory ran out in its update of \"Failing\"")) << log.text();
  const Base::tTime time = after->animationTime();
  EXPECT_GT(time, Base::tTime(0)) << "the nodes after it are updated";
  frames(1);
  EXPECT_GT(after->animationTime(), time);
}

// Writes the scene-file fuzz target's seeds of movies, panels and button
// masks given their sources by copy connections:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSceneFileSeeds.
TEST_F(SceneLedger, DISABLED_WriteSceneFileSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const fs::path corpus = fs::path(source) / "fuzz/scene_file/corpus";
  moviesFollowing(2, "movie.mov");
  saveAndRenew(corpus / "movies_by_connections");
  panelsFollowing(2, 64);
  saveAndRenew(corpus / "panels_by_connections");
  masksFollowing(3, 64);
  save(corpus / "masks_by_connections");
}

}  // namespace
}  // namespace Tarnwick::Test
