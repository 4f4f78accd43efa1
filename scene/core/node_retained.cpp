/*
 * Keeps two name lists and a menu flag, is listed with its scene while it lives, and stores all
 * three after the node part through one helper that both reads and writes.
 */
#include "scene/core/node_retained.h"

#include <algorithm>

#include "scene/core/scene.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeRetained::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("showInMenu", &cNodeRetained::showInMenu, &cNodeRetained::showInMenuSet),
  };
  return table.entries();
}

cComponentDescription cNodeRetained::description_("NodeRetained", &cNodeDummy::description_,
                                                  &createInstance<cNodeRetained>, &cNodeRetained::attributeTable);

cNodeRetained::cNodeRetained(const char* name) : cNodeDummy(name) {
  if (scene()) scene()->retainedAdd(this);
}

cNodeRetained::~cNodeRetained() {
  if (scene()) scene()->retainedRemove(this);
}

void cNodeRetained::showInMenuSet(bool show) {
  showInMenu_ = show;
  // Observers are told on every call, even when the value stays the same.
  notify(&description_, eAttrShowInMenu);
}

namespace {
// The name must not be null, since it is compared with std::string; an empty list simply gives
// false.
bool holds(const std::vector<std::string>& list, const char* name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}
}  // namespace

bool cNodeRetained::listsCamera(const char* name) const { return holds(cameraNames_, name); }

bool cNodeRetained::listsStartPoint(const char* name) const { return holds(startPointNames_, name); }

cStream& cNodeRetained::serialize(cStream& stream) {
  if (stream.isSaving() && cameraNames_.empty()) cameraNames_.push_back("Default-Camera");
  cNode::serialize(stream);
  // This order is the stored layout, camera names first although they are declared second;
  // changing it would make existing data load into the wrong list.
  serializeStringVector(stream, cameraNames_);
  serializeStringVector(stream, startPointNames_);
  return stream.serialize(showInMenu_);
}

cStream& serializeStringVector(cStream& stream, std::vector<std::string>& list) {
  if (stream.isLoading()) {
    const int count = stream.countRead();
    list.clear();
    // A count of zero or less leaves the list empty.
    for (int i = 0; i < count; ++i) {
      std::string text;
      stream.serialize(text);
      list.push_back(std::move(text));
    }
  } else {
    stream.countWrite(static_cast<int>(list.size()));
    for (std::string& text : list) stream.serialize(text);
  }
  // Runs in both directions, so each list closes its own block: two names go out as 2, the two
  // strings, then the end.
  stream.blockEnd();
  return stream;
}

}  // namespace Tarnwick::Scene
