// The control's scene loaders through its automation interface, late bound
// by name as a script calls them: URL and IsApplicationReady, a scene from
// a file, and a scene from a resource of a module file that objcopy made
// and readelf reads back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/container/container.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/system/registry.h"
#include "platform/window/window_headless.h"
#include "scene/application/application.h"
#include "scene/navigation/controller.h"
#include "tests/control/late_bound.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "viewer/control.h"
#include "viewer/module_resource.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Platform;
using Scene::cApplication;
using Viewer::CTarnwickCtl;

const std::string kModule = TW_SCENE_MODULE;
const std::string kQuadScene = TW_QUAD_SCENE;

// What a shell command prints; "<failed>" when it fails.
std::string shell(const std::string& command) {
  std::string out;
  return shellRun(command + " 2>/dev/null", &out) == 0 ? out : "<failed>";
}

// A section of an ELF file as readelf -S -W lists it.
struct tSectionListed {
  int index = -1;
  uint64_t offset = 0, size = 0;
};
tSectionListed readelfSection(const std::string& file, const std::string& name) {
  const std::string listing = shell("readelf -S -W '" + file + "'");
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" " + name + " ");
    if (at == std::string::npos) continue;
    tSectionListed s;
    s.index = std::stoi(line.substr(line.find('[') + 1));
    std::istringstream rest(line.substr(at + name.size() + 2));
    std::string type, address, offset, size;
    rest >> type >> address >> offset >> size;
    s.offset = std::stoull(offset, nullptr, 16);
    s.size = std::stoull(size, nullptr, 16);
    return s;
  }
  return {};
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> contentNames() {
  std::vector<std::string> names;
  if (Scene::cNode* root = cApplication::instance().contentRootNode())
    for (const auto& child : root->children()) names.push_back(child->nameString());
  return names;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool hasContent(const char* name) {
  for (const std::string& n : contentNames())
    if (n == name) return true;
  return false;
}

class ControlLoads : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw_loads_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
    registryRootSet(eRegistryHive::user, (dir_ / "user").c_str());
    registryRootSet(eRegistryHive::machine, (dir_ / "machine").c_str());
    cComPtr<IUnknown> control;
    ASSERT_EQ(CTarnwickCtl::create(IUnknown::iid, control.outVoid()), S_OK);
    ASSERT_EQ(container_.attach(control.get()), S_OK);
    ASSERT_EQ(queryInterface(container_.object(), dispatch_.out()), S_OK);
    // The control's default scene, for forgetLoadedFile.
    ASSERT_TRUE(app.sceneSave((dir_ / "blank.vexa").c_str(), nullptr));
    blank_ = fileText(dir_ / "blank.vexa");
  }
  void TearDown() override {
    dispatch_.reset();
    container_.release(0);
    windowsPump(0);
    registryRootSet(eRegistryHive::user, nullptr);
    registryRootSet(eRegistryHive::machine, nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Calls a member by name with BSTR arguments in declaration order.
  HRESULT call(const char* name, WORD flags, const std::vector<const char*>& args, VARIANT* result = nullptr) {
    std::vector<VARIANT> v;
    for (const char* a : args) v.push_back(textArg(a));
    return lateCall(dispatch_.get(), name, flags, std::move(v), result);
  }
  HRESULT fromResource(const std::string& module, const char* name, const char* type) {
    return call("LoadSceneFromResource", DISPATCH_METHOD, {module.c_str(), name, type});
  }
  // Clears the application's "loadedFile" (a load that fails keeps it), so
  // that the next load shows: a blank scene comes from memory.
  void forgetLoadedFile() { ASSERT_TRUE(app.sceneLoadMemory(blank_.data(), blank_.size(), nullptr)); }

  cApplication& app = cApplication::instance();
  fs::path dir_;
  std::string blank_;
  cWindowHeadless host_{320, 240};
  Host::cContainer container_{&host_};
  cComPtr<IDispatch> dispatch_;
};

TEST_F(ControlLoads, UrlKeepsItsTextAndLoadsEveryValueButNull) {
  const std::string missing = (dir_ / "missing.vexa").string();
  // Each step puts a value (or only reads when `put` is false), then reads
  // URL back and the file the application last tried.
  const struct {
    bool put;
    const char* value;  // null: a null BSTR
    bool nullAfter;
    const char* url;
    const char* loaded;  // "loadedFile" after it: a load that fails keeps it
  } steps[] = {
      {false, nullptr, false, "", ""},  // starts empty, not null
      {true, kQuadScene.c_str(), false, kQuadScene.c_str(), kQuadScene.c_str()},
      {true, kQuadScene.c_str(), false, kQuadScene.c_str(), kQuadScene.c_str()},  // the same text loads again
      {true, missing.c_str(), false, missing.c_str(), ""},  // S_OK though nothing loads
      {true, nullptr, true, "", ""},
      {true, nullptr, true, "", ""},
      {true, "relative/ünïcode.vexa", false, "relative/ünïcode.vexa", ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.value ? s.value : "(null)");
    forgetLoadedFile();
    cDebugCapture log;
    if (s.put) {
      EXPECT_EQ(call("url", DISPATCH_PROPERTYPUT, {s.value}), S_OK);
    }
    // Every value but null is tried as a file.
    EXPECT_EQ(log.has("Loading scene from '" + std::string(s.put && s.value ? s.value : "?") + "'"), s.put && s.value);
    cVariant url;
    ASSERT_EQ(call("URL", DISPATCH_PROPERTYGET, {}, url.ptr()), S_OK);
    ASSERT_EQ(url.get().vt, VT_BSTR);
    EXPECT_EQ(url.get().bstrVal == nullptr, s.nullAfter);
    EXPECT_EQ(bstrToUtf8(url.get().bstrVal), s.url);
    EXPECT_EQ(app.loadedFile(), s.loaded);
  }
  // The quad scene was loaded by the second step.
  const bool fromResource = app.loadedFromResource();
  forgetLoadedFile();
  EXPECT_EQ(call("LoadSceneFromFile", DISPATCH_METHOD, {kQuadScene.c_str()}), S_OK);
  EXPECT_TRUE(hasContent("Quad"));
  EXPECT_EQ(call("LoadSceneFromFile", DISPATCH_METHOD, {nullptr}), S_OK);
  EXPECT_EQ(app.loadedFromResource(), fromResource);
}

// A container that initialises the control from a bag holding "URL" hears
// S_OK whatever the scene did, and learns from its error log why a scene
// did not load.
TEST_F(ControlLoads, AUrlFromAPropertyBagThatDoesNotLoadIsToldToTheBagsErrorLog) {
  const std::string empty = (dir_ / "empty.vexa").string();
  { std::ofstream(empty) << ""; }
  const struct {
    std::string url;
    const char* error;  // null: none
  } cases[] = {
      {kQuadScene, nullptr},
      {(dir_ / "missing.vexa").string(), "not found"},
      {dir_.string(), "not a regular file"},
      {empty, "the file is empty"},
      {kQuadScene, nullptr},  // a load that works after one that failed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ASSERT_EQ(container_.load(c.url.c_str()), S_OK);
    if (!c.error) {
      EXPECT_TRUE(container_.loadErrors().empty());
      EXPECT_TRUE(hasContent("Quad"));
      continue;
    }
    ASSERT_EQ(container_.loadErrors().size(), 1u);
    EXPECT_EQ(container_.loadErrors()[0].property, "URL");
    EXPECT_EQ(container_.loadErrors()[0].description, c.error);
  }
  // The same failure through the property or the method: S_OK, no log.
  EXPECT_EQ(call("URL", DISPATCH_PROPERTYPUT, {empty.c_str()}), S_OK);
  EXPECT_EQ(call("LoadSceneFromFile", DISPATCH_METHOD, {empty.c_str()}), S_OK);
}

TEST_F(ControlLoads, ReadinessIsTheApplicationsFlagAndRunDoesNothing) {
  for (const auto& [ready, answer] : {std::pair{true, 1}, std::pair{false, 0}, std::pair{true, 1}}) {
    app.mReadySet(ready);
    cVariant result;
    ASSERT_EQ(call("IsApplicationReady", DISPATCH_METHOD, {}, result.ptr()), S_OK);
    EXPECT_EQ(result.get().vt, VT_I2);
    EXPECT_EQ(result.get().iVal, answer);
  }
  const std::vector<std::string> before = contentNames();
  for (const char* member : {"Run", "RunFile"})
    for (const char* text : {"quit", static_cast<const char*>(nullptr), kQuadScene.c_str()})
      EXPECT_EQ(call(member, DISPATCH_METHOD, {text}), S_OK) << member;
  EXPECT_EQ(contentNames(), before);
}

TEST_F(ControlLoads, ASceneComesFromTheModulesResourceSection) {
  const tSectionListed listed = readelfSection(kModule, ".resource/SCENE/QUAD");
  ASSERT_GE(listed.index, 0) << "readelf does not list the resource section of " << kModule;
  EXPECT_EQ(listed.size, fs::file_size(kQuadScene));
  ASSERT_FALSE(hasContent("Quad"));

  // Type and name are found without regard to case.
  EXPECT_EQ(fromResource(kModule, "quad", "Scene"), S_OK);
  EXPECT_TRUE(hasContent("Quad"));
  EXPECT_TRUE(app.loadedFromResource());
  EXPECT_EQ(app.loadedFile(), "");
  // Read as a file, never loaded as a library.
  EXPECT_EQ(shell("grep -c '" + fs::path(kModule).filename().string() + "' /proc/" +
                  std::to_string(getpid()) + "/maps || true"),
            "0\n");
}

TEST_F(ControlLoads, WhatIsNoModuleOrLacksTheResourceChangesNothing) {
  // A copy of the module whose resource section claims more bytes than the
  // file holds: its size field patched where readelf places the header.
  const std::string truncated = (dir_ / "truncated.so").string();
  fs::copy_file(kModule, truncated);
  const tSectionListed listed = readelfSection(truncated, ".resource/SCENE/QUAD");
  ASSERT_GE(listed.index, 0);
  const uint64_t table = std::stoull(shell("readelf -h '" + truncated +
                                           "' | sed -n 's/.*Start of section headers: *\\([0-9]*\\).*/\\1/p'"));
  {
    std::fstream file(truncated, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(table + uint64_t(listed.index) * 64 + 32));
    const uint64_t size = fs::file_size(truncated) - listed.offset + 1;
    file.write(reinterpret_cast<const char*>(&size), sizeof size);
  }
  const std::string text = (dir_ / "note.txt").string();
  { std::ofstream(text) << "not a module\n"; }
  const std::string empty = (dir_ / "empty.so").string();
  { std::ofstream(empty) << ""; }

  const struct {
    std::string module;
    const char* name;
    const char* type;
  } cases[] = {
      {text, "QUAD", "SCENE"},       {kModule, "MISSING", "SCENE"}, {kModule, "QUAD", "BITMAP"},
      {kModule, "QUAD/", "SCENE"},   {kModule, "", ""},             {truncated, "QUAD", "SCENE"},
      {empty, "QUAD", "SCENE"},      {(dir_ / "none.so").string(), "QUAD", "SCENE"},
      {dir_.string(), "QUAD", "SCENE"}, {"/dev/zero", "QUAD", "SCENE"},
  };
  const std::vector<std::string> before = contentNames();
  const bool fromResourceBefore = app.loadedFromResource();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module + " " + c.name + " " + c.type);
    EXPECT_EQ(fromResource(c.module, c.name, c.type), E_FAIL);
  }
  EXPECT_EQ(call("LoadSceneFromResource", DISPATCH_METHOD, {nullptr, nullptr, nullptr}), E_FAIL);
  EXPECT_EQ(contentNames(), before);
  EXPECT_EQ(app.loadedFromResource(), fromResourceBefore);
}

