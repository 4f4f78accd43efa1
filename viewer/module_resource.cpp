/*
 * Finds a named section in an ELF image and copies its bytes out, fetching the image through a
 * caller-supplied read callback, so the parsing itself knows nothing of file descriptors. The file
 * variant opens and checks a file, wraps pread as that callback and hands over to the callback
 * variant, which runs open() and then find() on a parser object. open() has to succeed first,
 * since it sets the class, table position, section count and name table that find() relies on. A
 * failing step leaves its reason in the caller's error string and ends the search.
 */
#include "viewer/module_resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tarnwick::Viewer {

namespace {

// ELF identification and the fields read of the file and section headers.
constexpr uint8_t kMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr uint8_t kClass32 = 1, kClass64 = 2, kDataLittle = 1;
constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: no bytes in the file
constexpr uint16_t kIndexExtended = 0xffff;  // SHN_XINDEX
// A section count and a name table size past which a file is taken as
// damaged.
constexpr uint64_t kSectionsMax = 1u << 20;
constexpr uint64_t kNamesMax = 16u << 20;

// Builds the value from the last byte down, so neither host byte order nor alignment matters:
// bytes 34 12 give 0x12, then 0x1234. At most 8 bytes fit the result.
uint64_t little(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A range inside the file, overflow and all.
bool inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
  // The subtraction cannot wrap once the first test holds, while offset + size could. With a
  // 100-byte file, offset 90 and size 20 fail because 20 > 10; an empty range at offset 100
  // passes.
  return offset <= fileSize && size <= fileSize - offset;
}

// Offsets and sizes of 32-bit files are widened here, so the code past section() treats both
// classes alike.
struct tSection {
  uint32_t name;
  uint32_t type;
  uint64_t offset;
  uint64_t size;
  uint32_t link;
};

// Keeps references to the callback and the error string, so it must not outlive either.
class cElf {
 public:
  cElf(const tModuleRead& read, uint64_t fileSize, std::string& error)
      : read_(read), fileSize_(fileSize), error_(error) {}

  bool open() {
    uint8_t ident[16];
    if (fileSize_ < sizeof ident || !read_(0, ident, sizeof ident) || std::memcmp(ident, kMagic, 4) != 0)
      return fail("not an ELF file");
    if (ident[4] != kClass32 && ident[4] != kClass64) return fail("unknown ELF class");
    if (ident[5] != kDataLittle) return fail("not a little-endian ELF file");
    wide_ = ident[4] == kClass64;
    uint8_t header[64];
    const size_t headerSize = wide_ ? 64 : 52;
    if (!inside(0, headerSize, fileSize_) || !read_(0, header, headerSize)) return fail("ELF header cut short");
    tableOffset_ = wide_ ? little(header + 0x28, 8) : little(header + 0x20, 4);
    // Entry size, section count and name table index are three adjacent 2-byte fields in both
    // classes; only their start differs.
    const uint8_t* counts = header + (wide_ ? 0x3a : 0x2e);
    entrySize_ = uint16_t(little(counts, 2));
    count_ = little(counts + 2, 2);
    uint64_t namesIndex = little(counts + 4, 2);
    if (tableOffset_ == 0) return fail("no section table");
    // Larger entries are accepted: entrySize_ is the stride, and section() decodes just the
    // leading 64 or 40 bytes.
    if (entrySize_ < (wide_ ? 64u : 40u)) return fail("section header size too small");
    // Counts that do not fit the header live in the first section header.
    if (count_ == 0 || namesIndex == kIndexExtended) {
      tSection first;
      if (!section(0, first, true)) return false;
      // Each value is replaced on its own: the size field serves a zero count, the link field an
      // index of 0xffff.
      if (count_ == 0) count_ = first.size;
      if (namesIndex == kIndexExtended) namesIndex = first.link;
    }
    if (count_ == 0 || count_ > kSectionsMax) return fail("bad section count");
    // The product cannot overflow, with count_ at most 2^20 and entrySize_ below 2^16. Later
    // section() calls with an index below count_ depend on this check for their bounds.
    if (!inside(tableOffset_, count_ * entrySize_, fileSize_)) return fail("section table past the end of the file");
    if (namesIndex >= count_) return fail("bad section name table index");
    if (!section(namesIndex, names_, false)) return false;
    if (names_.type == kSectionNoBits || !inside(names_.offset, names_.size, fileSize_))
      return fail("section name table past the end of the file");
    // Checked before the resize, so a damaged size cannot demand a huge allocation.
    if (names_.size > kNamesMax) return fail("section name table too large");
    namesText_.resize(size_t(names_.size));
    if (!namesText_.empty() && !read_(names_.offset, namesText_.data(), namesText_.size()))
      return fail("section name table cut short");
    return true;
  }

