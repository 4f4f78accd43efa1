// The node under which the world content of a merged scene file hangs. It
// remembers where the content came from; the source is not stored with the
// scene.
#pragma once

#include <string>

#include "scene/core/node_dummy.h"

namespace Tarnwick::Scene {

class cNodeMergedScene : public cNodeDummy {
  TW_COMPONENT(cNodeMergedScene)

 public:
  explicit cNodeMergedScene(const char* name = nullptr, const char* source = nullptr);
  ~cNodeMergedScene() override;

  const std::string& source() const { return source_; }

 private:
  std::string source_;
};

}  // namespace Tarnwick::Scene