// A resource found is S_OK whatever it holds; a scene whose controller walks
// with gravity comes up with gravity paused for its first update.
TEST_F(ControlLoads, AResourceLoadPausesWalkGravity) {
  Scene::cController* controller = Scene::cController::current();
  ASSERT_TRUE(controller);
  controller->walkGravityEnabledSet(true);
  controller->gravityPausedSet(false);
  const std::string saved = (dir_ / "walk.vexa").string();
  ASSERT_TRUE(app.sceneSave(saved.c_str(), nullptr));
  const std::string note = (dir_ / "note.txt").string();
  { std::ofstream(note) << "plain text, no scene"; }
  const std::string module = (dir_ / "libwalk.so").string();
  fs::copy_file(kModule, module);
  ASSERT_NE(shell("objcopy --add-section .resource/SCENE/WALK='" + saved + "' --add-section .resource/TEXT/NOTE='" +
                  note + "' '" + module + "'"),
            "<failed>");
  ASSERT_GE(readelfSection(module, ".resource/SCENE/WALK").index, 0);
  ASSERT_GE(readelfSection(module, ".resource/TEXT/NOTE").index, 0);

  controller->walkGravityEnabledSet(false);
  EXPECT_EQ(fromResource(module, "NOTE", "TEXT"), S_OK);
  EXPECT_TRUE(app.loadedFromResource());

  EXPECT_EQ(fromResource(module, "WALK", "SCENE"), S_OK);
  Scene::cController* loaded = Scene::cController::current();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->walkGravityEnabled());
  EXPECT_TRUE(loaded->gravityPaused());
}