  // The section header at `index`; `first` skips the table's bounds, not
  // yet known when the counts themselves are read from section 0.
  bool section(uint64_t index, tSection& out, bool first) {
    const uint64_t at = tableOffset_ + index * entrySize_;
    const size_t size = wide_ ? 64 : 40;
    uint8_t h[64];
    if ((first && !inside(tableOffset_, size, fileSize_)) || !read_(at, h, size))
      return fail("section header past the end of the file");
    out.name = uint32_t(little(h, 4));
    out.type = uint32_t(little(h + 4, 4));
    out.offset = wide_ ? little(h + 0x18, 8) : little(h + 0x10, 4);
    out.size = wide_ ? little(h + 0x20, 8) : little(h + 0x14, 4);
    out.link = uint32_t(little(h + (wide_ ? 0x28 : 0x18), 4));
    return true;
  }

  // The name of a section; empty when it has none or it runs off the
  // table unterminated.
  std::string_view name(const tSection& s) const {
    // The returned view points into namesText_ and lasts only as long as this object keeps it
    // unchanged.
    if (s.name >= namesText_.size()) return {};
    const size_t end = namesText_.find('\0', s.name);
    if (end == std::string::npos) return {};
    return std::string_view(namesText_).substr(s.name, end - s.name);
  }

  // The first matching section decides: if its bytes cannot be had, the search fails without
  // trying a later namesake. Section 0 is skipped, being the reserved entry.
  bool find(std::string_view type, std::string_view resource, std::vector<uint8_t>& data) {
    for (uint64_t i = 1; i < count_; ++i) {
      tSection s;
      if (!section(i, s, false)) return false;
      const std::string_view full = name(s);
      // The prefix is compared with case, unlike type and name. A section named by the bare prefix
      // is passed over too.
      if (full.size() <= kResourceSectionPrefix.size() || full.substr(0, kResourceSectionPrefix.size()) !=
                                                              kResourceSectionPrefix)
        continue;
      const std::string_view rest = full.substr(kResourceSectionPrefix.size());
      const size_t slash = rest.find('/');
      if (slash == std::string_view::npos || !sameName(rest.substr(0, slash), type) ||
          !sameName(rest.substr(slash + 1), resource))
        continue;
      if (s.type == kSectionNoBits) return fail("resource section holds no bytes");
      if (!inside(s.offset, s.size, fileSize_)) return fail("resource section past the end of the file");
      if (s.size > kResourceSizeMax) return fail("resource too large");
      data.resize(size_t(s.size));
      // An empty resource succeeds with empty data and no read.
      if (s.size && !read_(s.offset, data.data(), data.size())) {
        data.clear();
        return fail("resource cut short");
      }
      return true;
    }
    return fail("no such resource");
  }

 private:
  bool fail(const char* why) {
    error_ = why;
    return false;
  }

  const tModuleRead& read_;
  uint64_t fileSize_;
  std::string& error_;
  bool wide_ = true;
  uint64_t tableOffset_ = 0;
  uint16_t entrySize_ = 0;
  uint64_t count_ = 0;
  tSection names_{};
  std::string namesText_;
};

}  // namespace

bool moduleResourceRead(const tModuleRead& read, uint64_t fileSize, std::string_view type, std::string_view name,
                        std::vector<uint8_t>& data, std::string& error) {
  // Cleared up front, so a failure in open() leaves no earlier bytes behind.
  data.clear();
  error.clear();
  cElf elf(read, fileSize, error);
  return elf.open() && elf.find(type, name, data);
}

bool moduleResourceLoad(const char* fileName, std::string_view type, std::string_view name,
                        std::vector<uint8_t>& data, std::string& error) {
  data.clear();
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. A null name skips the open and is reported as
  // EINVAL.
  const int fd = fileName ? ::open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(fileName ? errno : EINVAL);
    return false;
  }
  struct stat info;
  bool ok = false;
  // Asks the open descriptor rather than the path, so the answer concerns the very file that is
  // read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
  } else {
    const tModuleRead read = [fd](uint64_t offset, void* out, size_t size) {
      auto* bytes = static_cast<uint8_t*>(out);
      while (size > 0) {
        // pread may deliver less than asked, so the loop advances until all is there. An
        // interrupted call is repeated; end of file, as when the file has shrunk since fstat,
        // counts as failure.
        const ssize_t got = ::pread(fd, bytes, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += uint64_t(got);
        size -= size_t(got);
      }
      return true;
    };
    ok = moduleResourceRead(read, uint64_t(info.st_size), type, name, data, error);
  }
  ::close(fd);
  return ok;
}

}  // namespace Tarnwick::Viewer
