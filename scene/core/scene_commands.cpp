#include "scene/core/scene_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "scene/core/application_services.h"
#include "scene/core/command_arguments.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/stored_actions.h"
#include "util/event/action_origin.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// The current scene; reports on the call when there is none.
cScene* sceneOrError(cContext& context) {
  cScene* scene = cScene::current();
  if (!scene) context.errorSet("No current scene");
  return scene;
}

void nodeSaveCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  std::string nodeName, fileName;
  if (!argumentRead(*context, 0, nodeName) || !argumentRead(*context, 1, fileName)) {
    context->errorSet("Expected <node>,<file>");
    return;
  }
  cScene* scene = sceneOrError(*context);
  if (!scene) return;
  const cRefPtr<cNode> node = scene->componentFind(nodeName.c_str());
  if (!node) {
    context->errorSet("Cannot find node");
    return;
  }
  if (!cNode::save(node.get(), fileName.c_str())) context->errorSet("Cannot save file");
}

// Loads the node file `name` onto `parent`, within the bytes of a stored
// action's adds; false when nothing was loaded.
bool nodeLoad(const cRefPtr<cNode>& parent, const std::string& name) {
  const cStoredAddRead read("nodeload", name);
  if (!read.allowed()) return false;
  const cRefPtr<cNode> node = cNode::load(name.c_str());
  if (!node) return false;
  // The next update places the subtree in the world and the indices.
  node->parentSet(parent);
  return true;
}

void nodeLoadCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  std::string parentName, fileName;
  if (!argumentRead(*context, 0, parentName) || !argumentRead(*context, 1, fileName)) {
    context->errorSet("Expected <parent>,<file>");
    return;
  }
  cScene* scene = sceneOrError(*context);
  if (!scene) return;
  // A stored action's load asked for while a scene load waits goes to the
  // scene that load brings, and finds its parent there when it runs.
  const bool behindLoad = cActionOrigin::current() && storedLoadWaiting();
  const cRefPtr<cNode> parent = behindLoad ? nullptr : scene->componentFind(parentName.c_str());
  if (!parent && !behindLoad) {
    context->errorSet("Cannot find parent");
    return;
  }
  const std::string name = loadName(fileName.c_str());
  if (!storedAddAllowed("nodeload", name, kStoredNodeLoadsSameFileMax)) {
    context->errorSet("Cannot load file");
    return;
  }
  // A stored action's load past the merges and node loads of this update,
  // or behind a scene load, waits for a later one. It finds its parent
  // when it runs, in the scene open then: asked for after a load, it goes
  // to the loaded scene.
  if (cActionOrigin::current() && cApplicationServices::instance().nodeLoadWait(name, [parentName, name] {
        cScene* now = cScene::current();
        if (const cRefPtr<cNode> parent = now ? now->componentFind(parentName.c_str()) : nullptr)
          nodeLoad(parent, name);
        else
          logError("The node file '%s' finds no parent '%s' to load onto\n", name.c_str(), parentName.c_str());
      }))
    return;
  if (!parent) {  // nothing here keeps it waiting for the load
    storedAddWithdrawn(name);
    context->errorSet("Cannot find parent");
    return;
  }
  if (!nodeLoad(parent, name)) context->errorSet("Cannot load file");
}

void actionMoveWorldCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  cRefPtr<cNode> node;
  Base::cMatrix4<float> move;
  if (!argumentObject(*context, 0, node) || !argumentRead(*context, 1, move)) {
    context->errorSet("Expected <node>,<transform>\n");
    return;
  }
  node->worldTransformSet(move * node->transform());
}

void sceneWorldCommand(cRefPtr<cContext>& context, cEvent*) {
  cScene* scene = cScene::current();
  if (!scene) {
    if (context) context->errorSet("No current scene");
    return;
  }
  // Depth first, parents before children, children in list order. Each
  // node is held once by the walk while its line is written, so the count
  // shown is its owners' references and one.
  std::vector<std::pair<cRefPtr<cNode>, size_t>> pending;
  if (cRefPtr<cNode> world = scene->world()) pending.emplace_back(std::move(world), 0);
  while (!pending.empty()) {
    auto [node, depth] = std::move(pending.back());
    pending.pop_back();
    const std::string indent(2 * (depth + 1), ' ');
    logInfo("%s[%s] %s (%d refs)\n", indent.c_str(), node->serializableDescription()->fullName().c_str(),
            node->name(), int(node->count()));
    const std::vector<cRefPtr<cNode>> children = node->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      if (*child) pending.emplace_back(*child, depth + 1);
  }
}

void sceneLoadCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string fileName;
  if (!context || !sceneFileArgumentOpen(*context, fileName)) return;
  // The application reads it (and reports what it finds wrong inside).
  cApplicationServices::instance().sceneLoadFile(fileName.c_str(), nullptr);
}

}  // namespace

cRefPtr<cFile> sceneFileArgumentOpen(cContext& context, std::string& fileName) {
  if (context.argumentCount() == 0) {
    context.errorSet("expected <scenefile>");
    return nullptr;
  }
  if (!argumentRead(context, 0, fileName)) {
    context.errorSet("No scene name");
    return nullptr;
  }
  cRefPtr<cFile> file = cFileManager::instance()->open(fileName.c_str(), cStore::eOpenRead, 0);
  if (!file) context.errorSet("Could not open file \"%s\"", fileName.c_str());
  return file;
}

cActionBuiltin* commandNodeSave() {
  static cActionBuiltin command("nodesave", "Save one node and it's children", &nodeSaveCommand);
  return &command;
}
cActionBuiltin* commandNodeLoad() {
  static cActionBuiltin command("nodeload", "Load a saved node onto given parent", &nodeLoadCommand);
  return &command;
}
cActionBuiltin* commandActionMoveWorld() {
  static cActionBuiltin command("actionmoveworld", "Set node transform in world space", &actionMoveWorldCommand);
  return &command;
}
cActionBuiltin* commandSceneWorld() {
  static cActionBuiltin command("sceneworld", "Shows whole world tree", &sceneWorldCommand);
  return &command;
}
cActionBuiltin* commandSceneLoad() {
  static cActionBuiltin command("sceneload", "Load a new scene from file", &sceneLoadCommand);
  return &command;
}

void registerSceneCommands() {
  commandNodeSave();
  commandNodeLoad();
  commandActionMoveWorld();
  commandSceneWorld();
  commandSceneLoad();
}

}  // namespace Tarnwick::Scene
