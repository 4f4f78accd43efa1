// Console commands of the real command table, run on the application's
// default scene by a script of arbitrary text, over files that the script
// itself brings: node files for "nodeload", scene files for "sceneload",
// "sceneadd" and "sceneprops", product texts under "links/" for "highlight",
// pictures for "actionpopup", effect caches for "effectsrestore". Whatever
// the script says, every command ends with a result, and the scene goes away
// cleanly afterwards.
//
// A script is lines:
//   file NAME LENGTH      the next LENGTH bytes are the file NAME
//   run COMMAND ARG, ...  runs a command of the table with these arguments
//   update                one frame update of the application
// An argument is "text" (a string), @N (node N of the scene), $N (component
// N of the scene), true or false, an integer, a number with '.' or 'e' (a
// float), [a b ...] (a 4x4 matrix, row by row; missing elements from the
// identity), - (no value), NAME=ARG (a named value) or any other text (a
// string). Every name a script gives reaches only the files it brought: the
// file manager holds nothing else.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/sandbox_store.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/navigation/picker.h"
#include "util/event/builtin.h"
#include "util/value/value.h"

using namespace Tarnwick;
using Util::cContext;
using Util::cRefPtr;
using Util::cValue;
using Util::cValueNamed;
using Util::cValueOf;

namespace {

// Commands that reach past the process's files: they load libraries, write
// movies outside the file manager or start the terminal console.
constexpr std::string_view kRefused[] = {"apprendererload", "snapcapture", "snaprestore", "consoleopen",
                                         "consoleclose"};
constexpr int kLinesMax = 64;
constexpr int kArgumentsMax = 8;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A count or an index: whatever digits follow, taken modulo 2^64.
uint64_t number(std::string_view text) { return std::strtoull(std::string(text).c_str(), nullptr, 10); }

template <int Id, class T>
cRefPtr<cValue> value(const std::string& name, const T& payload) {
  if (name.empty()) return cValueOf<Id>::create(payload);
  return cValueOf<Id, cValueNamed>::create(name.c_str(), payload);
}

cRefPtr<cValue> argument(std::string_view text, const Scene::cScene& scene) {
  text = trimmed(text);
  std::string name;
  if (const size_t equals = text.find('='); equals != std::string_view::npos && text.front() != '"') {
    name = std::string(trimmed(text.substr(0, equals)));
    text = trimmed(text.substr(equals + 1));
  }
  if (text.empty() || text == "-") {
    if (name.empty()) return cValueOf<Util::kValueVoid>::create();
    return cValueOf<Util::kValueVoid, cValueNamed>::create(name.c_str());
  }
  if (text.front() == '"') {
    text.remove_prefix(1);
    return value<Util::kValueString>(name, std::string(text.substr(0, text.find('"'))));
  }
  if (text.front() == '@' || text.front() == '$') {
    std::vector<cRefPtr<Util::cSerializable>> objects;
    if (text.front() == '@') {
      for (const cRefPtr<Scene::cNode>& node : scene.nodes()) objects.emplace_back(node.get());
    } else {
      for (const cRefPtr<Scene::cSceneComponent>& component : scene.components()) objects.emplace_back(component.get());
    }
    cRefPtr<Util::cSerializable> object;
    if (!objects.empty()) object = objects[number(text.substr(1)) % objects.size()];
    return value<Util::kValueRef>(name, object);
  }
  if (text == "true" || text == "false") return value<Util::kValueBool>(name, text == "true");
  if (text.front() == '[') {
    Base::cMatrix4<float> m;
    std::string numbers(text.substr(1));
    const char* at = numbers.c_str();
    for (int i = 0; i < 16; ++i) {
      char* end = nullptr;
      const float f = std::strtof(at, &end);
      if (end == at) break;
      m[i / 4][i % 4] = f;
      at = end;
    }
    return value<Util::kValueMatrix4f>(name, m);
  }
  const std::string s(text);
  char* end = nullptr;
  const long n = std::strtol(s.c_str(), &end, 10);
  if (end && *end == '\0') return value<Util::kValueInt>(name, int32_t(n));
  const float f = std::strtof(s.c_str(), &end);
  if (end && *end == '\0') return value<Util::kValueFloat>(name, f);
  return value<Util::kValueString>(name, s);
}

void run(std::string_view line, const Scene::cScene& scene) {
  line = trimmed(line);
  const size_t space = line.find(' ');
  const std::string name(line.substr(0, space));
  for (std::string_view refused : kRefused)
    if (name == refused) return;
  const cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(name.c_str());
  if (!command) return;
  cContext::tArguments arguments;
  if (space != std::string_view::npos) {
    std::string_view rest = line.substr(space + 1);
    while (int(arguments.size()) < kArgumentsMax) {
      const size_t comma = rest.find(',');
      arguments.push_back(argument(rest.substr(0, comma), scene));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  cRefPtr<cContext> context(new cContext(std::move(arguments)));
  command->execute(context, nullptr);
}

}  // namespace

// The command table, the file manager and the application, made before the
// first input (libFuzzer calls this once; the corpus driver does not).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Scene::applicationCommands();
  Fuzz::cSandboxStore::instance();
  Scene::cApplication::instance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (Scene::applicationCommands(), true);
  (void)registered;
  Fuzz::cSandboxStore& files = Fuzz::cSandboxStore::instance();
  files.clear();

  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  std::string_view script(reinterpret_cast<const char*>(data), size);
  for (int lines = 0; lines < kLinesMax && !script.empty(); ++lines) {
    const size_t end = script.find('\n');
    const std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    const cRefPtr<Scene::cScene> scene = app.scene();
    if (line.rfind("file ", 0) == 0) {
      const std::string_view rest = trimmed(line.substr(5));
      const size_t space = rest.rfind(' ');
      const uint64_t length = number(rest.substr(space == std::string_view::npos ? 0 : space + 1));
      const std::string_view bytes = script.substr(0, size_t(std::min<uint64_t>(length, script.size())));
      script.remove_prefix(bytes.size());
      if (!script.empty() && script.front() == '\n') script.remove_prefix(1);
      files.add(rest.substr(0, space), bytes);
    } else if (line.rfind("run ", 0) == 0) {
      if (scene) run(line.substr(4), *scene);
    } else if (trimmed(line) == "update") {
      app.update();
    }
  }
  // The handlers belong to the panel and controller a loaded file brought.
  for (Scene::cPicker* picker : std::vector<Scene::cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
  app.sceneDestroy();
  files.clear();
  return 0;
}
