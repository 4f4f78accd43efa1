// Image file loaders.
//
// A loader reads a whole image file, already opened as a cFile, in its
// constructor and turns it into one plain block of pixels: 24-bit blue,
// green, red or 32-bit blue, green, red, alpha (pixel formats B8G8R8 and
// B8G8R8A8), rows from the top, each row padded to a multiple of 4 bytes.
// Callers pick the loader by the file name's extension, then take the size
// and the pixels. A file that cannot be decoded gives an empty image (size
// 0 x 0, no pixels) and a log line; nothing read from a file is trusted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick::Util {

class cFile;

class cLoadImage {
 public:
  cLoadImage(const cLoadImage&) = delete;
  cLoadImage& operator=(const cLoadImage&) = delete;
  virtual ~cLoadImage();

  // The pixel block; a loader may finish its work here. Null for an empty
  // image.
  virtual const uint8_t* pixels();
  // Reads the file; false (and an empty image) when it cannot be decoded.
  virtual bool load(cFile* file) = 0;

  int width() const { return width_; }
  int height() const { return height_; }
  // 4 bytes per pixel with alpha, else 3.
  bool is32() const { return is32_; }
  // Bytes from one row to the next.
  unsigned rowStride() const { return rowStride(width_, is32_); }
  static unsigned rowStride(int width, bool is32) {
    return unsigned(((uint64_t(width) * (is32 ? 32 : 24) + 7) / 8 + 3) & ~uint64_t(3));
  }
  // Widens a 24-bit image to 32 bits: each pixel takes the next byte of
  // alpha (one per pixel, rows in order) or, when alpha is null, constant.
  void alphaAdd(const uint8_t* alpha, uint8_t constant);

  // What a file may ask for: no side longer than kSideMax pixels, no pixel
  // block larger than kBytesMax bytes.
  static constexpr int kSideMax = 32768;
  static constexpr uint64_t kBytesMax = uint64_t(1) << 28;

 protected:
  cLoadImage() = default;

  // False with a log line when a file asks for a size out of bounds.
  static bool sizeAllowed(const char* kind, int64_t width, int64_t height, bool is32);
  // Sets the size and makes the pixel block (zeroed when asked); false with
  // a log line when the size is out of bounds, the block passes the read
  // budget in force (cReadBudget, which counts it) or cannot be allocated.
  bool allocate(const char* kind, int64_t width, int64_t height, bool is32, bool zero);
  // Back to the empty image.
  void empty();
  // Zeroes the bytes that pad each row to its stride.
  void padClear();
  // Reverses the order of the rows (files that store the bottom row first).
  void rowsReverse();
  // Reads the whole file into bytes; false when it holds more than kFileMax.
  static bool readAll(cFile* file, std::vector<uint8_t>& bytes);
  static constexpr uint64_t kFileMax = uint64_t(1) << 29;

  int height_ = 0;
  int width_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
  bool is32_ = false;
};

// JPEG files, decoded with libjpeg into 24-bit pixels.
class LoadJPEG : public cLoadImage {
 public:
  explicit LoadJPEG(cFile* file);
  bool load(cFile* file) override;

 private:
  friend struct sJpegDecoder;
};

// PNG files, decoded with libpng. Palette images keep their indices until
// the first pixels() call looks them up.
class LoadPNG : public cLoadImage {
 public:
  LoadPNG();
  explicit LoadPNG(cFile* file);
  ~LoadPNG() override;
  const uint8_t* pixels() override;
  bool load(cFile* file) override;

 private:
  friend struct sPngDecoder;
  std::unique_ptr<uint8_t[]> indices_;  // one byte per pixel, rows of width bytes
  uint8_t palette_[256][4] = {};        // blue, green, red, alpha
};

// Windows bitmaps: 1, 4, 8, 24 and 32 bits per pixel, RLE8 and RLE4.
class LoadBMP : public cLoadImage {
 public:
  explicit LoadBMP(cFile* file);
  bool load(cFile* file) override;
};

// Targa files: colour-mapped, true-colour and grey, plain and run-length.
class LoadTGA : public cLoadImage {
 public:
  explicit LoadTGA(cFile* file);
  bool load(cFile* file) override;
};

// DirectDraw surfaces: the first surface, uncompressed or DXT1/3/5 decoded
// in software into 32-bit pixels on the first pixels() call.
class LoadDDS : public cLoadImage {
 public:
  enum eKind { eUncompressed = 0, eDXT1 = 1, eDXT2 = 2, eDXT3 = 3, eDXT4 = 4, eDXT5 = 5, eOther = 6 };

  explicit LoadDDS(cFile* file);
  ~LoadDDS() override;
  const uint8_t* pixels() override;
  bool load(cFile* file) override;

  int kind() const { return kind_; }
  unsigned mipMapCount() const { return mipMapCount_; }
  bool volume() const { return volume_; }
  unsigned sliceCount() const { return sliceCount_; }

  // Decodes one 4 x 4 block of kind (eDXT1, eDXT3, eDXT5) into 16 texels of
  // blue, green, red, alpha, row by row.
  static void blockDecode(int kind, const uint8_t* block, uint8_t texels[64]);

 private:
  bool decode();

  std::vector<uint8_t> compressed_;
  int kind_ = eOther;
  unsigned mipMapCount_ = 0;
  std::vector<uint8_t> file_;
  bool volume_ = false;
  std::vector<uint8_t> slices_;
  unsigned sliceCount_ = 0;
  bool decoded_ = false;
};

}  // namespace Tarnwick::Util
