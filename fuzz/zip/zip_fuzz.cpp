// The zip store over arbitrary bytes: list the archive, open every entry and
// read it, forwards, backwards and two entries in turn.
//
// Seeds in corpus/: archives from `zip -r` and `zip -r -0` over a small tree
// with a folder and an empty file, from Python's zipfile (folder entry,
// stored and deflated entries, a duplicate name), the 22-byte empty archive,
// and a deflated archive with its middle cut out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/store/file_memory.h"
#include "util/store/store_zip.h"

using namespace Tarnwick::Util;

namespace {

// Entries may claim any size; stop decompressing after this much per input
// so that a small archive that inflates enormously still finishes quickly.
constexpr uint64_t kBudget = 8u << 20;

void drain(cFile& file, uint64_t& budget) {
  char buffer[4096];
  while (budget > 0) {
    const unsigned n = file.read(buffer, sizeof buffer);
    if (n == 0 || n > sizeof buffer) break;
    budget -= n < budget ? n : budget;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 30)) return 0;
  cRefPtr<cStoreZip> store = cStoreZip::create("", cRefPtr<cFile>(new cFileMemory(data, unsigned(size))));
  uint64_t budget = kBudget;
  cRefPtr<cFile> previous;
  for (const std::string& name : store->names()) {
    if (!store->exists(name.c_str())) __builtin_trap();
    cRefPtr<cFile> file = store->open(name.c_str(), cStore::eOpenRead, 0);
    if (!file) __builtin_trap();
    drain(*file, budget);
    if (file->tell() > file->size()) __builtin_trap();
    // Backwards (a reopen) and forwards (a skip) within the entry.
    file->seek(1, 0);
    char one[1];
    file->read(one, 1);
    file->seek(-2, 2);
    file->read(one, 1);
    // Another entry in between.
    if (previous) {
      previous->seek(0, 0);
      previous->read(one, 1);
      file->read(one, 1);
    }
    previous = file->clone();
  }
  return 0;
}
