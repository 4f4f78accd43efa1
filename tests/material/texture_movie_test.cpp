// Movie textures, playing movies made by the ffmpeg program, through the
// recording renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/movie_player.h"
#include "scene/core/scene_ledger.h"
#include "scene/material/texture_movie.h"
#include "scene/material/texture_text.h"
#include "tests/material/material_fixture.h"
#include "tests/movie/movie_fixtures.h"
#include "tests/support/vector_file.h"
#include "util/object/connection.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Tarnwick::Test::cLogLines;
using Tarnwick::Test::cMovieTestClock;
using Tarnwick::Test::cRecordingTextureBuffer;
using Util::cImage;
using Util::cRefPtr;
namespace fs = std::filesystem;

namespace {

using tBytes = std::vector<uint8_t>;

cRecordingTextureBuffer* recorded(const cTexture& texture) {
  return static_cast<cRecordingTextureBuffer*>(texture.buffer().get());
}

// The pixels of an image's first raster, rows as stored, packed.
tBytes pixelsOf(const cRefPtr<cImage>& image) {
  Util::cImageRaster& raster = image->raster(0, 0);
  tBytes out;
  for (int y = 0; y < raster.height(); ++y) {
    const uint8_t* row = raster.data() + size_t(y) * size_t(raster.pitch());
    out.insert(out.end(), row, row + size_t(raster.width()) * 4);
  }
  return out;
}

// Frame n of src.mov (64 x 48) as ffmpeg scales it to the texture's 64 x 64.
tBytes ffmpegFrame(int n) {
  static const tBytes frames = Tarnwick::Test::movieFixtureBytes("src64.bgra");
  const size_t size = 64 * 64 * 4;
  if (frames.size() < size * size_t(n + 1)) return {};
  return tBytes(frames.begin() + ptrdiff_t(size * size_t(n)), frames.begin() + ptrdiff_t(size * size_t(n + 1)));
}

const std::string kAlertLine = std::string(cTextureQT::kNotFoundText) + "\n";

class MovieTextures : public Tarnwick::Test::cMaterialTest {
 protected:
  void SetUp() override {
    cMaterialTest::SetUp();
    if (Tarnwick::Test::movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  }
  void TearDown() override {
    Scene::sceneCeilingSet(0);
    if (!searchPath_.empty()) {
      Util::cFileManager::instance()->pathRemove(searchPath_.c_str());
      std::error_code ignored;
      fs::remove_all(searchPath_, ignored);
    }
    cMaterialTest::TearDown();
  }

  // A search path holding the red movie as "clip.mov".
  std::string searchPathWithClip() {
    char name[] = "/tmp/tw_movie_path_XXXXXX";
    if (!::mkdtemp(name)) return {};
    searchPath_ = name;
    fs::copy_file(Tarnwick::Test::movieFixture("red.mov"), searchPath_ + "/clip.mov");
    Util::cFileManager::instance()->pathAdd((searchPath_ + "/").c_str());
    return searchPath_ + "/clip.mov";
  }

  std::string searchPath_;
};

TEST_F(MovieTextures, RegisteredUnderVideo) {
  const std::string path = "Serializable.Component.SceneComponent.Texture.Video.TextureQT";
  EXPECT_EQ(Util::cSerializableRegistry::instance().find(path), &cTextureQT::description_);
  cRefPtr<Util::cSerializable> made = Util::cSerializable::create(path);
  ASSERT_NE(made, nullptr);
  auto* movie = static_cast<cTextureQT*>(made.get());
  EXPECT_STREQ(movie->name(), "");
  EXPECT_EQ(scene->videoTexturesRegistry(), std::vector<cRefPtr<cTextureVideo>>{movie});
  EXPECT_EQ(movie->attributeValue("source")->toString(), "");
}

TEST_F(MovieTextures, PlaceholderUntilTheFirstUpdateThenTheFrame) {
  cMovieTestClock clock;  // the one-second movie must not end under a slow run
  cRefPtr<cTextureQT> texture(new cTextureQT("movie"));
  texture->setMovie(Tarnwick::Test::movieFixture("red.mov"));
  ASSERT_TRUE(texture->hasMovie());
  EXPECT_EQ(texture->kind(), 0);
  EXPECT_EQ(texture->pixelFormat(), 5);
  EXPECT_EQ(texture->width(), 512u);
  EXPECT_EQ(texture->height(), 256u);
  EXPECT_EQ(texture->flags(), 0u);

  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(renderer->calls(), std::vector<std::string>{"textureCreate(5, 512, 256, 0x0)"});
  ASSERT_EQ(buffer->fills(), 1);
  const tBytes placeholder = pixelsOf(buffer->lastImage());
  ASSERT_EQ(placeholder.size(), 512u * 256u * 4u);
  for (size_t i = 0; i < placeholder.size(); i += 4)
    ASSERT_EQ((tBytes{placeholder[i], placeholder[i + 1], placeholder[i + 2], placeholder[i + 3]}),
              (tBytes{0, 0xFF, 0, 0}));

  // The frame fills the whole texture.
  texture->update();
  ASSERT_EQ(buffer->fills(), 2);
  Util::cImageRaster& frame = buffer->lastImage()->raster(0, 0);
  EXPECT_EQ(frame.width(), 512);
  EXPECT_EQ(frame.height(), 256);
  const tBytes red = pixelsOf(buffer->lastImage());
  for (size_t i = 0; i < red.size(); i += 4)
    ASSERT_EQ((tBytes{red[i], red[i + 1], red[i + 2], red[i + 3]}), (tBytes{0, 0, 0xFF, 0xFF})) << i / 4;
}

// An 8K movie plays as a texture of 8192 x 8192: each update hands the
// buffer the frame due, scaled to 8192 x 8192, red and then blue (JPEG
// pictures, so close to the colours).
TEST_F(MovieTextures, EightKMoviesPlay) {
  cMovieTestClock clock;
  cRefPtr<cTextureQT> texture(new cTextureQT("8K"));
  texture->setMovie(Tarnwick::Test::movieFixture("8k.mov"));
  ASSERT_TRUE(texture->hasMovie());
  EXPECT_EQ(texture->width(), 8192u);
  EXPECT_EQ(texture->height(), 8192u);
  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(renderer->calls(), std::vector<std::string>{"textureCreate(5, 8192, 8192, 0x0)"});

  // The middle pixel of the frame the buffer was given last.
  const auto middle = [&] {
    Util::cImageRaster& frame = buffer->lastImage()->raster(0, 0);
    EXPECT_EQ(frame.width(), 8192);
    EXPECT_EQ(frame.height(), 8192);
    const uint8_t* p = frame.data() + size_t(4096) * size_t(frame.pitch()) + 4096 * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  texture->update();
  const std::vector<int> red = middle();
  EXPECT_TRUE(red[2] > 200 && red[0] < 60 && red[1] < 60);
  clock.setMs(250);
  Platform::cMoviePlayer::task();
  texture->update();
  const std::vector<int> blue = middle();
  EXPECT_TRUE(blue[0] > 200 && blue[1] < 60 && blue[2] < 60);
  EXPECT_EQ(buffer->fills(), 3) << "the placeholder, then a frame at each update";
}

TEST_F(MovieTextures, UpdatesCopyTheFrameDueAndLoopAtTheEnd) {
  cMovieTestClock clock;
  cRefPtr<cTextureQT> texture(new cTextureQT);
  texture->setMovie(Tarnwick::Test::movieFixture("src.mov"));
  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(texture->width(), 64u);
  EXPECT_EQ(texture->height(), 64u);

  clock.setMs(450);
  Platform::cMoviePlayer::task();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(4));

  // Past the end that ffprobe reports, the next update starts the movie
  // again from its beginning, and the update after shows its first frame.
  const uint64_t end = uint64_t(Tarnwick::Test::movieFixtureDurationMs("src"));
  clock.setMs(end + 1);
  Platform::cMoviePlayer::task();
  const int fills = buffer->fills();
  texture->update();
  EXPECT_EQ(buffer->fills(), fills) << "the restarting update fills nothing";
  Platform::cMoviePlayer::task();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(0));
  clock.setMs(end + 1 + 700);
  Platform::cMoviePlayer::task();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(7));

