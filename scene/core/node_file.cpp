// Node files: one node and its subtree as an object stream behind a magic.
//
//   offset 0  ULong 0x5345474D (the bytes "MGES")
//   offset 4  one object reference: the node, written whole
//
// Nothing follows; there is no version and no checksum.
#include <memory>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/stored_actions.h"
#include "util/event/action_origin.h"
#include "util/file/read_budget.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {
constexpr uint32_t kNodeFileMagic = 0x5345474D;
}  // namespace

bool cNode::save(cNode* node, const char* fileName) {
  if (!node || !fileName || !*fileName) return false;
  const bool saved = fileSave(fileName, [node](cRefPtr<cFile>& file) {
    try {
      std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, file.get()));
      // The parent under id 0, the id of a null reference: the node's link
      // to it is written as null and nothing above the node is written.
      serializeObjectRegister(*stream, 0, node->parent_);
      Base::tULong magic(kNodeFileMagic);
      stream->serialize(magic);
      cRefPtr<cNode> held(node);
      serializeRef(*stream, held);
    } catch (const cFileException&) {
      return false;
    }
    return file->flush();
  });
  if (!saved) logError("cNode::save() cannot write \"%s\"\n", fileName);
  return saved;
}

cRefPtr<cNode> cNode::load(const char* fileName) {
  cRefPtr<cFile> file = cFileManager::instance()->open(fileName, cStore::eOpenRead, 0);
  if (!file) {
    debugTrace("cNode::load() cannot open file\n");
    return nullptr;
  }
  // Read within the budget in force, if any (a stored action's node load).
  file = cReadBudget::file(std::move(file));
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, file.get()));
  // What only the subtree's connections name stays with the scene.
  cScene::loadedKeep(*stream);
  // The subtree's actions come from the node file, which the action that
  // asked for it brought.
  if (std::string found; cFileManager::instance()->exists(fileName, nullptr, found))
    cActionOrigin::streamOriginSet(*stream, fileOrigin(found, true));
  cRefPtr<cNode> node;
  try {
    Base::tULong magic(0);
    stream->serialize(magic);
    if (uint32_t(magic) != kNodeFileMagic) {
      logError("cNode::load() bad magic\n");
      return nullptr;
    }
    serializeRef(*stream, node);
    if (!node) logError("cNode::load() \"%s\" holds no node\n", fileName);
  } catch (const cFileException&) {
    logError("cNode::load() \"%s\" is damaged or ends early\n", fileName);
    return nullptr;
  }
  return node;
}

}  // namespace Tarnwick::Scene
