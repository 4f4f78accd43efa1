// Runs a fuzz target over files and folders of inputs without libFuzzer, so
// the seed corpus replays as an ordinary test (and under the sanitizers).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static int runFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char** argv) {
  int failures = 0, runs = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) failures += runFile(entry.path()), ++runs;
    } else {
      failures += runFile(arg), ++runs;
    }
  }
  // Also the empty input, which every reader must survive.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("%d inputs run\n", runs + 1);
  return failures ? 1 : 0;
}