  // Stopped, the frame holds; rewind starts it again from the beginning.
  texture->stop();
  clock.setMs(end + 1 + 900);
  Platform::cMoviePlayer::task();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(7));
  texture->rewind();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(0));
  clock.setMs(end + 1 + 900 + 300);
  Platform::cMoviePlayer::task();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(3));

  // restartIfDone only acts at the end.
  texture->restartIfDone();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(3));
  clock.setMs(end + 1 + 900 + 300 + end);
  texture->restartIfDone();
  texture->update();
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(0));
}

TEST_F(MovieTextures, WithoutAMovieNothingHappens) {
  cRefPtr<cTextureQT> texture(new cTextureQT);
  texture->play();
  texture->stop();
  texture->rewind();
  texture->restartIfDone();
  texture->update();
  EXPECT_FALSE(texture->hasMovie());
  EXPECT_EQ(texture->width(), 0u);
  texture->validate(renderer.get());
  EXPECT_EQ(texture->buffer(), nullptr);
  EXPECT_TRUE(renderer->calls().empty());
}

TEST_F(MovieTextures, EmptyPathClosesAndKeepsTheSize) {
  cLogLines log;
  cRefPtr<cTextureQT> texture(new cTextureQT);
  texture->setMovie(Tarnwick::Test::movieFixture("red.mov"));
  ASSERT_TRUE(texture->hasMovie());
  texture->setMovie("");
  EXPECT_FALSE(texture->hasMovie());
  EXPECT_EQ(texture->source(), "");
  EXPECT_EQ(texture->width(), 512u);
  EXPECT_EQ(texture->height(), 256u);
  EXPECT_TRUE(log.lines.empty()) << log.lines[0].text;
}

