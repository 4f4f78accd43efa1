// The retained-lists node: a grouping node that keeps the camera names and
// start-point names the host's menus show, and stores them with the scene.
#pragma once

#include <string>
#include <vector>

#include "scene/core/node_dummy.h"

namespace Tarnwick::Scene {

class cNodeRetained : public cNodeDummy {
  TW_COMPONENT(cNodeRetained)

 public:
  enum : int { eAttrShowInMenu };

  explicit cNodeRetained(const char* name = nullptr);
  ~cNodeRetained() override;

  // The node part, the camera names, the start-point names, showInMenu. A
  // node saved with no camera name first gains "Default-Camera" and keeps it.
  Util::cStream& serialize(Util::cStream& stream) override;

  // The lists themselves, which the host's menus read and fill.
  std::vector<std::string>& cameraNames() { return cameraNames_; }
  std::vector<std::string>& startPointNames() { return startPointNames_; }
  // Whether a list holds the name, exactly; saved cameras and start points
  // take their showInMenu from these.
  bool listsCamera(const char* name) const;
  bool listsStartPoint(const char* name) const;

  bool showInMenu() const { return showInMenu_; }
  void showInMenuSet(bool show);

  static Util::tAttributeTable attributeTable();

 private:
  std::vector<std::string> startPointNames_;
  std::vector<std::string> cameraNames_;
  bool showInMenu_ = true;
};

// A list of strings in a stored record: the count, each string, the block
// end. Loading replaces the list.
Util::cStream& serializeStringVector(Util::cStream& stream, std::vector<std::string>& list);

}  // namespace Tarnwick::Scene
