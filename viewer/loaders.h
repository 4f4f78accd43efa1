// The progress objects through which the control hands a scene to the
// application's scene loading: one for a file, one for a resource of a
// module file. Both live on their caller's stack for one load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/system/progress.h"

namespace Tarnwick::Viewer {

// A scene file, by the name the application's file manager opens.
class cLoadFile : public Util::cProgress {
 public:
  // Told how a load that waited for the frame's end went once it has run:
  // whether the scene was loaded and, when not, why.
  using tLanded = std::function<void(bool loaded, const std::string& failure)>;

  explicit cLoadFile(std::string fileName, tLanded landed = {})
      : fileName_(std::move(fileName)), landed_(std::move(landed)) {}

  // The end of the load changes nothing of the loader.
  void finished(bool) override {}
  void failed(const char* reason) override { failure_ = reason ? reason : ""; }

  // Loads the file into the application; the application's result. Asked
  // for inside a frame or a firing, a file that can be opened and has a
  // scene file's header waits for the frame's end: true, waits() is set,
  // and the landing is told to the loader's `landed`, which may outlive
  // the loader; any other file fails at once, as outside.
  bool load();

  const std::string& fileName() const { return fileName_; }
  // Why the load failed, as the application said it; empty while it has
  // not said.
  const std::string& failure() const { return failure_; }
  bool waits() const { return waits_; }

 private:
  std::string fileName_;
  tLanded landed_;
  std::string failure_;
  bool waits_ = false;
};

// A scene stored as a resource of a module file (see module_resource.h).
class cLoadResource : public Util::cProgress {
 public:
  cLoadResource(std::string moduleFile, std::string resourceName, std::string resourceType)
      : moduleFile_(std::move(moduleFile)),
        resourceName_(std::move(resourceName)),
        resourceType_(std::move(resourceType)) {}

  // The scene has been read: its bytes are no longer looked at.
  void finished(bool) override { data_ = nullptr; }

  // Reads the resource and loads its bytes as a scene. False, with nothing
  // changed, when the module file, the resource or its bytes cannot be
  // had; true once they could, whatever the bytes hold. A load marks the
  // scene as one from a resource, and turns walk gravity off until the end
  // of the next update. Asked for inside a frame or a firing, bytes with a
  // scene file's header wait for the frame's end (cApplication::changeRun);
  // any others are refused at once, as outside.
  bool load();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  // Loads the bytes and marks the scene as a resource's, reporting to
  // `loader` when there is one.
  static void sceneLoad(const uint8_t* data, size_t size, cLoadResource* loader);

  std::string moduleFile_;
  std::string resourceName_;
  std::string resourceType_;
  std::vector<uint8_t> bytes_;
  size_t size_ = 0;
  const uint8_t* data_ = nullptr;
};

}  // namespace Tarnwick::Viewer