TEST_F(MovieTextures, FoundBySearchAndReportedWhenNot) {
  cLogLines log;
  const std::string found = searchPathWithClip();
  ASSERT_FALSE(found.empty());

  // A bare name that a search path holds with ".mov": the source names the
  // file found, without an alert. What is opened is the name as given.
  cRefPtr<cTextureQT> texture(new cTextureQT);
  texture->attributeValue("source")->set(std::string("clip"));
  EXPECT_EQ(texture->source(), found);
  EXPECT_EQ(texture->attributeValue("source")->toString(), found);
  EXPECT_FALSE(log.has(1, kAlertLine));

  // Loading opens the stored source as the search finds it.
  Tarnwick::Test::cTestFileVector file;
  {
    std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
    cRefPtr<cTextureQT> saved(new cTextureQT("saved"));
    saved->setMovie("clip");
    Util::serializeRef(*save, saved);
  }
  Tarnwick::Test::cTestFileVector input(file.bytes_);
  std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &input));
  cRefPtr<cTextureQT> loaded;
  Util::serializeRef(*load, loaded);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->source(), found);
  EXPECT_TRUE(loaded->hasMovie());
  EXPECT_EQ(loaded->width(), 512u);

  // A name found nowhere raises the alert and is still tried; a failed open
  // keeps the texture's description.
  log.lines.clear();
  loaded->setMovie("nowhere-to-be-found");
  EXPECT_TRUE(log.has(1, kAlertLine));
  EXPECT_TRUE(log.has(2, "Movie: cannot open \"nowhere-to-be-found\"\n"));
  EXPECT_FALSE(loaded->hasMovie());
  EXPECT_EQ(loaded->source(), "nowhere-to-be-found");
  EXPECT_EQ(loaded->width(), 512u);
  EXPECT_EQ(loaded->height(), 256u);
}

