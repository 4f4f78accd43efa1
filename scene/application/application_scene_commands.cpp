// Console commands over the current scene as a whole:
//   dumpeffect [bool]              a switch nothing else reads
//   viewvisibility <name>          the view's visibility index, by type name
//   sceneadd <file>                merges a scene file into the scene
//   sceneremove unload=<name>      takes a merged scene out again
//   sceneprops <file>              the property map a scene file begins with
//   scenerestore                   nothing: textures and materials restore
//                                  themselves
//   scenetextures, scenematerials, scenemeshes, scenenodes [prefix],
//   scenecomponents                listings of the scene's registries
//   findsharedmeshes               geometry nodes share equal meshes
//   highlight <code>, <node>, ...  the cursor label on products
//   snapcapture, snaprestore       snapshot recording and its movie
//   updatetraceon, updatetraceoff  the update trace
// and the sound commands, whose handlers belong to the emitters.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/application/command_define.h"
#include "scene/application/scene_file.h"
#include "scene/audio/node_emitter.h"
#include "scene/core/command_arguments.h"
#include "scene/core/node.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/scene_commands.h"
#include "scene/core/stored_actions.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/node/node_label.h"
#include "util/event/action_origin.h"
#include "util/file/file.h"
#include "util/image/pixel_format.h"
#include "util/object/connection.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

constexpr double kKilobyte = 1024.0;

// "name[type] (n Refs)": the component's name, its type path below
// SceneComponent, and its reference count as the caller holds it.
std::string componentLabel(const cSceneComponent& component) {
  return formatString("%s[%s] (%d Refs)", component.name(),
                      stripSceneComponentPrefix(component.serializableDescription()->fullName()).c_str(),
                      int(component.count()));
}

std::string typeOf(const cSceneComponent& component) {
  return stripSceneComponentPrefix(component.serializableDescription()->fullName());
}

bool dumpEffectSwitch = false;

void dumpEffectCommand(cRefPtr<cContext>& context, cEvent*) {
  if (context) consoleVariableBool(*context, "dumpeffect", &dumpEffectSwitch);
}

void viewVisibilityCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string name;
  if (!context || !argumentRead(*context, 0, name)) return;
  const cRefPtr<cSerializable> made =
      cSerializable::create("Serializable.Component.SceneComponent.Index.Visibility." + name);
  const cRefPtr<cIndexVisibility> index(dynamic_cast<cIndexVisibility*>(made.get()));
  const cRefPtr<cView> view = cApplication::instance().view();
  if (index && view) view->visibilityIndexSet(index);
}

// Merges the scene file `name`, within the bytes of a stored action's
// adds.
void sceneAdd(const std::string& name) {
  const cStoredAddRead read("sceneadd", name);
  if (!read.allowed()) return;
  const cRefPtr<cFile> file = cFileManager::instance()->open(name.c_str(), cStore::eOpenRead, 0);
  if (!file) return;
  const Base::cMatrix4<float> identity;
  cApplication::instance().sceneMerge(file, &identity, name.c_str(), nullptr);
}

void sceneAddCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string fileName;
  if (!context || !argumentRead(*context, 0, fileName)) return;
  const std::string name = loadName(fileName.c_str());
  if (!storedAddAllowed("sceneadd", name, kStoredMergesSameFileMax)) return;
  // A merge restarts the scene's timelines: asked for inside a frame or a
  // firing, it waits for the frame's end; a stored action's merge past the
  // merges and node loads of one update, for a later one.
  cApplication::instance().changeRun(cApplication::eChange::Merge, fileName, [name] { sceneAdd(name); },
                                     cActionOrigin::current() ? name : std::string());
}

void sceneRemoveCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string name;
  tArgument unload(context.get(), "unload");
  unload >> name;
  if (!unload.failed) cApplication::instance().sceneRemove(name.c_str());
}

void scenePropsCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  std::string fileName;
  const cRefPtr<cFile> file = sceneFileArgumentOpen(*context, fileName);
  if (!file) return;
  const cRefPtr<cFile> source = sceneFileOpen(file);
  if (!source) {
    context->errorSet("Not a scene file \"%s\"", fileName.c_str());
    return;
  }
  std::map<std::string, std::string> properties;
  try {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, source.get()));
    serializeProperties(*stream, properties);
  } catch (const cFileException&) {
    context->errorSet("Could not read the properties of \"%s\"", fileName.c_str());
    return;
  }
  for (const auto& [key, value] : properties) logInfo("%32s = %s\n", key.c_str(), value.c_str());
}

void sceneRestoreCommand(cRefPtr<cContext>&, cEvent*) {}

