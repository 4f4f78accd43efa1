// What the build's scene writers share: the support archive built into the
// program, mounted as the viewer's start-up mounts it.
//
// A material reads its render layers from its effect's ".layers" file when
// it is made, and a scene file keeps them; a scene written without the
// archive would hold every named effect in the default layers and, loaded
// in the viewer, queue its sky and grid where their effects never draw.
#pragma once

#include <cstdio>

#include "util/store/file_manager.h"
#include "util/store/file_resource.h"
#include "util/store/store_zip.h"
#include "util/system/module.h"

namespace Tarnwick::Host {

// Mounts the archive for the writer's life; `ok()` says whether it is.
class cSupportMount {
 public:
  explicit cSupportMount(const char* program) {
    const Util::cRefPtr<Util::cFileResource> archive =
        Util::cFileResource::create(Util::moduleHandle(), "SUPPORT", "BINARY");
    if (archive) store_ = Util::cStoreZip::create("", archive);
    if (!store_) {
      std::fprintf(stderr, "%s: the support archive is not built in\n", program);
      return;
    }
    Util::cFileManager* files = Util::cFileManager::instance();
    files->storeAdd(store_.get());
    // Names are looked up at the root of every store.
    files->pathAdd("");
  }
  ~cSupportMount() {
    if (!store_) return;
    Util::cFileManager* files = Util::cFileManager::instance();
    files->pathRemove("");
    files->storeRemove(store_.get());
  }
  cSupportMount(const cSupportMount&) = delete;
  cSupportMount& operator=(const cSupportMount&) = delete;

  bool ok() const { return store_ != nullptr; }

 private:
  Util::cRefPtr<Util::cStoreZip> store_;
};

}  // namespace Tarnwick::Host