// Running what the engine fires (a listener of the container's, called from
// inside an event), the host's loads hear S_OK at once and land when the
// frame ends: the next update starts with them.
TEST_F(ControlLoads, TheHostsLoadsFromInsideAFiringWaitForTheFramesEnd) {
  struct cHostCall : Util::cAction {
    std::function<HRESULT()> call;
    HRESULT result = E_UNEXPECTED;
    void execute(Util::cRefPtr<Util::cContext>&, Util::cEvent*) override { result = call(); }
  };
  const std::function<HRESULT()> calls[] = {
      [this] { return call("LoadSceneFromFile", DISPATCH_METHOD, {kQuadScene.c_str()}); },
      [this] { return call("url", DISPATCH_PROPERTYPUT, {kQuadScene.c_str()}); },
      [this] { return fromResource(kModule, "QUAD", "SCENE"); },
  };
  for (const auto& host : calls) {
    forgetLoadedFile();
    ASSERT_FALSE(hasContent("Quad"));
    Util::cRefPtr<cHostCall> handler(new cHostCall);
    handler->call = host;
    Util::cRefPtr<Util::cAction> action(handler.get());
    Util::cEventNamed fired;
    fired.add(action, nullptr);
    fired.fireEmpty();
    EXPECT_EQ(handler->result, S_OK);
    EXPECT_FALSE(hasContent("Quad")) << "nothing is replaced under the firing";
    app.update();
    EXPECT_TRUE(hasContent("Quad"));
  }
  EXPECT_TRUE(app.loadedFromResource());
}