TEST_F(MovieTextures, FilesThatAreNoMoviesOpenNothing) {
  cLogLines log;
  const std::string found = searchPathWithClip();
  ASSERT_FALSE(found.empty());
  const std::string red = Tarnwick::Test::movieFixture("red.mov");
  const std::pair<const char*, std::string> files[] = {
      {"remote.mov", "http://127.0.0.1:9/red.mov\n"},
      {"list.mov", "ffconcat version 1.0\nfile '" + red + "'\n"},
      {"playlist.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + red + "\n#EXT-X-ENDLIST\n"},
      {"clip.mkv", ""},
  };
  fs::copy_file(Tarnwick::Test::movieFixture("src.mkv"), searchPath_ + "/clip.mkv");
  for (const auto& [name, text] : files) {
    const std::string path = searchPath_ + "/" + name;
    if (!text.empty()) std::ofstream(path) << text;
    cRefPtr<cTextureQT> texture(new cTextureQT);
    log.lines.clear();
    texture->setMovie(path);
    EXPECT_FALSE(texture->hasMovie()) << name;
    EXPECT_EQ(texture->width(), 0u) << name;
    ASSERT_FALSE(log.lines.empty()) << name;
    EXPECT_EQ(log.lines.back().text.rfind("Movie: cannot play \"" + path + "\"", 0), 0u) << log.lines.back().text;
  }
}

TEST_F(MovieTextures, DestructionClosesTheMovie) {
  cRefPtr<cTextureQT> texture(new cTextureQT);
  texture->setMovie(Tarnwick::Test::movieFixture("src.mov"));
  ASSERT_TRUE(texture->hasMovie());
  texture.reset();
  // The task serves no movie that is gone.
  Platform::cMoviePlayer::task();
  EXPECT_TRUE(scene->videoTexturesRegistry().empty());
}

// A copy connection sets a movie texture's source from a text at every
// update. The source it holds, playing or refused, is not opened again:
// the file is removed after the first update, and the movie plays on to
// its last frame; a movie refused the memory it would hold is refused (and
// said) once. Another source closes the movie and opens the new one.
TEST_F(MovieTextures, ASourceSetAgainIsNotOpenedAgain) {
  cMovieTestClock clock;
  cLogLines log;
  char folder[] = "/tmp/tw_movie_again_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  searchPath_ = folder;  // removed at the end
  const std::string clip = searchPath_ + "/clip.mov", refused = searchPath_ + "/refused.mov";
  fs::copy_file(Tarnwick::Test::movieFixture("src.mov"), clip);
  fs::copy_file(Tarnwick::Test::movieFixture("src.mov"), refused);

  cRefPtr<cTextureText> text(new cTextureText("Source"));
  text->textSet(clip);
  cRefPtr<cTextureQT> texture(new cTextureQT("Movie"));
  new Util::cConnectionCopy(texture->attributeValue("source"), text->attributeValue("text"));
  texture->update();
  ASSERT_TRUE(texture->hasMovie());
  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  fs::remove(clip);
  for (int update = 1; update < 100; ++update) {
    clock.setMs(uint64_t(update) * 10);
    Platform::cMoviePlayer::task();
    texture->update();
  }
  EXPECT_TRUE(texture->hasMovie());
  EXPECT_EQ(texture->source(), clip);
  EXPECT_EQ(pixelsOf(buffer->lastImage()), ffmpegFrame(9)) << "the movie played on to its last frame";
  EXPECT_TRUE(log.lines.empty()) << log.lines[0].text;

  // Refused the memory it would hold while it plays, once its stream is
  // read (its file fits): said once, and the file is not looked at again.
  text->textSet("");
  texture->update();
  EXPECT_FALSE(texture->hasMovie());
  log.lines.clear();
  Scene::sceneCeilingSet(Scene::sceneLedger()->held() + fs::file_size(refused) + 1024);
  text->textSet(refused);
  texture->update();
  EXPECT_FALSE(texture->hasMovie());
  fs::remove(refused);
  for (int update = 0; update < 100; ++update) texture->update();
  EXPECT_FALSE(texture->hasMovie());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].text.find("is not made"), std::string::npos) << log.lines[0].text;

  // Another source opens.
  Scene::sceneCeilingSet(0);
  text->textSet(Tarnwick::Test::movieFixture("red.mov"));
  texture->update();
  EXPECT_TRUE(texture->hasMovie());
  EXPECT_EQ(texture->width(), 512u);
}

// A movie whose later frames are larger than the size it declares stops at
// its first frame, says why, and gives back what it held: the texture
// keeps the frame it showed.
TEST_F(MovieTextures, AFrameLargerThanDeclaredStopsTheMovie) {
  cMovieTestClock clock;
  cLogLines log;
  const uint64_t before = Scene::sceneLedger()->held();
  cRefPtr<cTextureQT> texture(new cTextureQT("Grows"));
  texture->setMovie(Tarnwick::Test::movieFixture("grows.mov"));
  ASSERT_TRUE(texture->hasMovie());
  EXPECT_EQ(texture->width(), 16u);
  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  for (const uint64_t ms : {100u, 300u, 500u}) {
    clock.setMs(ms);
    Platform::cMoviePlayer::task();
    texture->update();
  }
  EXPECT_FALSE(texture->hasMovie());
  const tBytes shown = pixelsOf(buffer->lastImage());
  ASSERT_EQ(shown.size(), 16u * 16u * 4u);
  for (size_t i = 0; i < shown.size(); i += 4) ASSERT_TRUE(shown[i + 2] > 200 && shown[i] < 60) << "red, not blue";
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back().text.rfind("Movie: \"" + Tarnwick::Test::movieFixture("grows.mov") + "\" stops: ", 0), 0u)
      << log.lines.back().text;
  texture = nullptr;
  EXPECT_EQ(Scene::sceneLedger()->held(), before);
}

}  // namespace
