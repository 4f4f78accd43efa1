// Movies that play as animated pictures: a whole movie file held in memory,
// decoded frame by frame as its clock runs, each frame converted to 32-bit
// blue, green, red, alpha pixels and scaled to the size its caller shows
// it at.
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

  // What a movie holds while it plays, beside its file, known once its
  // stream is read and before its decoder or any frame buffer is made.
  struct tHold {
    // The frames as the stream declares them: the decoder takes none larger.
    int width = 0, height = 0;
    // The frames frameCopy gives, converted and scaled from the decoded
    // ones: the movie's own size unless `charge` sets another (of at most
    // kSideMax a side).
    int shownWidth = 0, shownHeight = 0;
    // The pictures the decoder may keep at once (for reference, for
    // reordering, the one it decodes and the one waiting to be shown), at
    // the stream's pixel format, and what it keeps beside each.
    int decodedFrames = 0;
    uint64_t decodedBytes = 0;
    // The decoded pictures and the two shown frames (front and back).
    uint64_t bytes() const;
  };

  // Opens the movie held in bytes: a QuickTime or MPEG-4 file whose first
  // video stream is decoded. The movie is active and stopped at its first
  // frame. Null, with the reason in `error`, for anything else; the bytes
  // are the only input read, whatever the file refers to.
  //
  // What reading a movie may cost is what the file justifies: its tables
  // are checked against what it holds before FFmpeg sees them
  // (movie_boxes.h), and the frame buffers are made once the first frame
  // has decoded. Nothing is set for the process: FFmpeg's other users keep
  // their own limits.
  //
  // Once the stream is read, and before the decoder or any frame buffer is
  // made, `charge` (when given) is asked whether the movie may hold
  // hold.bytes(); it may first set the size frames are shown at. Refused,
  // or when memory for it cannot be had, the movie does not open. The
  // decoder is then held to what was charged: a frame larger than the
  // declared size, or pictures past the bytes charged, are not decoded,
  // and the movie stops there (failure() says why).
  using tCharge = std::function<bool(tHold& hold)>;
  static std::unique_ptr<cMoviePlayer> open(std::vector<uint8_t> bytes, std::string* error = nullptr,
                                            const tCharge& charge = {});

  // Closes the movie; the task no longer serves it.
  ~cMoviePlayer();
  cMoviePlayer(const cMoviePlayer&) = delete;
  cMoviePlayer& operator=(const cMoviePlayer&) = delete;

  // The movie's frames as its stream declares them.
  int width() const;
  int height() const;
  // The frames frameCopy gives.
  int shownWidth() const;
  int shownHeight() const;
  // What the movie holds while it plays, as it was charged.
  uint64_t heldBytes() const;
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

  // Empty while the movie decodes; else why it stopped: a frame past what
  // it was charged for. A stopped movie is no longer served.
  std::string failure() const;

  // Copies the frame shown now into shownWidth x shownHeight pixels of the
  // caller, rows from the top, `stride` bytes from one row to the next.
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
