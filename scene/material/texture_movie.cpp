#include "scene/material/texture_movie.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "platform/media/movie_player.h"
#include "util/file/file.h"
#include "util/file/read_budget.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;
using Platform::cMoviePlayer;

namespace {

// What a texture shows until its movie's first frame arrives: green, and
// transparent.
constexpr uint32_t kPlaceholderPixel = 0x0000FF00u;

// The whole file; false, with a log line, when it cannot be read or is
// larger than any movie may be. Where no read counts its bytes, `charge` is
// asked for its size before any of it is read.
bool fileRead(const std::string& path, std::vector<uint8_t>& bytes, const std::function<bool(uint64_t)>& charge) {
  cRefPtr<cFile> file = cFileManager::instance()->open(path.c_str(), cStore::eOpenRead, 0);
  if (!file) {
    logError("Movie: cannot open \"%s\"\n", path.c_str());
    return false;
  }
  unsigned left = 0;
  const bool sized = file->remaining(left);
  if (sized && left > cMoviePlayer::kFileMax) {
    logError("Movie: \"%s\" is too large\n", path.c_str());
    return false;
  }
  if (!cReadBudget::inForce() && !charge(sized ? left : cMoviePlayer::kFileMax)) return false;
  // Read with a scene, the movie's bytes count as the scene's own, and a
  // movie they would pass is not taken in whole.
  file = cReadBudget::file(file);
  bytes.reserve(std::min<uint64_t>(left, cReadBudget::left()));
  std::vector<uint8_t> chunk(1 << 16);
  try {
    for (;;) {
      const unsigned n = file->read(chunk.data(), unsigned(chunk.size()));
      if (n == 0 && sized && bytes.size() < left) {
        logError("Movie: \"%s\" takes in more than its read may\n", path.c_str());
        return false;
      }
      if (n == 0) return true;
      if (bytes.size() + n > cMoviePlayer::kFileMax) {
        logError("Movie: \"%s\" is too large\n", path.c_str());
        return false;
      }
      bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    }
  } catch (const cFileException&) {
    logError("Movie: cannot read \"%s\"\n", path.c_str());
    return false;
  }
}

cRefPtr<cImage> imageMake(int width, int height) {
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {width, height}));
  return image;
}

}  // namespace

// One open movie: the player and the frame image it copies its frames into,
// of the texture's size: the player scales each frame to it as it converts
// it, so that the whole movie fills the texture.
struct cTextureQT::tMovie {
  std::unique_ptr<cMoviePlayer> player;
  cRefPtr<cImage> frame;
  cRefPtr<cImage> placeholder;  // of the texture's size
};

tAttributeTable cTextureQT::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("source", &cTextureQT::source, &cTextureQT::setMovie),
  };
  return table.entries();
}

cComponentDescription cTextureQT::description_("TextureQT", &cTextureVideo::description_,
                                               &createInstance<cTextureQT>, &cTextureQT::attributeTable);

cTextureQT::cTextureQT(const char* name) : cTextureVideo(name) {}

cTextureQT::~cTextureQT() { movieClose(); }

cStream& cTextureQT::serialize(cStream& stream) {
  cTexture::serialize(stream);
  stream.serialize(source_);
  // The stored source is opened as it stands, or as the search finds it.
  if (stream.isLoading()) setMovie(source_);
  return stream;
}

uint64_t cTextureQT::bytesBeside() const {
  // Kept while the movie plays.
  return cPixelFormat::levelBytes(ePixelFormatB8G8R8A8, width_, height_);
}

void cTextureQT::restore(Renderer::cRenderer* renderer) {
  cTextureVideo::restore(renderer);
  if (buffer_ && movie_ && movie_->placeholder) buffer_->fill(movie_->placeholder);
}

void cTextureQT::updateSelf(Base::tTime) {
  if (!movie_ || !buffer_) return;
  cMoviePlayer& player = *movie_->player;
  const std::string failure = player.failure();
  if (failure.empty() && player.isDone()) {
    player.start();
    player.goToBeginning();
    player.start();
    return;
  }
  cImageRaster& raster = movie_->frame->raster(0, 0);
  player.frameCopy(raster.data(), size_t(raster.pitch()));
  buffer_->fill(movie_->frame);
  // A frame past what the movie was charged for stops it: the texture keeps
  // the last frame decoded before it.
  if (!failure.empty()) {
    logError("Movie: \"%s\" stops: %s\n", source_.c_str(), failure.c_str());
    movieClose();
  }
}

