#include "platform/media/movie_boxes.h"

#include <zlib.h>

#include <algorithm>
#include <list>
#include <vector>

namespace Tarnwick::Platform {

namespace {

constexpr uint32_t tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

// Demuxers read boxes nested ten deep or so; what lies deeper is never read.
constexpr int kDepthMax = 16;
constexpr uint64_t kBoxesMax = uint64_t(1) << 22;
// Samples of sound read chunk by chunk that one byte of the file may hold.
constexpr uint64_t kPackedSamplesPerByte = 64;
// The most zlib expands a byte to, and the largest expanded movie header
// taken.
constexpr uint64_t kInflateRatioMax = 1032;
constexpr uint64_t kInflatedMax = uint64_t(64) << 20;

// Tables whose entries have one size: the offset of the entry count in the
// box's contents, and the bytes of an entry (by version where they differ).
struct tTable {
  uint32_t type;
  uint32_t countAt;
  uint32_t entryBytes;         // version 0
  uint32_t entryBytesVersion1;
};
constexpr tTable kTables[] = {
    {tag("stts"), 4, 8, 8},   // time to sample
    {tag("ctts"), 4, 8, 8},   // composition offsets
    {tag("stsc"), 4, 12, 12}, // sample to chunk
    {tag("stco"), 4, 4, 4},   // chunk offsets
    {tag("co64"), 4, 8, 8},
    {tag("stss"), 4, 4, 4},   // sync samples
    {tag("stps"), 4, 4, 4},   // partial sync samples
    {tag("stsh"), 4, 8, 8},   // shadow sync samples
    {tag("elst"), 4, 12, 20}, // edits
    {tag("keys"), 4, 8, 8},   // metadata keys: a size and a namespace at least
};

// Boxes made of boxes alone, which a demuxer reads box by box.
constexpr uint32_t kContainers[] = {
    tag("moov"), tag("trak"), tag("mdia"), tag("minf"), tag("stbl"), tag("edts"), tag("dinf"), tag("udta"),
    tag("moof"), tag("traf"), tag("mvex"), tag("mfra"), tag("tref"), tag("cmov"), tag("rmra"), tag("rmda"),
};

// One track as the walk finds it; the tables that follow a track belong to
// it until the next one starts.
struct tTrack {
  bool sound = false;
  bool unitTimes = false;  // one time-to-sample entry of duration 1
  uint64_t chunks = 0;
  const uint8_t* toChunk = nullptr;  // the entries of the last sample-to-chunk table
  uint32_t toChunkCount = 0;
  uint64_t samples = 0;      // the last sample-size table's count
  uint64_t sampleBytes = 0;  // its one size for every sample, 0 for a table of sizes
};

class cCheck {
 public:
  cCheck(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string run() {
    bufferEnd_ = data_ + size_;
    if (!boxes(data_, data_ + size_, 0)) return why_;
    // The movie fragment random access box, which a demuxer finds through
    // the last box of the file wherever it lies.
    if (size_ >= 16 && be32(data_ + size_ - 12) == tag("mfro")) {
      const uint64_t at = be32(data_ + size_ - 4);
      if (at >= 8 && at <= size_ && be32(data_ + size_ - at + 4) == tag("mfra") &&
          !boxes(data_ + size_ - at, data_ + size_, 0))
        return why_;
    }
    return samplesCheck() ? std::string() : why_;
  }

 private:
  bool refuse(std::string why) {
    why_ = std::move(why);
    return false;
  }

  // The four characters of a type, '?' for any that does not print.
  static std::string boxName(uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const char c = char(type >> shift);
      name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return name;
  }

  // The boxes from `at` to `end`, one after the other. A box that declares
  // more than its container (or the file) holds is refused: a demuxer sizes
  // what it reads from the box, and reads on into whatever follows. Only
  // media data may run past the end, as it does in a file cut short, and
  // where the walk only guesses that boxes start (`guessed`, there and in
  // every box below) such a box is cut at its container's end.
  bool boxes(const uint8_t* at, const uint8_t* end, int depth, bool guessed = false) {
    if (depth > kDepthMax) return true;
    guessing_ += guessed;
    const bool taken = boxRun(at, end, depth);
    guessing_ -= guessed;
    return taken;
  }

  bool boxRun(const uint8_t* at, const uint8_t* end, int depth) {
    while (end - at >= 8) {
      if (++visited_ > kBoxesMax) return refuse("more boxes than a movie has");
      uint64_t size = be32(at);
      const uint32_t type = be32(at + 4);
      size_t header = 8;
      if (size == 1) {
        if (end - at < 16) break;
        size = be64(at + 8);
        header = 16;
      } else if (size == 0) {
        size = uint64_t(end - at);
      }
      if (size < header) break;
      if (size > uint64_t(end - at)) {
        // Where boxes are only guessed at, such a box is taken as far as
        // its container goes, as a demuxer that finds it there takes it.
        if (!guessing_ && type != tag("mdat"))
          return refuse("box '" + boxName(type) + "' runs past " + (depth ? "the box that holds it" : "the end of the file"));
        size = uint64_t(end - at);
      }
      if (!box(type, at + header, at + size, depth)) return false;
      at += size;
    }
    return true;
  }

  // Whether `bytes` bytes from `at` are in the file (or the expanded header
  // being walked): a demuxer reads a box's fields there even where the box
  // is shorter than they are.
  bool readable(const uint8_t* at, uint64_t bytes) const { return uint64_t(bufferEnd_ - at) >= bytes; }
  // What a box of `length` bytes holds past its first `used`.
  static uint64_t room(uint64_t length, uint64_t used) { return length > used ? length - used : 0; }

  bool box(uint32_t type, const uint8_t* body, const uint8_t* end, int depth) {
    const uint64_t length = uint64_t(end - body);
    for (const tTable& table : kTables) {
      if (type != table.type) continue;
      if (!readable(body, table.countAt + 4)) return true;
      const uint64_t count = be32(body + table.countAt);
      const uint64_t entry = body[0] == 1 ? table.entryBytesVersion1 : table.entryBytes;
      if (count * entry > room(length, table.countAt + 4)) return refuse(tableRefusal(type, count));
      tableNote(type, body, count);
      return true;
    }
    switch (type) {
      case tag("mdat"): return true;  // media data, never boxes
      case tag("trak"): tracks_.emplace_back(); break;
      case tag("hdlr"):
        if (length >= 12 && be32(body + 8) == tag("soun") && !tracks_.empty()) tracks_.back().sound = true;
        return true;
      case tag("stsz"): return sampleSizes(body, length);
      case tag("stz2"): return compactSampleSizes(body, length);
      case tag("trun"): return trackRun(body, length);
      case tag("sbgp"): return sampleGroups(body, length);
      case tag("saiz"): return auxiliarySizes(body, length);
      case tag("saio"): return auxiliaryOffsets(body, length);
      case tag("senc"): return encryptedSamples(body, length);
      case tag("tfra"): return fragmentAccess(body, length);
      case tag("pssh"): return protection(body, length);
      case tag("cmvd"): return compressedHeader(body, length, depth);
      case tag("stsd"): return sampleDescriptions(body, end, depth);
      case tag("esds"): return elementaryStream(body);
      case tag("meta"): return metadata(body, end, depth);
      default: break;
    }
    // Any other box may hold boxes: a demuxer looks into many, in any
    // order, and finds tables wherever they are. Only the containers hold
    // nothing but boxes; what the others hold is looked through as if.
    const bool container = std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
    return boxes(body, end, depth + 1, !container);
  }

  static std::string tableRefusal(uint32_t type, uint64_t count) {
    return "table '" + boxName(type) + "' declares " + std::to_string(count) + " entries its box does not hold";
  }

  void tableNote(uint32_t type, const uint8_t* body, uint64_t count) {
    if (tracks_.empty()) return;
    tTrack& track = tracks_.back();
    if (type == tag("stco") || type == tag("co64")) track.chunks = count;
    if (type == tag("stsc")) {
      track.toChunk = body + 8;
      track.toChunkCount = uint32_t(count);
    }
    if (type == tag("stts")) track.unitTimes = count == 1 && be32(body + 12) == 1;
  }

  // version and flags, the one size (0: a table follows), the count
  bool sampleSizes(const uint8_t* body, uint64_t length) {
    if (!readable(body, 12)) return true;
    const uint64_t each = be32(body + 4), count = be32(body + 8);
    if (each == 0 && count * 4 > room(length, 12)) return refuse(tableRefusal(tag("stsz"), count));
    if (!tracks_.empty()) {
      tracks_.back().samples = count;
      tracks_.back().sampleBytes = each;
    }
    return true;
  }

  // version and flags, three reserved bytes, the bits of an entry, the count
  bool compactSampleSizes(const uint8_t* body, uint64_t length) {
    if (!readable(body, 12)) return true;
    const uint64_t bits = body[7], count = be32(body + 8);
    if ((count * bits + 7) / 8 > room(length, 12)) return refuse(tableRefusal(tag("stz2"), count));
    if (!tracks_.empty()) {
      tracks_.back().samples = count;
      tracks_.back().sampleBytes = 0;
    }
    return true;
  }

  // version and flags (what each sample's record holds), the count, then
  // an offset and the first sample's flags where the flags say so
  bool trackRun(const uint8_t* body, uint64_t length) {
    if (!readable(body, 8)) return true;
    const uint32_t flags = be32(body) & 0xFFFFFF;
    const uint64_t count = be32(body + 4);
    const uint64_t header = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
    const uint64_t record = 4 * uint64_t(((flags >> 8) & 1) + ((flags >> 9) & 1) + ((flags >> 10) & 1) +
                                         ((flags >> 11) & 1));
    if (!readable(body, header)) return true;
    if (record) return count * record <= room(length, header) || refuse(tableRefusal(tag("trun"), count));
    // Samples of the fragment's default size: each of them is in the file.
    fragmentSamples_ += count;
    return fragmentSamples_ <= size_ || refuse("movie fragments claim more samples than the file holds");
  }

  // version and flags, the grouping type, its parameter in version 1, the
  // count of 8-byte entries
  bool sampleGroups(const uint8_t* body, uint64_t length) {
    if (!readable(body, 4)) return true;
    const uint64_t at = body[0] == 1 ? 12 : 8;
    if (!readable(body, at + 4)) return true;
    const uint64_t count = be32(body + at);
    return count * 8 <= room(length, at + 4) || refuse(tableRefusal(tag("sbgp"), count));
  }

  // version and flags, the type and its parameter where flag 1 says so, the
  // default size (0: one byte for each sample follows), the count
  bool auxiliarySizes(const uint8_t* body, uint64_t length) {
    if (!readable(body, 4)) return true;
    const uint64_t at = 4 + (be32(body) & 1 ? 8 : 0);
    if (!readable(body, at + 5)) return true;
    const uint64_t count = be32(body + at + 1);
    const uint64_t each = body[at] ? 0 : 1;
    if (each ? count > room(length, at + 5) : count > size_) return refuse(tableRefusal(tag("saiz"), count));
    return true;
  }

  // version and flags, the type and its parameter where flag 1 says so, the
  // count of offsets (4 bytes, 8 in version 1)
  bool auxiliaryOffsets(const uint8_t* body, uint64_t length) {
    if (!readable(body, 4)) return true;
    const uint64_t at = 4 + (be32(body) & 1 ? 8 : 0);
    if (!readable(body, at + 4)) return true;
    const uint64_t count = be32(body + at);
    return count * (body[0] == 1 ? 8 : 4) <= room(length, at + 4) || refuse(tableRefusal(tag("saio"), count));
  }

  // version and flags, the count of samples (each with an initialisation
  // vector, and two bytes at least of subsample counts where flag 2 says so)
  bool encryptedSamples(const uint8_t* body, uint64_t length) {
    if (!readable(body, 8)) return true;
    const uint64_t count = be32(body + 4);
    const bool subsamples = be32(body) & 2;
    if (subsamples ? count * 2 > room(length, 8) : count > size_) return refuse(tableRefusal(tag("senc"), count));
    return true;
  }

  // version and flags, the track, the sizes of three fields, the count
  bool fragmentAccess(const uint8_t* body, uint64_t length) {
    if (!readable(body, 16)) return true;
    const uint32_t sizes = be32(body + 8);
    const uint64_t entry = (body[0] == 1 ? 16 : 8) + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3;
    const uint64_t count = be32(body + 12);
    return count * entry <= room(length, 16) || refuse(tableRefusal(tag("tfra"), count));
  }

  // version and flags, the system, its keys in version 1 (a count of 16-byte
  // keys), the size of the data
  bool protection(const uint8_t* body, uint64_t length) {
    uint64_t at = 20;
    if (!readable(body, at)) return true;
    if (body[0] > 0) {
      if (!readable(body, at + 4)) return true;
      const uint64_t keys = be32(body + at);
      if (keys * 16 > room(length, at + 4)) return refuse(tableRefusal(tag("pssh"), keys));
      at += 4 + keys * 16;
    }
    if (!readable(body, at + 4)) return true;
    const uint64_t bytes = be32(body + at);
    return bytes <= room(length, at + 4) || refuse("protection data larger than its box");
  }

  // The expanded size, then the zlib stream of a movie header, which is
  // checked as the header it expands to.
  bool compressedHeader(const uint8_t* body, uint64_t length, int depth) {
    if (!readable(body, 4)) return true;
    uLongf expanded = be32(body);
    const uint64_t packed = room(length, 4);
    if (expanded > std::min(packed * kInflateRatioMax + 64, kInflatedMax))
      return refuse("compressed movie header claims more than it can hold");
    std::vector<uint8_t>& header = inflated_.emplace_back(expanded);
    if (uncompress(header.data(), &expanded, body + 4, uLong(packed)) != Z_OK) return true;
    header.resize(expanded);
    const uint8_t* const outer = bufferEnd_;
    bufferEnd_ = header.data() + header.size();
    const bool taken = boxes(header.data(), bufferEnd_, depth + 1);
    bufferEnd_ = outer;
    return taken;
  }

  // Version and flags, the count, then the descriptions, each a box whose
  // own fields (of a length that depends on its kind: sound, video with or
  // without a palette, others) are followed by boxes.
  bool sampleDescriptions(const uint8_t* body, const uint8_t* end, int depth) {
    if (end - body < 8) return true;
    for (const uint8_t* at = body + 8; end - at >= 8;) {
      // The demuxer reads the boxes after a description's fields up to
      // the size the description declares, wherever its box ends.
      const uint64_t size = be32(at);
      if (size > uint64_t(end - at)) return refuse("sample description runs past its box");
      if (size < 16) break;
      const uint8_t* fields = at + 8;
      const uint8_t* last = at + size;
      for (ptrdiff_t offset = 8; offset <= std::min<ptrdiff_t>(last - fields, 128); offset += 2)
        if (!boxes(fields + offset, last, depth + 2, true)) return false;
      // A video description's palette: its first and last entry, 8 bytes each.
      if (last - fields >= 86) {
        const uint32_t first = be32(fields + 78), final = uint32_t(fields[84]) << 8 | fields[85];
        const ptrdiff_t children = 86 + 8 * ptrdiff_t(final - first + 1);
        if (first <= final && final <= 255 && children <= last - fields &&
            !boxes(fields + children, last, depth + 2, true))
          return false;
      }
      at = last;
    }
    return true;
  }

  // A descriptor's tag and its length, of up to four bytes of seven bits;
  // false where the bytes end first.
  bool descriptor(const uint8_t*& at, uint8_t& type, uint64_t& length) const {
    if (at >= bufferEnd_) return false;
    type = *at++;
    length = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= bufferEnd_) return false;
      const uint8_t c = *at++;
      length = length << 7 | (c & 0x7F);
      if (!(c & 0x80)) break;
    }
    return true;
  }