// What the host calls from inside a firing: a listener of the container's
// that the engine runs from inside an event.
void insideAFiring(std::function<void()> host) {
  struct cHostCall : Util::cAction {
    std::function<void()> call;
    void execute(Util::cRefPtr<Util::cContext>&, Util::cEvent*) override { call(); }
  };
  Util::cRefPtr<cHostCall> handler(new cHostCall);
  handler->call = std::move(host);
  Util::cRefPtr<Util::cAction> action(handler.get());
  Util::cEventNamed fired;
  fired.add(action, nullptr);
  fired.fireEmpty();
}

// A host's load from inside a firing keeps the contract of one outside: a
// file that cannot be opened or is no scene file fails at once, with the
// same log line and the same failure (the control's, and the property
// bag's error log); one that passes lands at the frame's end, and what it
// meets only then is told as a failure at once is. Each file is loaded by
// each road a host has, outside a firing and inside one.
TEST_F(ControlLoads, AHostsLoadFromInsideAFiringFailsAsOutsideAtOnceOrWhenItLands) {
  const std::string quad = fileText(kQuadScene);
  ASSERT_GT(quad.size(), 64u);
  const auto write = [this](const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  };
  write("notes.txt", "plain text, no scene");
  write("empty.vexa", "");
  write("old.vexa", std::string("QONC\x07\0\0\0", 8) + quad.substr(8));
  // The header passes; the compressed stream after it is cut short.
  write("cut.vexa", quad.substr(0, quad.size() / 2));
  fs::create_directory(dir_ / "folder.vexa");

  const struct {
    const char* file;
    bool removed;        // gone after the load was asked for, before it is read
    const char* failure;  // null: loads
    bool atOnce;          // inside a firing: fails at once, not at the frame's end
  } cases[] = {
      {"missing.vexa", false, "not found", true},
      {"notes.txt", false, "not a scene file (unknown tag)", true},
      {"empty.vexa", false, "the file is empty", true},
      {"old.vexa", false, "scene file version 7, not 8", true},
      {"folder.vexa", false, "not a regular file", true},
      {"cut.vexa", false, "damaged or cut short", false},
      {"gone.vexa", true, "not found", false},
      {"quad.vexa", false, nullptr, false},
  };
  enum class eRoad { Method, Url, Bag };
  // The bag's error log, each error as "property: description".
  const auto errors = [this] {
    std::vector<std::string> all;
    for (const auto& e : container_.loadErrors()) all.push_back(e.property + ": " + e.description);
    return all;
  };
  const auto told = [](const char* failure = nullptr) {
    return failure ? std::vector<std::string>{std::string("URL: ") + failure} : std::vector<std::string>{};
  };
  CTarnwickCtl& control = *static_cast<CTarnwickCtl*>(static_cast<IOleObject*>(container_.object()));
  for (const auto& c : cases) {
    for (const eRoad road : {eRoad::Method, eRoad::Url, eRoad::Bag}) {
      for (const bool inside : {false, true}) {
        const std::string file = (dir_ / c.file).string();
        SCOPED_TRACE(file + (road == eRoad::Method ? " LoadSceneFromFile" : road == eRoad::Url ? " URL" : " bag") +
                     (inside ? " inside a firing" : " outside"));
        if (c.removed || c.failure == nullptr) write(c.file, quad);
        forgetLoadedFile();
        // A failure before, which a load that is accepted clears.
        ASSERT_EQ(call("LoadSceneFromFile", DISPATCH_METHOD, {(dir_ / "missing.vexa").c_str()}), S_OK);
        ASSERT_EQ(control.loadFailure(), "not found");

        cDebugCapture log;
        HRESULT result = E_UNEXPECTED;
        const auto load = [&] {
          if (c.removed && !inside) fs::remove(file);
          switch (road) {
            case eRoad::Method: result = call("LoadSceneFromFile", DISPATCH_METHOD, {file.c_str()}); break;
            case eRoad::Url: result = call("URL", DISPATCH_PROPERTYPUT, {file.c_str()}); break;
            case eRoad::Bag: result = container_.load(file.c_str()); break;
          }
        };
        if (inside)
          insideAFiring(load);
        else
          load();
        EXPECT_EQ(result, S_OK);
        // Without a failure, no such line at all.
        const std::string failureLine =
            c.failure ? "Cannot load the scene '" + file + "': " + c.failure + "\n" : "Cannot load the scene";
        const bool waits = inside && !c.atOnce;
        // Told now: a failure at once, and nothing yet of a load that waits.
        const char* now = waits ? nullptr : c.failure;
        EXPECT_EQ(log.has(failureLine), now != nullptr) << log.text();
        EXPECT_EQ(log.has("The loading of '" + file + "' waits for the frame's end"), waits) << log.text();
        EXPECT_EQ(control.loadFailure(), now ? now : "");
        if (road == eRoad::Bag) {
          EXPECT_EQ(errors(), now ? told(now) : told());
        }
        EXPECT_EQ(hasContent("Quad"), !inside && !c.failure);
        if (waits) {
          EXPECT_EQ(app.loadedFile(), "") << "the former scene's until the frame's end";
        }

        if (c.removed && inside) fs::remove(file);
        app.update();
        // Whichever way, the same in the end, told once.
        EXPECT_EQ(occurrences(log.text(), failureLine), c.failure ? 1u : 0u) << log.text();
        EXPECT_EQ(control.loadFailure(), c.failure ? c.failure : "");
        if (road == eRoad::Bag) {
          EXPECT_EQ(errors(), c.failure ? told(c.failure) : told());
        }
        EXPECT_EQ(hasContent("Quad"), !c.failure);
        EXPECT_EQ(app.loadedFile(), c.failure ? "" : file);
      }
    }
  }
}