void cTextureQT::play() {
  if (movie_) movie_->player->start();
}

void cTextureQT::stop() {
  if (movie_) movie_->player->stop();
}

void cTextureQT::rewind() {
  if (!movie_) return;
  movie_->player->start();
  movie_->player->goToBeginning();
}

void cTextureQT::restartIfDone() {
  if (!movie_ || !movie_->player->isDone()) return;
  movie_->player->goToBeginning();
  movie_->player->start();
}

// `path` may be source_ itself (as after loading): then the path the search
// finds is the one opened.
void cTextureQT::setMovie(const std::string& path) {
  // The source the texture holds, playing or refused, is not looked for
  // or opened again: a connection that sets it at every update costs
  // nothing, and the movie plays on.
  if (path == given_ || path == held_) return;
  given_ = path;
  source_ = path;
  cFileManager* files = cFileManager::instance();
  // An empty path only closes the movie: there is nothing to look for.
  if (!path.empty() && !files->exists(path.c_str())) {
    std::string found;
    if (files->exists(pathName(path.c_str()).c_str(), "swf,mov", found))
      source_ = found;
    else
      cLogManager::instance()->log(1, 1, "%s\n", kNotFoundText);
  }
  held_ = source_;
  movieClose();
  if (path.empty()) return;
  std::unique_ptr<tMovie> movie = movieOpen(path);
  if (!movie) {
    movieCharge_.release();
    return;
  }
  // The frames were made at the texture's size.
  formatSet(eKind2D, ePixelFormatB8G8R8A8, unsigned(movie->player->shownWidth()),
            unsigned(movie->player->shownHeight()), 0);
  // A texture refused its size keeps none: no movie plays on it.
  if (!width_ || !height_) {
    movieCharge_.release();
    return;
  }
  movie->placeholder = imageMake(int(width_), int(height_));
  if (movie->placeholder) {
    cImageRaster& raster = movie->placeholder->raster(0, 0);
    for (int y = 0; y < raster.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(raster.data() + size_t(y) * size_t(raster.pitch()));
      std::fill(row, row + raster.width(), kPlaceholderPixel);
    }
    if (buffer_) buffer_->fill(movie->placeholder);
  }
  movie_ = std::move(movie);
  movie_->player->start();
}

std::unique_ptr<cTextureQT::tMovie> cTextureQT::movieOpen(const std::string& path) {
  // One charge for all the movie holds, made larger as what it holds is
  // known: its file where no read counts it, then with what its player
  // holds (its decoder's pictures and its frames, scaled to the texture's
  // size) and the frame image, before they are made.
  uint64_t fileBytes = 0;
  bool refused = false;
  const auto fileCharge = [&](uint64_t bytes) { return madeCharge(movieCharge_, fileBytes = bytes, "Movie"); };
  const auto playerCharge = [&](cMoviePlayer::tHold& hold) {
    const unsigned width = powerOfTwoCeiling(unsigned(hold.width)), height = powerOfTwoCeiling(unsigned(hold.height));
    hold.shownWidth = int(width);
    hold.shownHeight = int(height);
    refused = !madeCharge(movieCharge_,
                          fileBytes + hold.bytes() + cPixelFormat::levelBytes(ePixelFormatB8G8R8A8, width, height),
                          "Movie");
    return !refused;
  };
  try {
    std::vector<uint8_t> bytes;
    if (!fileRead(path, bytes, fileCharge)) return nullptr;
    if (fileBytes) fileBytes = bytes.size();
    std::string error;
    auto movie = std::make_unique<tMovie>();
    movie->player = cMoviePlayer::open(std::move(bytes), &error, playerCharge);
    if (!movie->player) {
      // A refused charge has said so already, thinned with the others.
      if (!refused) logError("Movie: cannot play \"%s\": %s\n", path.c_str(), error.c_str());
      return nullptr;
    }
    movie->frame = imageMake(movie->player->shownWidth(), movie->player->shownHeight());
    if (!movie->frame) {
      logError("Movie: no frame image for \"%s\"\n", path.c_str());
      return nullptr;
    }
    return movie;
  } catch (const std::bad_alloc&) {
    logError("Movie: no memory to play \"%s\"\n", path.c_str());
    return nullptr;
  }
}

void cTextureQT::movieClose() {
  if (!movie_) return;
  movie_->player->activeSet(false);
  movie_->player->stop();
  movie_.reset();
  movieCharge_.release();
}

}  // namespace Tarnwick::Scene