  // Version and flags, then the stream's descriptor (its identity, and
  // what it depends on, a URL and a clock reference where its flags say
  // so), the decoder configuration's 13 bytes and the decoder's own
  // configuration, which a demuxer takes into memory at the length it
  // declares before it reads it. The demuxer reads on past the box where
  // the descriptors run past it, so the length is held against what the
  // file still holds after it.
  bool elementaryStream(const uint8_t* body) {
    if (!readable(body, 4)) return true;
    const uint8_t* at = body + 4;
    uint8_t type = 0;
    uint64_t length = 0;
    if (!descriptor(at, type, length)) return true;
    if (type == 3) {
      if (bufferEnd_ - at < 3) return true;
      const uint8_t flags = at[2];
      at += 3;
      if (flags & 0x80) at += 2;
      if (flags & 0x40) {
        if (at >= bufferEnd_) return true;
        at += 1 + *at;
      }
      if (flags & 0x20) at += 2;
    } else {
      at += 2;
    }
    if (at >= bufferEnd_ || !descriptor(at, type, length) || type != 4 || bufferEnd_ - at < 13) return true;
    at += 13;
    if (!descriptor(at, type, length) || type != 5) return true;
    return length <= uint64_t(bufferEnd_ - at) || refuse("decoder configuration claims more than the file holds");
  }