void sceneTexturesCommand(cRefPtr<cContext>&, cEvent*) {
  const cScene* scene = cScene::current();
  if (!scene) return;
  double total = 0.0, resident = 0.0;
  for (const cRefPtr<cTexture>& texture : scene->textures()) {
    const std::string label = componentLabel(*texture);
    const cRefPtr<Renderer::cTextureBuffer>& buffer = texture->buffer();
    const bool isResident = buffer && buffer->isResident();
    const double size = buffer ? double(buffer->byteSize()) : 0.0;
    logInfo(" %c %4dx%-4d %10s %7.2fK : %s\n", isResident ? 'R' : '-', int(texture->width()), int(texture->height()),
            cPixelFormat::name(texture->pixelFormat()), size / kKilobyte, label.c_str());
    total += size;
    if (isResident) resident += size;
  }
  logInfo("Total: %8.2fK  Resident: %8.2fK\n", total / kKilobyte, resident / kKilobyte);
}

void sceneMaterialsCommand(cRefPtr<cContext>&, cEvent*) {
  const cScene* scene = cScene::current();
  if (!scene) return;
  for (const cRefPtr<cMaterial>& material : scene->materials())
    logInfo("%-32s[%s] (%d Refs)\n", material->name(), typeOf(*material).c_str(), int(material->count()));
}

void sceneMeshesCommand(cRefPtr<cContext>&, cEvent*) {
  const cScene* scene = cScene::current();
  if (!scene) return;
  double total = 0.0;
  for (const cRefPtr<cMesh>& mesh : scene->meshes()) {
    const double size = double(mesh->memorySize());
    logInfo("%5df %5dv %3ds %7.3fK : %s\n", int(mesh->faceCount()), int(mesh->vertexCount()), int(mesh->streamCount()),
            size / kKilobyte, componentLabel(*mesh).c_str());
    total += size;
  }
  logInfo("Total: %8.2fK\n", total / kKilobyte);
}

void sceneNodesCommand(cRefPtr<cContext>& context, cEvent*) {
  const cScene* scene = cScene::current();
  if (!scene) return;
  std::string prefix;
  if (context) argumentRead(*context, 0, prefix);
  for (const cRefPtr<cNode>& node : scene->nodes()) {
    if (!hasPrefix(prefix, node->name())) continue;
    // The update's mark of a node it reached lasts only while it runs; what
    // lasts is whether the last update found the node active (reached and
    // enabled), and so took it into the spatial indices.
    const bool active = (node->flags() & (cNode::eFlagReached | cNode::eFlagIndexed)) != 0;
    logInfo("%c%-40s[%s] (%d Refs)\n", active ? '/' : '?', node->pathName().c_str(), typeOf(*node).c_str(),
            int(node->count()));
  }
}

void sceneComponentsCommand(cRefPtr<cContext>&, cEvent*) {
  const cScene* scene = cScene::current();
  if (!scene) return;
  for (const cRefPtr<cSceneComponent>& component : scene->components()) {
    logInfo("%p %-32s[%s] (%d Refs)\n", static_cast<const void*>(component.get()), component->name(),
            typeOf(*component).c_str(), int(component->count()));
    // A copy of the list: a connection's text may not change it, but the
    // listing holds each connection while it is written all the same.
    const cComponent::tConnectionList connections = component->connectionList();
    for (size_t i = 0; i < connections.size(); ++i)
      if (connections[i]) logInfo("  %4d: %s\n", int(i), connections[i]->toString().c_str());
  }
}

void findSharedMeshesCommand(cRefPtr<cContext>&, cEvent*) {
  const cScene* scene = cScene::current();
  if (!scene) return;
  const std::vector<cRefPtr<cMesh>> meshes = scene->meshes();
  for (const cRefPtr<cNode>& node : scene->nodes()) {
    auto* geometry = dynamic_cast<cNodeGeometry*>(node.get());
    if (!geometry) continue;
    std::vector<tGeometryPart> parts = geometry->parts();
    for (tGeometryPart& part : parts) {
      if (!part.mesh) continue;
      for (const cRefPtr<cMesh>& mesh : meshes) {
        if (mesh->isEqual(*part.mesh)) {
          part.mesh = mesh;
          break;
        }
      }
    }
    geometry->partsSet(parts);
  }
}

// Whether a product code names a file in the links folder and nothing
// else: no separator and no way up.
bool productCodeAcceptable(const std::string& code) {
  return code.find_first_of("/\\:") == std::string::npos && code.find("..") == std::string::npos;
}

// The whole text of a file of the file manager, read in blocks; false when
// it cannot be opened.
bool fileText(const std::string& name, std::string& text) {
  const cRefPtr<cFile> file = cFileManager::instance()->open(name.c_str(), cStore::eOpenRead, 0);
  if (!file) return false;
  std::string read;
  char block[4096];
  while (const unsigned n = file->read(block, sizeof block)) read.append(block, n);
  text = std::move(read);
  return true;
}

void highlightCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  const cRefPtr<cNodeLabel> label = cApplication::instance().label();
  if (context->argumentCount() == 0) {
    if (label) {
      label->targetsSet({});
      label->enabledSet(false);
    }
    return;
  }
  std::string code;
  if (!argumentRead(*context, 0, code)) {
    context->errorSet("Expected <code>, <component>, ...");
    return;
  }
  const tProductInfo& info = productInfo(code);
  std::vector<cRefPtr<cNode>> targets;
  for (int i = 1; i < context->argumentCount(); ++i) {
    cRefPtr<cNode> node;
    if (argumentObject(*context, i, node)) targets.push_back(std::move(node));
  }
  if (targets.empty() || !label) return;
  label->enabledSet(true);
  label->targetsSet(targets);
  label->labelSet(info.description);
}

