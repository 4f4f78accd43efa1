// A texture that plays a QuickTime movie in a loop. The movie is read whole
// into memory when it is set and decoded by the process-wide movie task;
// each update of the texture copies the frame shown now into its buffer.
#pragma once

#include <memory>
#include <string>

#include "scene/material/texture.h"

namespace Tarnwick::Scene {

class cTextureQT : public cTextureVideo {
  TW_COMPONENT(cTextureQT)

 public:
  // The text of the alert when a movie cannot be found.
  static constexpr const char* kNotFoundText =
      "Vantiro currently only supports QuickTime\t.mov file format for animated textures";

  explicit cTextureQT(const char* name = nullptr);
  // Closes the movie.
  ~cTextureQT() override;

  // The texture part, then the source; loading then sets the movie from the
  // loaded source.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The base restore; a new buffer shows the placeholder until the next
  // update brings the movie's frame.
  void restore(Renderer::cRenderer* renderer) override;
  // With a movie and a buffer: a movie at its end starts again from its
  // beginning; otherwise the frame shown now fills the buffer.
  void updateSelf(Base::tTime previous) override;

  void play() override;
  void stop() override;
  // Starts the movie, then moves it to its beginning.
  void rewind() override;
  // A movie at its end goes to its beginning and starts again.
  void restartIfDone() override;
  // Closes the movie and opens the one at `path` (found along the search
  // paths by its bare name when no store holds the name itself); an empty
  // path only closes; the source the texture holds, playing or refused,
  // is left as it is. The texture takes the next powers of two of the
  // movie's size, which its frames are scaled to fill, and starts playing.
  void setMovie(const std::string& path) override;
  std::string source() const override { return source_; }

  // True while a movie is open.
  bool hasMovie() const { return movie_ != nullptr; }

  static Util::tAttributeTable attributeTable();

 protected:
  // The placeholder of the texture's size.
  uint64_t bytesBeside() const override;

 private:
  struct tMovie;
  // Reads the file and opens its movie; null, with a log line, when it does
  // not open.
  std::unique_ptr<tMovie> movieOpen(const std::string& path);
  void movieClose();

  std::string source_;
  // The path last given, and the source it stood for: setting either
  // again does nothing.
  std::string given_;
  std::string held_;
  std::unique_ptr<tMovie> movie_;
  // What the open movie holds: its file (where no read counts it), its
  // player's frames and the frame image.
  Util::cCharge movieCharge_;
};

}  // namespace Tarnwick::Scene