  // Metadata: boxes right away (QuickTime), after version and flags, or
  // from the handler box wherever it starts.
  bool metadata(const uint8_t* body, const uint8_t* end, int depth) {
    if (!boxes(body, end, depth + 1, true) || (end - body >= 4 && !boxes(body + 4, end, depth + 1, true)))
      return false;
    for (ptrdiff_t at = 4; end - body - at >= 4; at += 4)
      if (be32(body + at) == tag("hdlr")) return boxes(body + at - 4, end, depth + 1, true);
    return true;
  }

  // What the tracks claim against what the file holds.
  bool samplesCheck() {
    uint64_t claimed = 0;
    for (const tTrack& track : tracks_) {
      const uint64_t perByte = track.sound && track.unitTimes ? kPackedSamplesPerByte : 1;
      uint64_t samples = track.samples * std::max<uint64_t>(track.sampleBytes, 1);
      if (track.toChunkCount && track.chunks) {
        uint64_t chunked = 0;
        for (uint32_t i = 0; i < track.toChunkCount; ++i) {
          const uint64_t first = be32(track.toChunk + 12 * i), each = be32(track.toChunk + 12 * i + 4);
          const uint64_t next = i + 1 < track.toChunkCount ? be32(track.toChunk + 12 * (i + 1)) : track.chunks + 1;
          if (first < 1 || next <= first || next > track.chunks + 1)
            return refuse("sample-to-chunk table names chunks out of order or past the chunk table");
          chunked += (next - first) * each;
          if (chunked > perByte * size_) break;
        }
        samples = std::max(samples, chunked);
      }
      claimed += (samples + perByte - 1) / perByte;
      if (claimed > size_) return refuse("the tracks claim more samples than the file holds");
    }
    return true;
  }

  const uint8_t* data_;
  uint64_t size_;
  const uint8_t* bufferEnd_ = nullptr;  // the end of the file, or of the expanded header being walked
  std::vector<tTrack> tracks_;
  std::list<std::vector<uint8_t>> inflated_;  // expanded headers, which tracks point into
  uint64_t fragmentSamples_ = 0;
  uint64_t visited_ = 0;
  int guessing_ = 0;  // how many guessed runs the walk is in
  std::string why_;
};

}  // namespace

std::string movieTablesCheck(const uint8_t* data, size_t size) {
  if (!data) return size ? "no data" : std::string();
  return cCheck(data, size).run();
}

}  // namespace Tarnwick::Platform
