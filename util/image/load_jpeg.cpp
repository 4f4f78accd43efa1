// JPEG through libjpeg. The library reports fatal errors by calling its
// error manager's exit routine; ours logs the message and jumps back to the
// one function that holds the decompressor. That function keeps nothing but
// plain pointers and data in its frame, so the jump skips no destructor, and
// every C++ object of the decode lives in the caller or in the loader.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "util/file/file.h"
#include "util/image/load_image.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

// Refills of files that do not lie in memory; the library decodes fastest
// with a few kilobytes ahead of it.
constexpr unsigned kInputBuffer = 65536;
// Progressive files may hold any number of scans, each costing a pass over
// the whole image; real encoders stay far below this.
constexpr int kScansMax = 1000;
// A Huffman-coded picture spends at least one bit on every 8 x 8 block of
// every component (the shortest code of its DC difference; a progressive
// file's first scan is a DC scan), so a complete file holds at least one
// byte per 8 blocks of its largest component. A file that ends early still
// decodes, down to an eighth of that: at most 64 blocks per byte. Without
// this a hundred bytes declaring a large picture would buy the whole pixel
// block, every row made up from nothing.
constexpr uint64_t kBlocksPerByteMax = 64;

struct sJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct sJpegSource {
  jpeg_source_mgr pub;
  cFile* file;
  JOCTET* buffer;
  bool started;
  // The rest of the file when it lies in memory: handed to the library in
  // one piece, which keeps its fast Huffman path (it wants a few kilobytes
  // ahead) and saves the copies.
  const JOCTET* memory;
  size_t memorySize;
};

struct sJpegState {
  jpeg_decompress_struct cinfo;
  sJpegError error;
  jpeg_progress_mgr progress;
};

void messageOutput(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  logError("JPEG: %s\n", text);
}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<sJpegError*>(cinfo->err)->jump, 1);
}

void progressMonitor(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kScansMax) {
    logError("JPEG: more than %d scans\n", kScansMax);
    std::longjmp(reinterpret_cast<sJpegError*>(cinfo->err)->jump, 1);
  }
}

// File reads happen here so that no exception ever crosses the library.
unsigned readSafe(cFile* file, void* dst, unsigned n) noexcept {
  try {
    return file->read(dst, n);
  } catch (...) {
    return 0;
  }
}

