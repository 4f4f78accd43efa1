// Loads node files whose bytes after the magic are arbitrary, through the
// file manager as a scene's "nodeload" action does (under a read budget),
// then attaches what loaded under World, updates the scene and takes it
// away again: whatever the file says, the result is a tree that updates
// once and goes away cleanly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "util/file/read_budget.h"

using namespace Tarnwick;

namespace {

constexpr uint64_t kReadMax = uint64_t(64) << 20;

// One file for every input, removed when the program ends.
struct tScratch {
  tScratch() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw_node_file_fuzz_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    close(fd);
  }
  ~tScratch() { unlink(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tScratch scratch;
  {
    FILE* file = std::fopen(scratch.path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite("MGES", 1, 4, file);
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  Util::cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  // Read as a scene's action reads it: what the file holds and what its
  // content declares it makes count against a bound, past which the read
  // stops or the content stays empty.
  Util::cRefPtr<Scene::cNode> node;
  {
    uint64_t taken = 0;
    const Util::cReadBudget budget(taken, kReadMax);
    node = Scene::cNode::load(scratch.path.c_str());
  }
  if (node) {
    node->parentSet(scene->world());
    node->enabledSet(true);
    scene->update();
    node->parentSet(nullptr);
    scene->update();
  }
  return 0;
}