// The same for a module's resource: one found whose bytes are no scene
// file is refused at once inside a firing (S_OK, as outside), and one that
// begins as a scene file does waits, fails or loads at the frame's end.
TEST_F(ControlLoads, AResourceThatIsNoSceneFileFailsAtOnceInsideAFiring) {
  const std::string quad = fileText(kQuadScene);
  const auto write = [this](const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  };
  write("note", "plain text, no scene");
  write("old", std::string("QONC\x07\0\0\0", 8) + quad.substr(8));
  write("cut", quad.substr(0, quad.size() / 2));
  const std::string module = (dir_ / "libscenes.so").string();
  fs::copy_file(kModule, module);
  ASSERT_NE(shell("objcopy --add-section .resource/TEXT/NOTE='" + (dir_ / "note").string() +
                  "' --add-section .resource/SCENE/OLD='" + (dir_ / "old").string() +
                  "' --add-section .resource/SCENE/CUT='" + (dir_ / "cut").string() + "' '" + module + "'"),
            "<failed>");
  const struct {
    const char* name;
    const char* type;
    const char* failure;  // null: loads
    bool atOnce;
  } cases[] = {
      {"NOTE", "TEXT", "not a scene file (unknown tag)", true},
      {"OLD", "SCENE", "scene file version 7, not 8", true},
      {"CUT", "SCENE", "damaged or cut short", false},
      {"QUAD", "SCENE", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetLoadedFile();
    cDebugCapture log;
    HRESULT result = E_UNEXPECTED;
    insideAFiring([&] { result = fromResource(module, c.name, c.type); });
    EXPECT_EQ(result, S_OK);
    const std::string failureLine =
        c.failure ? std::string("Cannot load the scene: ") + c.failure + "\n" : "Cannot load the scene";
    EXPECT_EQ(log.has(failureLine), c.atOnce) << log.text();
    EXPECT_EQ(log.has("waits for the frame's end"), !c.atOnce) << log.text();
    EXPECT_FALSE(hasContent("Quad"));
    app.update();
    EXPECT_EQ(occurrences(log.text(), failureLine), c.failure ? 1u : 0u) << log.text();
    EXPECT_EQ(hasContent("Quad"), !c.failure);
    EXPECT_TRUE(app.loadedFromResource());
  }
}

// The reader over small ELF files built by hand (the fuzz target's seeds,
// which readelf lists alike): both classes, the extended section count, a
// missing resource and a cut file.
TEST(ModuleResource, ReadsOnlyWhatTheSectionTableOffers) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const fs::path seeds = fs::path(source) / "fuzz" / "module_resource" / "corpus";
  const struct {
    const char* seed;
    const char* type;
    const char* name;
    const char* bytes;  // null: not found
  } cases[] = {
      {"elf64_scene", "SCENE", "QUAD", "VEXA scene bytes"}, {"elf64_scene", "scene", "quad", "VEXA scene bytes"},
      {"elf64_scene", "SCENE", "OTHER", nullptr},            {"elf32_note", "TEXT", "NOTE", "a note"},
      {"elf64_extended", "SCENE", "QUAD", "VEXA scene bytes"}, {"elf64_missing", "SCENE", "QUAD", nullptr},
      {"elf64_cut", "SCENE", "QUAD", nullptr},               {"text", "SCENE", "QUAD", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.seed) + " " + c.type + "/" + c.name);
    // The seed's first byte is the fuzz target's own.
    const std::string image = fileText(seeds / c.seed).substr(1);
    const fs::path file = fs::temp_directory_path() / ("tw_module_" + std::to_string(getpid()));
    { std::ofstream(file, std::ios::binary) << image; }
    std::vector<uint8_t> data;
    std::string error;
    const bool found = Viewer::moduleResourceLoad(file.c_str(), c.type, c.name, data, error);
    fs::remove(file);
    EXPECT_EQ(found, c.bytes != nullptr) << error;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes ? c.bytes : "");
    EXPECT_EQ(error.empty(), found);
  }
}

}  // namespace
}  // namespace Tarnwick::Test