void sourceInit(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<sJpegSource*>(cinfo->src);
  if (src->memory) {
    src->pub.next_input_byte = src->memory;
    src->pub.bytes_in_buffer = src->memorySize;
    src->memory = nullptr;
    src->started = true;
    return TRUE;
  }
  unsigned n = readSafe(src->file, src->buffer, kInputBuffer);
  if (n == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A file that ends early still decodes: the end-of-image marker lets
    // the library finish the remaining lines.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->started = true;
  return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<sJpegSource*>(cinfo->src);
  if (count <= 0) return;
  while (count > long(src->pub.bytes_in_buffer)) {
    count -= long(src->pub.bytes_in_buffer);
    sourceFill(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void sourceTerm(j_decompress_ptr) {}

// The 8 x 8 blocks of the component with the most of them. Set up by
// jpeg_read_header, before anything is allocated for the picture.
uint64_t blocksMost(j_decompress_ptr cinfo) {
  uint64_t most = 0;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    most = std::max(most, uint64_t(c.width_in_blocks) * c.height_in_blocks);
  }
  return most;
}

// Cyan, magenta, yellow and black to blue, green, red, the way a screen
// shows them without a colour profile: each colour is what its ink and
// the black let through, (255 - ink) x (255 - black) / 255.
void cmykToBgr(const JSAMPLE* inks, uint8_t* out, unsigned width, bool inverted) {
  for (unsigned x = 0; x < width; ++x, inks += 4, out += 3) {
    unsigned c = inks[0], m = inks[1], y = inks[2], k = inks[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Rounded to the nearest of (c x k) / 255.
    const auto through = [k](unsigned v) { return uint8_t((v * k + 127) / 255); };
    out[0] = through(y);
    out[1] = through(m);
    out[2] = through(c);
  }
}

}  // namespace

struct sJpegDecoder {
  static bool decode(sJpegState* s, LoadJPEG* self, cFile* file) {
    j_decompress_ptr cinfo = &s->cinfo;
    cinfo->err = jpeg_std_error(&s->error.pub);
    s->error.pub.error_exit = errorExit;
    s->error.pub.output_message = messageOutput;
    if (setjmp(s->error.jump)) {
      jpeg_destroy_decompress(cinfo);
      self->empty();
      return false;
    }
    jpeg_create_decompress(cinfo);
    s->progress.progress_monitor = progressMonitor;
    cinfo->progress = &s->progress;

    auto* src = static_cast<sJpegSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(sJpegSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBuffer));
    src->file = file;
    src->started = false;
    src->memory = nullptr;
    src->memorySize = 0;
    unsigned left = 0;
    const bool sized = file->remaining(left);
    if (const void* whole = file->data(); whole && sized && left > 0) {
      const unsigned at = file->tell();
      if (file->seek(0, 2)) {
        src->memory = static_cast<const JOCTET*>(whole) + at;
        src->memorySize = left;
      }
    }
    src->pub.init_source = sourceInit;
    src->pub.fill_input_buffer = sourceFill;
    src->pub.skip_input_data = sourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = sourceTerm;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;

    jpeg_read_header(cinfo, TRUE);
    // Refuse a size we will not hold before the library allocates for it.
    if (cinfo->image_width > unsigned(cLoadImage::kSideMax) || cinfo->image_height > unsigned(cLoadImage::kSideMax) ||
        uint64_t(cLoadImage::rowStride(int(cinfo->image_width), false)) * cinfo->image_height > cLoadImage::kBytesMax) {
      logError("JPEG: image size %u x %u is not supported\n", cinfo->image_width, cinfo->image_height);
      jpeg_destroy_decompress(cinfo);
      return false;
    }
    // Arithmetic coding spends far less than a bit on a predictable block,
    // so like run-length data it may legally expand up to the size caps; so
    // may a file whose length is not known.
    if (sized && !cinfo->arith_code && blocksMost(cinfo) > uint64_t(left) * kBlocksPerByteMax) {
      logError("JPEG: %u bytes cannot hold a picture of %u x %u\n", left, cinfo->image_width, cinfo->image_height);
      jpeg_destroy_decompress(cinfo);
      return false;
    }
    // Print tools write CMYK, and YCCK, which the library turns into CMYK;
    // those pixels are made blue, green, red here.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // Files with an Adobe marker (as Photoshop and ImageMagick write them)
    // hold every ink inverted: 255 is no ink.
    const bool inverted = cinfo->saw_Adobe_marker;
#ifdef JCS_EXTENSIONS
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;  // the library lays out our byte order
#else
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
#endif
    jpeg_start_decompress(cinfo);
    const int components = cmyk ? 4 : 3;
    if (cinfo->output_components != components ||
        !self->allocate("JPEG", cinfo->output_width, cinfo->output_height, false, false)) {
      if (cinfo->output_components != components) logError("JPEG: %d colour components\n", cinfo->output_components);
      jpeg_destroy_decompress(cinfo);
      self->empty();
      return false;
    }
    self->padClear();
    const size_t stride = self->rowStride();
    // One line of four inks at a time, from the library's own pool.
    JSAMPARRAY inks = cmyk ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                         cinfo->output_width * 4, 1)
                           : nullptr;
    while (cinfo->output_scanline < cinfo->output_height) {
      JSAMPROW rows[8];
      const unsigned first = cinfo->output_scanline;
      unsigned n = cinfo->output_height - first;
      if (n > 8) n = 8;
      for (unsigned i = 0; i < n; ++i) rows[i] = self->pixels_.get() + (first + i) * stride;
      if (cmyk) {
        if (jpeg_read_scanlines(cinfo, inks, 1) != 1) break;
        cmykToBgr(inks[0], rows[0], cinfo->output_width, inverted);
        continue;
      }
      const unsigned got = jpeg_read_scanlines(cinfo, rows, n);
#ifndef JCS_EXTENSIONS
      for (unsigned i = 0; i < got; ++i)
        for (unsigned x = 0; x < cinfo->output_width; ++x) std::swap(rows[i][3 * x], rows[i][3 * x + 2]);
#endif
      if (got == 0) break;  // cannot happen with a source that never suspends
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
  }
};

LoadJPEG::LoadJPEG(cFile* file) { load(file); }

bool LoadJPEG::load(cFile* file) {
  empty();
  if (!file) return false;
  // The library's state lives on the heap, outside the frame it jumps to.
  std::unique_ptr<sJpegState> state(new (std::nothrow) sJpegState());
  if (!state) return false;
  return sJpegDecoder::decode(state.get(), this, file);
}

}  // namespace Tarnwick::Util
