// Loads arbitrary bytes as a scene file from memory into the application's
// default scene, as the host's resource loader does, then runs a frame,
// merges the same bytes into the scene and saves what was loaded: whatever
// the file says, each step ends with a result, and the scene goes away
// cleanly afterwards.
//
// The seeds are scene files that "appsave" wrote of the default scene with
// a few nodes under Content-Root: "plain" with "publishFileCompressed"
// false, "compressed" with it true.
#include <cstdint>
#include <vector>

#include "scene/application/application.h"
#include "scene/core/node_merged_scene.h"
#include "util/store/file_memory.h"

using namespace Tarnwick;
using Util::cRefPtr;

namespace {

// Takes whatever is written and forgets it.
class cFileSink : public Util::cFile {
 public:
  using cFile::read;
  using cFile::write;
  cRefPtr<Util::cFile> clone() override { return nullptr; }
  unsigned read(void*, unsigned) override { return 0; }
  bool write(const void*, unsigned n) override { return (written_ += n, true); }
  bool seek(int, int) override { return false; }
  unsigned tell() override { return written_; }
  unsigned size() override { return written_; }
  bool eof() override { return true; }

 private:
  unsigned written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  if (app.sceneLoadMemory(data, size, nullptr)) app.update();
  cRefPtr<Scene::cNodeMergedScene> merged;
  app.sceneMerge(cRefPtr<Util::cFile>(new Util::cFileMemory(data, unsigned(size))), nullptr, "fuzz", &merged);
  app.sceneWrite(cRefPtr<Util::cFile>(new cFileSink), nullptr);
  merged = nullptr;
  // The handlers belong to the panel and controller the file brought.
  for (Scene::cPicker* picker : std::vector<Scene::cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
  app.sceneDestroy();
  return 0;
}