void snapCaptureCommand(cRefPtr<cContext>&, cEvent*) { cApplication::instance().captureStart(); }

void snapRestoreCommand(cRefPtr<cContext>&, cEvent*) {
  const std::string file = Platform::tempDirectory() + "test.wmv";
  cApplication::instance().movieCapture(nullptr, file.c_str(), 800, 600, 30.0f);
}

// The update trace pauses a second in every component's update: the user
// may start it, a scene's action may not.
void updateTraceOnCommand(cRefPtr<cContext>&, cEvent*) {
  if (!storedRefused("updatetraceon")) updateTraceSet(true);
}
void updateTraceOffCommand(cRefPtr<cContext>&, cEvent*) { updateTraceSet(false); }

}  // namespace

void consoleVariableBool(cContext& context, const char* name, bool* variable) {
  if (!variable) return;
  if (context.argumentCount() == 1) {
    argumentRead(context, 0, *variable);
    return;
  }
  logInfo("%s = %s\n", name, *variable ? "true" : "false");
}

bool dumpEffect() { return dumpEffectSwitch; }

const tProductInfo& productInfo(const std::string& code) {
  static tProductInfo info;
  static bool filled = false;
  if (filled && info.code == code) return info;
  filled = true;
  info = tProductInfo{};
  info.code = code;
  info.description = "No description";
  info.shortDescription = "No description";
  info.manufacturer = "Unknown";
  info.store = "Unknown";
  info.link = "http://";
  if (!productCodeAcceptable(code)) {
    logError("Product code \"%s\" refused: it names more than a file\n", code.c_str());
    return info;
  }
  // Beside the loaded scene; without one, wherever the file manager finds
  // the files.
  const std::string loaded = cApplication::instance().loadedFile();
  const std::string base = (loaded.empty() ? std::string() : pathDirectory(loaded.c_str()) + "../links/") + code;
  info.page = base + ".htm";
  fileText(base + ".txt", info.description);
  fileText(base + "_short.txt", info.shortDescription);
  fileText(base + "_manufacturer.txt", info.manufacturer);
  fileText(base + "_store.txt", info.store);
  fileText(base + "_link.txt", info.link);
  return info;
}

TW_APPLICATION_COMMAND(commandDumpEffect, "dumpeffect", "Print CG effect generated from shader", dumpEffectCommand)
TW_APPLICATION_COMMAND(commandViewVisibility, "viewvisibility", "Set visibility system", viewVisibilityCommand)
TW_APPLICATION_COMMAND(commandSoundPlay, "actionsoundplay", "Trigger a new instance of a sound", emitterPlayCommand)
TW_APPLICATION_COMMAND(commandSoundStop, "actionsoundstop", "Stop all instances of a sound", emitterStopCommand)
TW_APPLICATION_COMMAND(commandSceneAdd, "sceneadd", "Merges a scene from a file", sceneAddCommand)
TW_APPLICATION_COMMAND(commandSceneRemove, "sceneremove", "Unmerges a previously loaded scene", sceneRemoveCommand)
TW_APPLICATION_COMMAND(commandSceneProps, "sceneprops", "Show properties from a scene file", scenePropsCommand)
TW_APPLICATION_COMMAND(commandSceneRestore, "scenerestore", "Make sure all textures and materials are restored",
                       sceneRestoreCommand)
TW_APPLICATION_COMMAND(commandSceneTextures, "scenetextures", "List textures", sceneTexturesCommand)
TW_APPLICATION_COMMAND(commandSceneMaterials, "scenematerials", "List materials", sceneMaterialsCommand)
TW_APPLICATION_COMMAND(commandSceneMeshes, "scenemeshes", "List meshes", sceneMeshesCommand)
TW_APPLICATION_COMMAND(commandSceneNodes, "scenenodes", "List nodes", sceneNodesCommand)
TW_APPLICATION_COMMAND(commandSceneComponents, "scenecomponents", "List components", sceneComponentsCommand)
TW_APPLICATION_COMMAND(commandFindSharedMeshes, "findsharedmeshes", "Remove all duplicate meshes",
                       findSharedMeshesCommand)
TW_APPLICATION_COMMAND(commandHighlight, "highlight", "Set the current higlight", highlightCommand)
TW_APPLICATION_COMMAND(commandSnapCapture, "snapcapture", "Snapshot  current state of all scene components",
                       snapCaptureCommand)
TW_APPLICATION_COMMAND(commandSnapRestore, "snaprestore", "Make a movie of the snapshots since snapcapture",
                       snapRestoreCommand)
TW_APPLICATION_COMMAND(commandUpdateTraceOn, "updatetraceon", "Start tracing update", updateTraceOnCommand)
TW_APPLICATION_COMMAND(commandUpdateTraceOff, "updatetraceoff", "Stop tracing update", updateTraceOffCommand)

}  // namespace Tarnwick::Scene
