// Movies that play as animated pictures: a whole movie file held in memory,
// decoded frame by frame as its clock runs, each frame converted to 32-bit
// blue, green, red, alpha pixels.
//
// One process-wide movie task serves every open movie: it decodes each
// active, playing movie up to the frame that is due now. A thread started
// with the first movie runs the task every 10 ms until the process ends.
// The task decodes into a back buffer and swaps it with the front buffer
// under a lock; frameCopy reads the front buffer under the same lock, so
// the caller's thread never sees a half-drawn frame.
//
// Times come from the platform clock (clockNanoseconds), so a test that
// installs its own clock source decides which frame is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

class cMoviePlayer {
 public:
  // What a movie may ask for: the bytes of the file, the pixels of a frame
  // side, and of a whole frame: any 8K picture (7680 x 4320, 8192 x 4320),
  // or as many pixels in another shape.
  static constexpr uint64_t kFileMax = uint64_t(1) << 29;
  static constexpr int kSideMax = 8192;
  static constexpr int64_t kPixelsMax = int64_t(8192) * 4320;

  // Opens the movie held in bytes: a QuickTime or MPEG-4 file whose first
  // video stream is decoded. The movie is active and stopped at its first
  // frame. Null, with the reason in `error`, for anything else; the bytes
  // are the only input read, whatever the file refers to.
  //
  // What reading a movie may cost is what the file justifies: its tables
  // are checked against what it holds before FFmpeg sees them
  // (movie_boxes.h), the decoder takes frames of kPixelsMax at most, and
  // the frame buffers are made once the first frame has decoded. Nothing
  // is set for the process: FFmpeg's other users keep their own limits.
  //
  // Once the frame size is known, and before the decoder or any frame
  // buffer is made, `charge` (when given) is asked with it whether the
  // movie may hold what it will while it plays (heldBytes); refused, or
  // when memory for it cannot be had, the movie does not open.
  using tCharge = std::function<bool(int width, int height)>;
  static std::unique_ptr<cMoviePlayer> open(std::vector<uint8_t> bytes, std::string* error = nullptr,
                                            const tCharge& charge = {});

  // What a movie of frames of width x height holds while it plays, beside
  // its file: the front and back frame buffers, and the frames its decoder
  // keeps for reference and for reordering (an estimate: a decoder of
  // 8-bit 4:2:0 pictures keeps a few to sixteen).
  static uint64_t heldBytes(int width, int height);

  // Closes the movie; the task no longer serves it.
  ~cMoviePlayer();
  cMoviePlayer(const cMoviePlayer&) = delete;
  cMoviePlayer& operator=(const cMoviePlayer&) = delete;

  int width() const;
  int height() const;
  // The length of the movie in milliseconds; 0 when the file does not say.
  int64_t durationMs() const;

  // Plays on from the current position.
  void start();
  // Holds the current position.
  void stop();
  // Moves to the start and shows the first frame; a playing movie plays on
  // from there.
  void goToBeginning();
  // True once the position has reached the end of the movie (for a movie of
  // unknown length: once its last frame was decoded).
  bool isDone() const;
  // Only active movies are served by the movie task.
  void activeSet(bool active);
  // The position in milliseconds.
  int64_t positionMs() const;

  // Copies the frame shown now into width x height pixels of the caller,
  // rows from the top, `stride` bytes from one row to the next.
  void frameCopy(uint8_t* pixels, size_t stride) const;

  // Gives time to every active, playing movie: each decodes up to the frame
  // due now. The movie-task thread calls it; tests may call it directly to
  // bring frames up to a clock they set.
  static void task();

 private:
  struct cState;
  explicit cMoviePlayer(std::unique_ptr<cState> state);
  static std::unique_ptr<cMoviePlayer> openHeld(std::vector<uint8_t> bytes, std::string* error,
                                                const tCharge& charge);
  std::unique_ptr<cState> state_;
};

}  // namespace Tarnwick::Platform
