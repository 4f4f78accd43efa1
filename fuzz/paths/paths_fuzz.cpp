// Path names from arbitrary text. The split helpers must agree between their
// buffer and text forms and never write past a buffer. The operating-system
// store resolves names with either separator, case-insensitively, with ".."
// and absolute names; resolving is only ever asked about (stat), never
// opened. Relative names are taken inside a fixture tree made once; what
// resolution gives must be stable when resolved again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "util/store/store_system.h"
#include "util/system/path.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {

// Scenes/Demo.QOD, Scenes/Sub Folder/x.y.z, scenes2/, Textures/Wood.PNG and
// textures/ (two folders whose names differ only in case), removed at exit.
class cFixture {
 public:
  cFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw_fuzz_paths_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path base(pattern);
    for (const char* folder : {"Scenes/Sub Folder", "scenes2", "Textures", "textures"})
      std::filesystem::create_directories(base / folder);
    for (const char* file : {"Scenes/Demo.QOD", "Scenes/Sub Folder/x.y.z", "Textures/Wood.PNG"})
      std::ofstream(base / file) << "x";
    root_ = pattern + "/";
  }
  ~cFixture() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

const std::string& fixture() {
  static const cFixture tree;
  return tree.root();
}

template <class Copy, class Text>
void agree(const char* path, Copy copy, Text text) {
  const std::string whole = text(path);
  char buffer[24];
  for (size_t size : {size_t(0), size_t(1), size_t(5), sizeof buffer - 4}) {
    std::memset(buffer, 0x55, sizeof buffer);
    copy(path, size ? buffer : nullptr, size);
    for (size_t i = size; i < sizeof buffer; ++i)
      if (buffer[i] != 0x55) std::abort();
    if (size == 0) continue;
    const size_t n = strnlen(buffer, size);
    if (n == size || whole.compare(0, n, buffer, n) != 0 || (n < size - 1 && n != whole.size())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static cRefPtr<cStoreSystem> store = cStoreSystem::create("", true);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const char* path = input.c_str();

  agree(path, pathDirectoryCopy, pathDirectory);
  agree(path, pathNameCopy, pathName);
  agree(path, pathExtensionCopy, pathExtension);

  const bool absolute = path[0] == '/' || path[0] == '\\';
  const std::string name = absolute ? std::string(path) : fixture() + path;
  const std::string resolved = Platform::pathResolve(name.c_str());
  if (resolved.find('\\') != std::string::npos || Platform::pathResolve(resolved.c_str()) != resolved) std::abort();
  const bool exists = store->exists(name.c_str());
  if (store->isDirectory(name.c_str()) && !exists) std::abort();
  return 0;
}
