// A user hive file of arbitrary bytes, read as the engine reads its install
// path: the product key and the first key the file names are looked up and
// listed. Every value a key lists can be read; a value written into the
// key reads back as written, and the values listed before keep theirs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/registry.h"

using namespace Tarnwick::Platform;

namespace {

// Two empty hive folders for the whole run, removed when it ends.
struct tScratch {
  tScratch() {
    const char* tmp = std::getenv("TMPDIR");
    root = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw_registry_fuzz_XXXXXX";
    if (!mkdtemp(root.data())) std::abort();
    registryRootSet(eRegistryHive::user, (root + "/user").c_str());
    registryRootSet(eRegistryHive::machine, (root + "/machine").c_str());
  }
  ~tScratch() {
    for (const char* hive : {"/user/registry", "/machine/registry"}) unlink((root + hive).c_str());
    rmdir((root + "/user").c_str());
    rmdir((root + "/machine").c_str());
    rmdir(root.c_str());
  }
  std::string root;
};

// The text between the first '[' and the next ']', as a key path.
std::string firstKey(const std::string& text) {
  const size_t open = text.find('[');
  if (open == std::string::npos) return "SOFTWARE";
  const size_t close = text.find(']', open);
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::string lowered(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return text;
}

void check(const std::string& key) {
  const auto user = eRegistryHive::user;
  registryKeyExists(user, key.c_str());
  registryKeyNames(user, key.c_str());
  std::string value;
  registryValueGet(user, key.c_str(), "InstallPath", value);
  std::vector<std::pair<std::string, std::string>> before;
  for (const std::string& name : registryValueNames(user, key.c_str())) {
    if (!registryValueGet(user, key.c_str(), name.c_str(), value)) std::abort();
    before.emplace_back(name, value);
  }
  const std::string written = "fuzz \"value\"\\\n\ttabbed";
  if (!registryValueSet(user, key.c_str(), "Fuzz-Written", written.c_str())) return;
  if (!registryValueGet(user, key.c_str(), "fuzz-written", value) || value != written) std::abort();
  for (const auto& [name, text] : before) {
    if (lowered(name) == "fuzz-written") continue;
    if (!registryValueGet(user, key.c_str(), name.c_str(), value) || value != text) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tScratch scratch;
  mkdir((scratch.root + "/user").c_str(), 0755);
  FILE* file = std::fopen((scratch.root + "/user/registry").c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  const std::string text(reinterpret_cast<const char*>(data), size);
  check("SOFTWARE\\Tarnwick\\Viewer");
  check(firstKey(text));
  return 0;
}
