// The application's console commands:
//   apprendererload <name>   replaces the renderer (offscreen without an
//                            engine window)
//   appload <file>           loads a scene file into the application
//   appsave <file>           saves the application to a scene file
//   appdiradd <folder>       adds a search path when the folder exists
// Each takes its first argument as text and does nothing without one; what
// the operations report is their own log lines.
#include <string>

#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "util/event/context.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// Argument 0 as text; false when it is missing or does not convert.
bool firstArgument(const cRefPtr<cContext>& context, std::string& text) {
  if (!context) return false;
  const cRefPtr<cValue> value = context->argument(0);
  return value && value->typeId() != kValueVoid && value->get(text);
}

void rendererLoadCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string name;
  if (firstArgument(context, name)) cApplication::instance().rendererLoad(name, false);
}

void loadCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string file;
  if (firstArgument(context, file)) cApplication::instance().sceneLoadFile(file.c_str(), nullptr);
}

void saveCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string file;
  if (firstArgument(context, file)) cApplication::instance().sceneSave(file.c_str(), nullptr);
}

void directoryAddCommand(cRefPtr<cContext>& context, cEvent*) {
  std::string folder;
  if (firstArgument(context, folder)) cFileManager::instance()->pathAddIfDirectory(folder.c_str());
}

[[maybe_unused]] const bool registered = (registerApplicationCommands(), true);

}  // namespace

cActionBuiltin* commandAppRendererLoad() {
  static cActionBuiltin command("apprendererload", "Reload renderer", &rendererLoadCommand);
  return &command;
}
cActionBuiltin* commandAppLoad() {
  static cActionBuiltin command("appload", "Load application state", &loadCommand);
  return &command;
}
cActionBuiltin* commandAppSave() {
  static cActionBuiltin command("appsave", "Save application state", &saveCommand);
  return &command;
}
cActionBuiltin* commandAppDirAdd() {
  static cActionBuiltin command("appdiradd", "Add a directory to search path", &directoryAddCommand);
  return &command;
}

void registerApplicationCommands() {
  commandAppRendererLoad();
  commandAppLoad();
  commandAppSave();
  commandAppDirAdd();
}

}  // namespace Tarnwick::Scene
