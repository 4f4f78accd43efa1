// Decoding a 4096 x 4096 JPEG and PNG through our loaders (over a memory
// file) against bare libjpeg-turbo and libpng decoding the same bytes into
// a buffer of the same layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "util/image/load_image.h"
#include "util/store/file_memory.h"

using namespace Tarnwick::Util;

namespace {

constexpr int kSide = 4096;

// A photo-like picture: smooth gradients with a little noise.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
  // The fixed seed gives the same noise, and so the same picture, on every run.
  std::mt19937 random(1);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
      // A value from -4 to 4, drawn once per pixel and added to all three channels, so it shifts
      // brightness rather than hue.
      const int n = int(random() % 9) - 4;
      // Without the clamp the noise would wrap in the byte: at x = 0 with n = -4 the sum is -4,
      // which would be stored as 252. At x = 4095 the gradient gives 254, and n = 4 makes 258, cut
      // to 255.
      p[0] = uint8_t(std::clamp(((x * 255) / kSide) + n, 0, 255));
      p[1] = uint8_t(std::clamp(((y * 255) / kSide) + n, 0, 255));
      p[2] = uint8_t(std::clamp((((x + y) * 127) / kSide) + n, 0, 255));
    }
  return rgb;
}

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Null and zero tell libjpeg to allocate the output buffer itself and grow it as needed. The
  // caller then owns it, hence the free below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kSide;
  c.image_height = kSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * kSide * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // Copied only after jpeg_finish_compress, which flushes the last data and sets the final out and
  // size.
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

// Called by libpng for each piece of output; appends it to the vector handed to png_set_write_fn.
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, pngWrite, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kSide; ++y) png_write_row(png, &rgb[size_t(y) * kSide * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// Encoded on first use and then kept, so both sides decode the same bytes. The benchmarks fetch it
// before their timed loops, which keeps the encoding out of the times.
const std::vector<uint8_t>& jpegFile() {
  static const std::vector<uint8_t> bytes = encodeJpeg(picture());
  return bytes;
}

const std::vector<uint8_t>& pngFile() {
  static const std::vector<uint8_t> bytes = encodePng(picture());
  return bytes;
}

// One iteration covers making the file object, decoding, and releasing both objects at the end of
// the body. Loader needs a constructor from a file pointer, pixels() and width().
template <class Loader>
void ours(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    cRefPtr<cFile> file(new cFileMemory(bytes.data(), unsigned(bytes.size())));
    Loader image(file.get());
    benchmark::DoNotOptimize(image.pixels());
    if (image.width() != kSide) state.SkipWithError("decode failed");
  }
}

void BM_ours_jpeg(benchmark::State& state) { ours<LoadJPEG>(state, jpegFile()); }
void BM_ours_png(benchmark::State& state) { ours<LoadPNG>(state, pngFile()); }

void BM_peer_jpeg(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = jpegFile();
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    // Blue first, a libjpeg-turbo extension. It must come after jpeg_read_header, which sets a
    // default output colour space, and before jpeg_start_decompress, which fixes the conversion.
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    // Rounds a row up to a multiple of 4 bytes: a width of 5 gives 15, stored as 16. At 4096 the
    // row is 12288 bytes and needs no padding.
    const size_t stride = (size_t(d.output_width) * 3 + 3) & ~size_t(3);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * d.output_height]);
    // Offers up to 8 rows a pass, but the library may fill fewer. It advances output_scanline by
    // the number it wrote, so the row pointers are rebuilt from there each time.
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[8];
      const unsigned n = std::min(8u, d.output_height - d.output_scanline);
      for (unsigned i = 0; i < n; ++i) rows[i] = pixels.get() + (d.output_scanline + i) * stride;
      jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.get());
  }
}

// A read position over bytes owned elsewhere; at never exceeds size.
struct sMemory {
  const uint8_t* data;
  size_t size, at;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<sMemory*>(png_get_io_ptr(png));
  // Subtracting cannot wrap, since at stays within size. png_error does not return, so a short
  // read never reaches the copy.
  if (m->size - m->at < n) png_error(png, "short");
  std::memcpy(out, m->data + m->at, n);
  m->at += n;
}

void BM_peer_png(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = pngFile();
  for (auto _ : state) {
    sMemory m{bytes.data(), bytes.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &m, pngRead);
    png_read_info(png, info);
    // Must precede png_read_update_info, which applies the requested transformations to info
    // before the rows are read.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * h]);
    // png_read_image takes one pointer per row for the whole picture, unlike the batches in the
    // JPEG loop.
    std::unique_ptr<png_bytep[]> rows(new png_bytep[h]);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.get() + y * stride;
    png_read_image(png, rows.get());
    // Reads on to the end of the PNG stream; with null, whatever follows the pixels is not stored.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get());
  }
}

}  // namespace

BENCHMARK(BM_ours_jpeg)->Name("ours/jpeg_4096")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peer_jpeg)->Name("peer/jpeg_4096")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_png)->Name("ours/png_4096")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peer_png)->Name("peer/png_4096")->Unit(benchmark::kMillisecond);
