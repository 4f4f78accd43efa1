// Shared helpers of the image tests: a file over a byte vector, a temporary
// folder, running the outside tools (ImageMagick, djpeg) and reading what
// they print.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/debug_output.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/file/file.h"

namespace Tarnwick::Util::Test {

using tBytes = std::vector<uint8_t>;

// A readable and writable file over a vector of bytes.
using cVectorFile = Tarnwick::Test::cTestFileVector;

inline cRefPtr<cVectorFile> fileOf(tBytes bytes, bool inMemory = true) {
  return cRefPtr<cVectorFile>(new cVectorFile(std::move(bytes), inMemory));
}

inline tBytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return tBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const tBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a shell command and returns what it printed on standard output.
inline bool capture(const std::string& command, tBytes& out) {
  std::string text;
  const int status = Tarnwick::Test::shellRun(command, &text);
  out.assign(text.begin(), text.end());
  return status == 0;
}

inline bool run(const std::string& command) { return Tarnwick::Test::shellRun(command + " 2>/dev/null") == 0; }

// A folder of its own under the system's temporary folder, removed at the
// end of the test.
class cTempDir {
 public:
  cTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw_images_XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~cTempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};


}  // namespace Tarnwick::Util::Test
