// PNG through libpng. The library reports errors through our error routine,
// which logs and jumps back to the one function that holds the read
// structures; that function keeps only plain pointers in its frame, and
// every C++ object of the decode lives in the caller or in the loader.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <png.h>

#include "util/file/file.h"
#include "util/image/load_image.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

struct sPngState {
  cFile* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::unique_ptr<png_bytep[]> rows;
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  logError("PNG: %s\n", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp message) { logInfo("PNG: %s\n", message); }

// Chunks other than the image data are read whole, at the length the file
// gives (libpng's own chunk limit does not reach every kind), so a damaged
// length could buy any allocation. libpng's blocks are small otherwise: a
// row of the widest image, the palette, a text. The pixels are ours.
constexpr png_alloc_size_t kLibpngBlockMax = 16u << 20;

png_voidp pngMalloc(png_structp png, png_alloc_size_t size) {
  if (size > kLibpngBlockMax) {
    png_warning(png, "a chunk asks for more memory than any image needs");
    return nullptr;  // libpng answers with its out-of-memory error
  }
  return std::malloc(size);
}

void pngFree(png_structp, png_voidp block) { std::free(block); }

unsigned readSafe(cFile* file, void* dst, unsigned n) noexcept {
  try {
    unsigned total = 0;
    while (total < n) {
      const unsigned got = file->read(static_cast<uint8_t*>(dst) + total, n - total);
      if (got == 0) break;
      total += got;
    }
    return total;
  } catch (...) {
    return 0;
  }
}

void pngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<sPngState*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu || readSafe(state->file, data, unsigned(length)) != length)
    png_error(png, "the file ends early");
}

}  // namespace

struct sPngDecoder {
  static bool fail(sPngState* s, LoadPNG* self) {
    png_destroy_read_struct(&s->png, &s->info, nullptr);
    self->empty();
    self->indices_.reset();
    return false;
  }

  static bool decode(sPngState* s, LoadPNG* self) {
    s->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, s, pngError, pngWarning, nullptr, pngMalloc, pngFree);
    if (!s->png) return false;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return fail(s, self);
    if (setjmp(png_jmpbuf(s->png))) return fail(s, self);
    png_structp png = s->png;
    png_infop info = s->info;

    png_set_read_fn(png, s, pngRead);
    png_set_sig_bytes(png, 8);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated files would nearly all stop at their first chunk's checksum.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_set_user_limits(png, cLoadImage::kSideMax, cLoadImage::kSideMax);
    // Nor may a file hold more than a thousand chunks read whole.
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    bool is32 = (colour & PNG_COLOR_MASK_ALPHA) != 0;

    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma)) png_set_gamma(png, 2.2, gamma);
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    const bool palette = colour == PNG_COLOR_TYPE_PALETTE;
    if (palette) {
      // Indices beyond the palette find black, opaque entries.
      for (auto& entry : self->palette_) entry[0] = entry[1] = entry[2] = 0, entry[3] = 255;
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(png, info, &entries, &count))
        for (int k = 0; k < count && k < 256; ++k) {
          self->palette_[k][0] = entries[k].blue;
          self->palette_[k][1] = entries[k].green;
          self->palette_[k][2] = entries[k].red;
        }
      png_bytep trans = nullptr;
      int transCount = 0;
      if (png_get_tRNS(png, info, &trans, &transCount, nullptr)) {
        is32 = true;
        for (int k = 0; k < transCount && k < 256; ++k) self->palette_[k][3] = trans[k];
      }
      // Small indices arrive one per byte.
      png_set_packing(png);
    } else {
      png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const unsigned channels = png_get_channels(png, info);
    const unsigned wanted = palette ? 1u : (colour & PNG_COLOR_MASK_ALPHA) ? 4u : 3u;
    if (channels != wanted || png_get_bit_depth(png, info) != 8) {
      logError("PNG: unexpected layout (%u channels, %d bits)\n", channels, png_get_bit_depth(png, info));
      return fail(s, self);
    }
    size_t stride;
    uint8_t* block;
    if (palette) {
      // The indices wait for the first pixels() call; the size check is the
      // one the looked-up pixels will need.
      if (!LoadPNG::sizeAllowed("PNG", width, height, is32)) return fail(s, self);
      self->width_ = int(width);
      self->height_ = int(height);
      self->is32_ = is32;
      const size_t bytes = size_t(width) * height;
      self->indices_.reset(new (std::nothrow) uint8_t[bytes]);
      if (!self->indices_) return fail(s, self);
      stride = width;
      block = self->indices_.get();
    } else {
      if (!self->allocate("PNG", width, height, is32, false)) return fail(s, self);
      self->padClear();
      stride = self->rowStride();
      block = self->pixels_.get();
    }
    if (png_get_rowbytes(png, info) > stride) {
      logError("PNG: rows of %zu bytes do not fit\n", size_t(png_get_rowbytes(png, info)));
      return fail(s, self);
    }
    s->rows.reset(new (std::nothrow) png_bytep[height]);
    if (!s->rows) return fail(s, self);
    for (png_uint_32 y = 0; y < height; ++y) s->rows[y] = block + y * stride;
    png_read_image(png, s->rows.get());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&s->png, &s->info, nullptr);
    return true;
  }
};

LoadPNG::LoadPNG() = default;

LoadPNG::LoadPNG(cFile* file) { load(file); }

LoadPNG::~LoadPNG() = default;

bool LoadPNG::load(cFile* file) {
  empty();
  indices_.reset();
  if (!file) return false;
  uint8_t signature[8];
  if (readSafe(file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    logError("PNG: not a PNG file\n");
    return false;
  }
  sPngState state;
  state.file = file;
  return sPngDecoder::decode(&state, this);
}

const uint8_t* LoadPNG::pixels() {
  if (!indices_) return pixels_.get();
  // The decode checked the size and that this block can be made.
  const int w = width_, h = height_;
  const bool is32 = is32_;
  std::unique_ptr<uint8_t[]> indices = std::move(indices_);
  if (!allocate("PNG", w, h, is32, false)) return nullptr;
  padClear();
  const size_t stride = rowStride();
  const unsigned bpp = is32 ? 4 : 3;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = indices.get() + size_t(y) * size_t(w);
    uint8_t* out = pixels_.get() + size_t(y) * stride;
    for (int x = 0; x < w; ++x, out += bpp) std::memcpy(out, palette_[in[x]], bpp);
  }
  return pixels_.get();
}

}  // namespace Tarnwick::Util
