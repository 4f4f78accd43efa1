// Reading every entry of a 50 MB archive through the zip store, beside
// minizip's own unzReadCurrentFile loop over the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "util/store/file_stdio.h"
#include "util/store/store_zip.h"

using namespace Tarnwick::Util;
namespace fs = std::filesystem;

namespace {

// Both sides read in pieces of this size, so neither gains from making fewer calls.
constexpr unsigned kPiece = 65536;

// Text-like bytes with noise: deflate gets them to about half.
std::string entryBytes(size_t size, unsigned seed) {
  // Each round adds one random byte or one whole word, with even odds. The words average 6 bytes,
  // so about one byte in seven is noise. The same seed gives the same bytes on every run.
  std::mt19937 rng(seed);
  static const char* words[] = {"vertex ", "normal ", "texture ", "scene ", "light ", "0.125 ", "\n", "matrix "};
  std::string s;
  // The last word can overshoot by up to 7 bytes; the spare room avoids a reallocation before the
  // resize cuts it off.
  s.reserve(size + 16);
  while (s.size() < size) {
    if (rng() % 2) s += char(rng());
    else s += words[rng() % 8];
  }
  s.resize(size);
  return s;
}

// Builds the archive once, in a temporary folder removed at exit.
struct cArchive {
  fs::path dir, path;
  // Uncompressed size of all entries, which both benchmarks must reach in each pass.
  uint64_t bytes = 0;
  cArchive() {
    std::string pattern = (fs::temp_directory_path() / "tw_bench_zip_XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    dir = ::mkdtemp(pattern.data());
    path = dir / "bench.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (unsigned i = 0;; ++i) {
      // Sizes cycle through seven steps, from 262,144 bytes (i = 0) to 862,144 (i = 6).
      const std::string data = entryBytes(256 * 1024 + (i % 7) * 100000, i);
      const std::string name = "entries/" + std::to_string(i) + ".bin";
      zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0);
      zipWriteInFileInZip(zip, data.data(), unsigned(data.size()));
      zipCloseFileInZip(zip);
      bytes += data.size();
      if (fs::file_size(path) >= 50u * 1024 * 1024) break;
    }
    // Writes the central directory, without which no reader could find the entries.
    zipClose(zip, nullptr);
    std::fprintf(stderr, "archive: %.1f MB, %.1f MB uncompressed\n", fs::file_size(path) / 1048576.0,
                 bytes / 1048576.0);
  }
  ~cArchive() { fs::remove_all(dir); }
};

// Built on the first call, which both benchmarks make ahead of their timed loops.
cArchive& archive() {
  static cArchive instance;
  return instance;
}

void oursReadEveryEntry(benchmark::State& state) {
  cArchive& a = archive();
  std::vector<char> buffer(kPiece);
  uint64_t total = 0;
  for (auto _ : state) {
    // Restarts with each pass, so the check below compares a single pass with the archive.
    total = 0;
    cRefPtr<cStoreZip> store = cStoreZip::create("", cFileStdio::create(a.path.c_str()));
    for (const std::string& name : store->names()) {
      cRefPtr<cFile> file = store->open(name.c_str(), cStore::eOpenRead, 0);
      while (unsigned n = file->read(buffer.data(), kPiece)) total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  if (total != a.bytes) state.SkipWithError("wrong byte count");
  state.SetBytesProcessed(int64_t(state.iterations() * total));
}

void peerReadEveryEntry(benchmark::State& state) {
  cArchive& a = archive();
  std::vector<char> buffer(kPiece);
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    unzFile zip = unzOpen64(a.path.c_str());
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
      unzOpenCurrentFile(zip);
      // Signed, because minizip reports errors as negative values; these end the entry early and
      // leave the total short.
      int n;
      while ((n = unzReadCurrentFile(zip, buffer.data(), kPiece)) > 0) total += unsigned(n);
      unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    benchmark::DoNotOptimize(total);
  }
  if (total != a.bytes) state.SkipWithError("wrong byte count");
  state.SetBytesProcessed(int64_t(state.iterations() * total));
}

}  // namespace

// The prefixes "ours" and "peer" sort the two into the sides of the ratio line.
BENCHMARK(oursReadEveryEntry)->Name("ours/readEveryEntry")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(peerReadEveryEntry)->Name("peer/readEveryEntry")->Unit(benchmark::kMillisecond)->MinTime(2.0);
