// Scene files on the singleton application and its default scene: "appsave"
// and "appload" in both forms, the compressed form against Python's zlib,
// refused headers, damaged streams, the progress object, the properties the
// engine reads, the pick handlers of a loaded file, saving beside the
// target, merging, removing and the other application commands.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/application/scene_file.h"
#include "scene/core/node.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/node_retained.h"
#include "scene/core/scene.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/panel.h"
#include "scene/node/user_interface.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/event/context.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/progress.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;
using Util::cValue;
using A = cApplicationAccess;

// A pick handler beside the application's own.
class cPickingController : public cSceneComponent, public cPicker {
  // Declares, among other things, the static `description_` that is defined right below the class.
  TW_COMPONENT(cPickingController)

 public:
  explicit cPickingController(const char* name = nullptr) : cSceneComponent(name) {}
  // Returns false whatever it is asked; the tests use this object for its place in the list of
  // pick handlers, not for what it picks.
  bool pick(float, float, bool, bool, bool) override { return false; }
};
Util::cComponentDescription cPickingController::description_("TestPickingController", &cSceneComponent::description_,
                                                             &Util::createInstance<cPickingController>);

// Notes what a load or save tells it.
class cRecordingProgress : public Util::cProgress {
 public:
  // Kept as one string per call, so that a test compares the kind, the text and the order of the
  // calls at once, as in "failed: damaged or cut short" followed by "finished false".
  void failed(const char* reason) override { calls.push_back(std::string("failed: ") + reason); }
  void finished(bool success) override {
    calls.push_back(success ? "finished true" : "finished false");
    // Still handed on to the base class, since a test reads `position` after the save and finds it
    // moved to `total`.
    cProgress::finished(success);
  }
  std::vector<std::string> calls;
};

// Read in binary and whole. A file that cannot be opened gives an empty string, just as an empty
// file does, so a caller that must tell them apart checks the save or the size first.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary: it is closed at the end of this statement, so the bytes are in the
  // file before the next one runs. What the file held before is dropped.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string hexHead(const std::string& bytes, size_t n) {
  // `min` keeps the range inside a string shorter than `n`. With n = 10 a longer string gives 20
  // hex digits.
  return hexOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size())));
}

cRefPtr<cValue> text(const std::string& s) { return Util::cValueOf<Util::kValueString>::create(s); }

// Runs an application command; the commands report nothing of their own.
void command(const char* name, Util::cContext::tArguments arguments = {}) {
  // Called before each lookup, so that a test run on its own finds the commands too; within one
  // process it therefore runs many times.
  registerApplicationCommands();
  cRefPtr<Util::cActionBuiltin> found = Util::cActionBuiltin::find(name);
  // A failed ASSERT in a helper leaves only the helper: the test that called it goes on, with the
  // command not run.
  ASSERT_TRUE(found) << name;
  cRefPtr<Util::cContext> context(new Util::cContext(std::move(arguments)));
  found->execute(context, nullptr);
  // A command has no result to return here, so its effect is for the caller to check; this only
  // rules out an error set in the context.
  EXPECT_FALSE(context->error()) << name;
}

// Every streamed setting of the application with a value other than its
// default, as its attribute reads it (enumerations are set by number).
struct tSetting {
  const char* name;
  const char* value;
  // The number to set for an enumeration, or -1 for a setting that is set from its text.
  // {"antialiasing", "High", 2} is set as 2 and expected back as "2"; "High" is there for the
  // reader and is compared with nothing.
  int number = -1;
};
// clang-format off
const tSetting kSettings[] = {
    {"publishFileType", "VEXA", 1}, {"publishFilename", "walk.exe"},
    {"publishWindowFullscreen", "true"}, {"publishWindowCameraPaused", "true"},
    {"publishWindowSizeable", "false"}, {"publishWindowWidth", "1024"}, {"publishWindowHeight", "-768"},
    {"publishWindowKeepAspectRatio", "false"}, {"publishWindowTitle", "A walk"},
    {"publishPassword", "secret"}, {"publishConfirmPassword", "secret too"},
    {"publishAuthor", "An Author"}, {"publishAddress1", "1 Road"}, {"publishAddress2", "Town"},
    {"publishAddress3", "County"}, {"publishAddress4", "Postcode"}, {"publishAddress5", "Country"},
    {"publishPhone", "+1 555 0100"}, {"publishFax", "+1 555 0101"}, {"publishEmail", "a@example.org"},
    {"publishCopyright", "(c) 2026"},
    {"publishLayerEnable", "false"}, {"publishClippingEnable", "false"}, {"publishImportEnable", "false"},
    {"publishTransformEnable", "false"}, {"publishMeasuringEnable", "false"}, {"publishViewsEnable", "false"},
    {"publishLabelsEnable", "false"},
    {"antialiasing", "High", 2}, {"viewsType", "StartPoints", 1},
    {"cameraSelected", "Top-Camera"}, {"startpointSelected", "Door"},
    {"captureFileType", "Movie", 1}, {"captureFilename", "walk.wmv"},
    {"captureImageKeepAspectRatio", "false"}, {"captureImageWidth", "1920"}, {"captureImageHeight", "1080"},
    {"captureMovieKeepAspectRatio", "false"}, {"captureMovieWidth", "640"}, {"captureMovieHeight", "480"},
    {"captureMovieFPS", "29.97"}, {"captureMovieType", "Range", 2}, {"captureMovieBegin", "100"},
    {"captureMovieEnd", "2000"}, {"captureMovieView", "Camera", 1}, {"captureMovieRecordSound", "true"},
    {"mReady", "false"},
};
// clang-format on

bool settingSet(cValue& value, const tSetting& s) {
  // Looked at before the type: {"captureMovieType", "Range", 2} sets 2, and "Range" is never
  // parsed. The result tells whether the value took the setting, and the caller asserts it.
  if (s.number >= 0) return value.set(int32_t(s.number));
  switch (value.typeId()) {
    // Only the exact text "true" sets true; another text would count as false.
    case Util::kValueBool: return value.set(std::string(s.value) == "true");
    // Signed, so that "-768" for the window height goes in as -768. A text that is no number would
    // throw, so an integer setting in the table needs digits.
    case Util::kValueInt: return value.set(int32_t(std::stoi(s.value)));
    case Util::kValueFloat: return value.set(std::stof(s.value));
    default: return value.set(s.value);
  }
}

// The setting as the table writes it (enumerations by number).
std::string settingText(cApplication& app, const tSetting& s) {
  const cRefPtr<cValue> value = app.attributeValue(s.name);
  // No setting in the table has this text, so an attribute that is missing shows up as a failed
  // comparison with its name instead of a null access.
  if (!value) return "<none>";
  bool b;
  int32_t i;
  float f;
  std::string text;
  // The type is compared before the value is read, so that each of these branches takes only a
  // value of its own type and the rest falls through to the text forms below.
  if (value->typeId() == Util::kValueBool && value->get(b)) return b ? "true" : "false";
  if (value->typeId() == Util::kValueInt && value->get(i)) return std::to_string(i);
  if (value->typeId() == Util::kValueFloat && value->get(f)) {
    char buffer[32];
    // "%g" rounds to six significant digits, which hides the float's rounding: 29.97 as a float is
    // about 29.9699993 and prints as "29.97", the text in the table.
    std::snprintf(buffer, sizeof buffer, "%g", f);
    return buffer;
  }
  if (value->get(text)) return text;
  return value->toString();
}

// The application is a singleton that outlives the test, so the fixture works by resetting it:
// `reset()` before each test gives a default scene with a new application's settings, and
// `reset(false)` afterwards leaves no scene at all. Files go to a folder of the test's own, which
// is removed last.
class SceneFile : public testing::Test {
 protected:
  void SetUp() override {
    // A scene left over by whatever ran before stops the test here, before it can mix with the new
    // one.
    ASSERT_EQ(cScene::current(), nullptr);
    // mkdtemp writes the folder's name over the six X's, so this has to be an array of its own and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tw_scene_file_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    reset();
  }
  void TearDown() override {
    // Leaves no current scene, which the next SetUp asserts.
    reset(false);
    fs::remove_all(dir);
  }

  // A new default scene (or none), with a new application's settings: the
  // singleton keeps them between tests.
  void reset(bool scene = true) {
    // Goes through a copy of the list, because pickHandlerRemove changes the one that the
    // application holds.
    for (cPicker* picker : std::vector<cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    A::panel(app) = nullptr;
    // Before the first test and after a `reset(false)` there is no scene to destroy.
    if (app.scene()) app.sceneDestroy();
    ASSERT_EQ(cScene::current(), nullptr);
    // A second application object, made only to read the defaults from. `fresh` owns it, so the
    // plain pointer below is good until the end of this function.
    const cRefPtr<Util::cSerializable> fresh = cApplication::create();
    auto* defaults = static_cast<cApplication*>(fresh.get());
    // Assigns value by value into the singleton, so only the settings in the table come back this
    // way; what the table leaves out is put back by hand in the lines that follow.
    for (const tSetting& s : kSettings) app.attributeValue(s.name)->assign(defaults->attributeValue(s.name));
    // Not in kSettings, hence set here. A test that wants the plain form has to switch this off
    // after each reset.
    app.publishFileCompressedSet(true);
    app.captureMovieCameraSet(nullptr);
    app.properties().clear();
    for (int i = 0; i < 3; ++i) A::streamReserved(app)[i] = 0;
    // A load that succeeds sets this to 0, so starting from 1 lets a test see whether a scene was
    // started.
    sceneStarted = 1;
    if (scene) app.defaultSceneCreate(1.0f);
  }

  // The application's object stream as a save writes it.
  std::string payload() {
    cTestFileVector file;
    {
      // The stream lives in a scope of its own and is gone before `bytes_` is read, so nothing it
      // writes at its end can be missed.
      std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eSave, &file));
      // Serializing is not without effect on a fresh scene: the first run changes what the second
      // one writes. A test that compares two payloads therefore saves or calls this once
      // beforehand.
      app.serialize(*stream);
    }
    return std::string(file.bytes_.begin(), file.bytes_.end());
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  cRefPtr<cNode> world() { return app.scene()->world(); }
  cRefPtr<cNode> node(const char* parent, const char* name) {
    cRefPtr<cNode> made(new cNodeDummy(name));
    // Without a parent's name the node goes straight under the world; otherwise the parent is
    // looked up by name in the open scene.
    made->parentSet(parent ? app.scene()->componentFind(parent) : world());
    return made;
  }
  static std::vector<std::string> names(const cRefPtr<cNode>& node) {
    std::vector<std::string> out;
    // Direct children only, in their order in the tree, so a comparison with this list also checks
    // the order.
    for (const cRefPtr<cNode>& child : node->children()) out.push_back(child->name());
    return out;
  }

  cApplication& app = cApplication::instance();
  fs::path dir;
};

TEST_F(SceneFile, SaveThenLoadRestoresEveryStreamedSettingInBothForms) {
  // The plain form runs first, then the compressed one, each from a default scene: the reset at
  // the end of the round clears what the load brought.
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "QODF" : "QONC");
    const std::string file = path(compressed ? "packed.vexa" : "plain.vexa");
    for (const tSetting& s : kSettings) {
      const cRefPtr<cValue> value = app.attributeValue(s.name);
      // Asserted, so that a setting the table describes with the wrong type stops the test here
      // instead of failing later as if the file had lost it.
      ASSERT_TRUE(settingSet(*value, s)) << s.name;
    }
    app.publishFileCompressedSet(compressed);
    // A reference to another object of the scene, not a plain value: after the load it has to lead
    // to the camera of the file, which is compared below with the application's new camera.
    app.captureMovieCameraSet(app.camera());
    app.properties() = {{"Author", "me"}, {"Name", "Hall"}};
    // Three different numbers, one of them negative, so that a lost sign or an exchange of two of
    // them would show.
    A::streamReserved(app)[0] = 7, A::streamReserved(app)[1] = -1, A::streamReserved(app)[2] = 123456;
    node("Content-Root", "Chair");
    // True at the save and false before the load: if the file carried it, it would come back as
    // true.
    app.showSet(true);
    command("appsave", {text(file)});
    EXPECT_EQ(readAll(file).substr(0, 4), compressed ? "QODF" : "QONC");

    // Everything back to a new application's values, the tree as well.
    reset();
    app.showSet(false);
    command("appload", {text(file)});
    EXPECT_EQ(app.loadedFile(), file);
    // Settings with a number are compared by that number, the others by their text, the way
    // settingSet stored them.
    for (const tSetting& s : kSettings)
      EXPECT_EQ(settingText(app, s), s.number < 0 ? s.value : std::to_string(s.number)) << s.name;
    // The reset has set this to true, so in the plain round the false can only come from the file.
    EXPECT_EQ(app.publishFileCompressed(), compressed);
    EXPECT_EQ(app.properties(), (std::map<std::string, std::string>{{"Author", "me"}, {"Name", "Hall"}}));
    EXPECT_EQ(A::streamReserved(app)[0], 7);
    EXPECT_EQ(A::streamReserved(app)[1], -1);
    EXPECT_EQ(A::streamReserved(app)[2], 123456);
    EXPECT_FALSE(app.show()) << "not stored";

    // The default nodes are the file's, in the file's tree.
    ASSERT_TRUE(app.contentRoot() && app.body() && app.camera() && app.retained());
    EXPECT_EQ(app.contentRoot()->parent(), world());
    EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Chair"});
    EXPECT_EQ(cRefPtr<cNode>(app.camera()->parent()), app.body());
    EXPECT_EQ(app.captureMovieCamera(), app.camera());
    EXPECT_EQ(app.view()->camera(), app.camera());
    // The renderer belongs to the running application, not to the file, so the view that was read
    // has to be connected to it again by the load.
    EXPECT_EQ(app.view()->renderer(), app.rendererRef().get()) << "the file's view draws with the renderer";
    EXPECT_EQ(app.retainedLists(), app.retained().get());
    reset();
  }
}

TEST_F(SceneFile, CompressedFormIsTheHeaderAndOneZlibStreamOfThePlainPayload) {
  app.properties() = {{"Name", "Packed"}};
  node("Content-Root", "Table");
  const std::string file = path("packed.vexa");
  // The first save enters the default camera in the retained lists, which
  // the camera, written before them, reads: from then on saves are alike.
  payload();
  ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
  const std::string bytes = readAll(file);
  // The tag "QODF" is 51 4f 44 46, the version 8 follows as four bytes with the lowest first, and
  // 78 9c is where the zlib stream begins.
  EXPECT_EQ(hexHead(bytes, 10), "514f44460800000078" "9c");
  const std::string plain = payload();
  // Put in a file so that Python can compare it with what it unpacks from the saved scene.
  writeAll(path("payload"), plain);
  // `d[8:]` skips the tag and the version. A decompressobj returns what it could unpack even when
  // a stream lacks its end, where zlib.decompress would raise an error instead.
  EXPECT_EQ(shellOutput("python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); p=open(sys.argv[2],'rb').read(); "
                "print(zlib.decompressobj().decompress(d[8:]) == p)\" '" +
                file + "' '" + path("payload") + "'"),
            "True\n");

  // A stream that Python compressed and finished loads as well, and so
  // does the plain form of the same payload.
  app.publishFileCompressedSet(false);
  ASSERT_TRUE(app.sceneSave(path("plain.vexa").c_str(), nullptr));
  // The two forms share the four version bytes; only the tag and the packing differ. The payload
  // is taken anew because the compression setting, changed just above, is part of it.
  EXPECT_EQ(readAll(path("plain.vexa")), "QONC" + bytes.substr(4, 4) + payload());
  // Drops the 8 bytes of the plain header and packs the rest at level 9, which begins with 78 da
  // instead of the 78 9c seen above: a load must not depend on the level the engine itself uses.
  shellOutput("python3 -c \"import sys,zlib; p=open(sys.argv[1],'rb').read(); "
      "open(sys.argv[2],'wb').write(b'QODF\\x08\\x00\\x00\\x00' + zlib.compress(p[8:], 9))\" '" +
      path("plain.vexa") + "' '" + path("python.vexa") + "'");
  const std::string python = readAll(path("python.vexa"));
  // If Python did not run, the file is missing and reads as an empty string; the test ends here
  // rather than with a load that fails for a reason hard to see.
  ASSERT_GT(python.size(), 8u);
  for (const char* name : {"plain.vexa", "python.vexa"}) {
    SCOPED_TRACE(name);
    reset();
    ASSERT_TRUE(app.sceneLoadFile(path(name).c_str(), nullptr));
    EXPECT_EQ(app.properties().at("Name"), "Packed");
    EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Table"});
    // False for "python.vexa" too, although its tag is the one of the compressed form: the setting
    // is read from the payload, which was saved with false, and not taken from the tag.
    EXPECT_FALSE(app.publishFileCompressed());
  }
  const std::string fromMemory = python;
  reset();
  // The same bytes without a file: the buffer takes a pointer and a size, so the zero bytes in it
  // do no harm.
  EXPECT_TRUE(app.sceneLoadMemory(fromMemory.data(), fromMemory.size(), nullptr));
  EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Table"});
}

TEST_F(SceneFile, HeadersThatAreShortOrWrongAreRefusedWithoutChange) {
  app.publishFileCompressedSet(false);
  node("Content-Root", "Kept");
  ASSERT_TRUE(app.sceneSave(path("good.vexa").c_str(), nullptr));
  const std::string good = readAll(path("good.vexa"));
  struct tCase {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The explicit length 4 keeps the zero bytes, at which a plain literal would end. The version is
  // read lowest byte first, so 00 00 00 08 is 8 * 16777216 = 134217728 and not 8. `good.substr(8)`
  // leaves a complete payload behind the wrong header, so only the header can be the reason for
  // the refusal.
  const tCase cases[] = {
      {"version 7", "QONC" + std::string("\x07\0\0\0", 4) + good.substr(8), "scene file version 7, not 8"},
      {"version 9", "QONC" + std::string("\x09\0\0\0", 4) + good.substr(8), "scene file version 9, not 8"},
      {"version 8 in the high byte", "QONC" + std::string("\0\0\0\x08", 4) + good.substr(8),
       "scene file version 134217728, not 8"},
      {"tag in lower case", "qonc" + good.substr(4), "not a scene file (unknown tag)"},
      {"tag reversed", "CNOQ" + good.substr(4), "not a scene file (unknown tag)"},
      {"empty", "", "the file is empty"},
      {"tag only", "QONC", "the file ends inside its header"},
      {"version cut short", "QODF\x08", "the file ends inside its header"},
  };
  // The save above was the first one of this scene, so from here on equal scenes give equal
  // payloads.
  const std::string before = payload();
  const uint32_t mask = app.view()->layerMask();
  sceneStarted = 1;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    cRecordingProgress progress;
    // Not zero, to show that `total` is cleared even for a file that is then refused.
    progress.total = 5;
    cDebugCapture log;
    EXPECT_FALSE(app.sceneLoadMemory(c.bytes.data(), c.bytes.size(), &progress));
    EXPECT_EQ(progress.total, 0.0f);
    // Exactly one call. A file with a good header and a damaged stream gets "finished false" after
    // its failure; here the load ends before that point.
    EXPECT_EQ(progress.calls, std::vector<std::string>{std::string("failed: ") + c.reason}) << "and never finished";
    EXPECT_TRUE(log.has(std::string("Cannot load the scene: ") + c.reason + "\n")) << log.text();
    EXPECT_EQ(payload(), before);
    // A load that succeeds switches a layer on in this mask, so an unchanged mask shows that the
    // refused one did not get as far.
    EXPECT_EQ(app.view()->layerMask(), mask);
    EXPECT_EQ(sceneStarted, 1);
  }
}

TEST_F(SceneFile, DamagedStreamFailsAndChangesNothing) {
  app.publishFileCompressedSet(false);
  app.properties() = {{"Name", "Cut"}};
  node("Content-Root", "Sofa");
  app.publishAuthorSet("Someone");
  // A panel and a controller of the file's own, so that a load which stopped half way could be
  // caught with these, or their pick handlers, already in place.
  A::panel(app) = new cNodePanel("Panel");
  A::controller(app) = new cController("Controller");
  ASSERT_TRUE(app.sceneSave(path("whole.vexa").c_str(), nullptr));
  const std::string whole = readAll(path("whole.vexa"));
  // Cut after the properties and inside the scene: nothing of the file is
  // taken, the properties included.
  reset();
  // Differs from the "Someone" in the file, so a partly applied load would show in the author.
  app.publishAuthorSet("Nobody");
  // The first save enters the default camera in the retained lists.
  payload();
  const std::string before = payload();
  const std::vector<cPicker*> handlers = app.pickHandlers();
  cRecordingProgress progress;
  // Half of the bytes still has the whole header, so the load passes the header check and fails
  // while it reads the objects.
  const std::string cut = whole.substr(0, whole.size() / 2);
  cDebugCapture log;
  EXPECT_FALSE(app.sceneLoadMemory(cut.data(), cut.size(), &progress));
  // Both calls, in this order: the reason first, then the end of the progress that began once the
  // header was accepted.
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"failed: damaged or cut short", "finished false"}));
  EXPECT_TRUE(log.has("Cannot load the scene: damaged or cut short\n")) << log.text();
  EXPECT_TRUE(app.properties().empty());
  EXPECT_EQ(app.publishAuthor(), "Nobody");
  EXPECT_EQ(sceneStarted, 1) << "nothing was loaded to start";
  EXPECT_EQ(app.pickHandlers(), handlers);
  EXPECT_EQ(payload(), before);

  // Damage everywhere in a compressed file never takes more than a false.
  app.publishFileCompressedSet(true);
  ASSERT_TRUE(app.sceneSave(path("packed.vexa").c_str(), nullptr));
  std::string packed = readAll(path("packed.vexa"));
  // Starts at 10, behind the 8 header bytes and the 2 that open the zlib stream, so the damage
  // lands in the packed data. The step of a seventh gives about seven places: for 700 bytes they
  // are 10, 110, 210 and so on up to 610.
  for (size_t at = 10; at < packed.size(); at += packed.size() / 7) {
    std::string broken = packed;
    // An exclusive or with a number other than zero changes the byte whatever it was.
    broken[at] = char(broken[at] ^ 0x5a);
    // The result is not compared. What counts is that the call returns, and that the handlers
    // checked below still belong to the application's present objects.
    app.sceneLoadMemory(broken.data(), broken.size(), nullptr);
  }
  for (cPicker* picker : app.pickHandlers()) {
    // The list holds plain pointers, so a handler of an object that a load replaced must not stay
    // in it. `picker` is tested first because a missing panel casts to null and would match a null
    // entry.
    EXPECT_TRUE(picker && (picker == dynamic_cast<cPicker*>(A::controller(app).get()) ||
                           picker == dynamic_cast<cPicker*>(A::panel(app).get())));
  }
}

TEST_F(SceneFile, ProgressIsZeroedAndFinishedOnceTheHeaderWasAccepted) {
  cRecordingProgress progress;
  // Both numbers start away from zero, so that the zeroes found after the save are the save's own
  // doing.
  progress.total = 3;
  progress.position = 1;
  ASSERT_TRUE(app.sceneSave(path("a.vexa").c_str(), &progress));
  EXPECT_EQ(progress.calls, std::vector<std::string>{"finished true"});
  EXPECT_EQ(progress.position, 0.0f) << "position := total, which was set to 0";
  progress.calls.clear();
  progress.total = 3;
  EXPECT_TRUE(app.sceneLoadFile(path("a.vexa").c_str(), &progress));
  EXPECT_EQ(progress.calls, std::vector<std::string>{"finished true"});
  EXPECT_EQ(progress.total, 0.0f);
}

// A name that is no readable regular file is refused before a byte is
// read, and the log and the progress object say why. A pipe with no writer
// is refused, not waited on (the last case: a reader that opens it waits
// for good).
TEST_F(SceneFile, NamesThatAreNoSceneFileToReadAreRefusedWithTheReason) {
  fs::create_directory(dir / "folder.vexa");
  // Only the four bytes of the tag: a regular file that is opened and read, and then refused for
  // its content, unlike the other names in the table.
  writeAll(dir / "notes.txt", "QONC");
  ASSERT_EQ(::mkfifo(path("pipe.vexa").c_str(), 0600), 0);
  // Lets the plain "notes.txt" be found. The empty name must still give "not found" with this
  // folder on the search path.
  Util::cFileManager::instance()->pathAdd(dir.string().c_str());
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {path("missing.vexa"), "not found"},
      {"", "not found"},
      {path("folder.vexa"), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {path("notes.txt"), "the file ends inside its header"},
      {"notes.txt", "the file ends inside its header"},  // found on the search path
      {path("pipe.vexa"), "not a regular file"},
  };
  payload();  // the first save of a fresh scene settles one of its flags
  const std::string before = payload();
  const std::string loaded = app.loadedFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cRecordingProgress progress;
    cDebugCapture log;
    EXPECT_FALSE(app.sceneLoadFile(c.name.c_str(), &progress));
    EXPECT_EQ(progress.calls, std::vector<std::string>{std::string("failed: ") + c.reason});
    // The log quotes the name between the sentence and the reason, and leaves out the quotes
    // together with an empty name: "Cannot load the scene: not found".
    const std::string named = c.name.empty() ? "" : " '" + c.name + "'";
    EXPECT_TRUE(log.has("Cannot load the scene" + named + ": " + c.reason + "\n")) << log.text();
    EXPECT_EQ(app.loadedFile(), loaded) << "a load that fails keeps the loaded file";
    // Compared inside EXPECT_TRUE, so that a failure prints the short message and not two whole
    // binary payloads.
    EXPECT_TRUE(payload() == before) << "the scene changed";
  }
  // The file manager is shared by the whole process; left in place, the entry would name a removed
  // folder for the tests that follow.
  Util::cFileManager::instance()->pathRemove(dir.string().c_str());
}

TEST_F(SceneFile, LoadedFileNamesTheLastFileLoaded) {
  ASSERT_TRUE(app.sceneSave(path("a.vexa").c_str(), nullptr));
  cDebugCapture log;
  EXPECT_TRUE(app.sceneLoadFile(path("a.vexa").c_str(), nullptr));
  EXPECT_EQ(app.loadedFile(), path("a.vexa"));
  EXPECT_FALSE(app.sceneLoadFile(path("missing.vexa").c_str(), nullptr));
  EXPECT_EQ(app.loadedFile(), path("a.vexa")) << "a load that fails keeps it";
  EXPECT_TRUE(log.has("Loading scene from '" + path("missing.vexa") + "'\n"));
  const std::string bytes = readAll(path("a.vexa"));
  log.clear();
  EXPECT_TRUE(app.sceneLoadMemory(bytes.data(), bytes.size(), nullptr));
  // Bytes in memory have no file name, so a successful load from memory clears the one that was
  // kept.
  EXPECT_EQ(app.loadedFile(), "");
  char expected[96];
  // The log names the address and the size of the buffer; the same "%p" is used here so that the
  // address is written in the same form.
  std::snprintf(expected, sizeof expected, "Loading scene from memory %p %zu bytes\n",
                static_cast<const void*>(bytes.data()), bytes.size());
  EXPECT_TRUE(log.has(expected)) << log.text();
}

TEST_F(SceneFile, LoadStartsTheSceneAndHighlightsAndHandsPickingToTheFilesObjects) {
  // The default panel hands its picking over with its place.
  app.pickHandlerRemove(dynamic_cast<cPicker*>(A::panel(app).get()));
  A::panel(app) = new cNodePanel("Panel");
  A::panel(app)->parentSet(world());
  // Saves the mask with bit 9, which is 0x200, switched off. The file therefore says off, and the
  // bit found on after the load was set by the load.
  const uint32_t saved = app.view()->layerMask() & ~(1u << 9);
  app.view()->layerMaskSet(saved);
  ASSERT_TRUE(app.sceneSave(path("a.vexa").c_str(), nullptr));

  cPickingController stranger("Stranger");
  // Registered from outside the application, so a load must neither remove it nor change its
  // place.
  app.pickHandlerAdd(&stranger);
  sceneStarted = 1;
  ASSERT_TRUE(app.sceneLoadFile(path("a.vexa").c_str(), nullptr));
  EXPECT_EQ(app.view()->layerMask(), saved | 0x200u);
  EXPECT_EQ(sceneStarted, 0);
  // Asked for again after each load, because the load puts new objects in place of the ones
  // before.
  cPicker* controller = dynamic_cast<cPicker*>(A::controller(app).get());
  cPicker* panel = dynamic_cast<cPicker*>(A::panel(app).get());
  ASSERT_TRUE(controller && panel);
  EXPECT_STREQ(A::controller(app)->name(), "Default-Controller");
  // The stranger keeps the front, and the controller and the panel read from the file come behind
  // it, in that order.
  EXPECT_EQ(app.pickHandlers(), (std::vector<cPicker*>{&stranger, controller, panel}));
  app.pickHandlerRemove(&stranger);
  // The controller read drives the viewer: current, and reading the keys.
  EXPECT_EQ(cController::current(), A::controller(app).get());
  EXPECT_EQ(A::controller(app)->controlReader(), app.controlReader());

  // Loading again replaces both: only the new ones are asked.
  ASSERT_TRUE(app.sceneLoadFile(path("a.vexa").c_str(), nullptr));
  cPicker* controller2 = dynamic_cast<cPicker*>(A::controller(app).get());
  cPicker* panel2 = dynamic_cast<cPicker*>(A::panel(app).get());
  // The whole list is compared, so a pointer left over from the first load would make it too long.
  EXPECT_EQ(app.pickHandlers(), (std::vector<cPicker*>{controller2, panel2}));
  app.pickHandlerRemove(controller2);
  app.pickHandlerRemove(panel2);
}

TEST_F(SceneFile, LoadWalksFromTheControllersStartPoint) {
  const cRefPtr<cNode> entrance = node(nullptr, "Entrance");
  entrance->transformSet(Base::cMatrix4<float>::translation(4, 0, -6));
  app.controller()->startPointSet(entrance);
  // Saved as Fly, with the body at (1, 2, 3) and the start point at (4, 0, -6). Coming back
  // walking at (4, 0, -6) can then only be the work of the start point.
  app.controller()->modeSet(Util::eNavigationMode::Fly);
  app.body()->transformSet(Base::cMatrix4<float>::translation(1, 2, 3));
  ASSERT_TRUE(app.sceneSave(path("start.vexa").c_str(), nullptr));
  // The second file differs from the first in this one setting; the start point itself is still in
  // it.
  app.controller()->startPointEnabledSet(false);
  ASSERT_TRUE(app.sceneSave(path("stay.vexa").c_str(), nullptr));

  ASSERT_TRUE(app.sceneLoadFile(path("start.vexa").c_str(), nullptr));
  EXPECT_EQ(app.controller()->mode(), Util::eNavigationMode::Walk);
  EXPECT_EQ(app.controller()->body(), app.body());
  EXPECT_TRUE(app.body()->transform() == Base::cMatrix4<float>::translation(4, 0, -6));
  EXPECT_EQ(app.view()->camera(), app.camera());

  // Without "startPointEnabled" the viewer stays where the file has it.
  ASSERT_TRUE(app.sceneLoadFile(path("stay.vexa").c_str(), nullptr));
  EXPECT_EQ(app.controller()->mode(), Util::eNavigationMode::Fly);
  EXPECT_TRUE(app.body()->transform() == Base::cMatrix4<float>::translation(1, 2, 3));
}

// Writes the fuzz target's seed of a controller that walks from a start
// point: --gtest_also_run_disabled_tests --gtest_filter=*WriteControllerSeed.
TEST_F(SceneFile, DISABLED_WriteControllerSeed) {
  // The seed is written into the source tree, so the variable has to name it; without it the test
  // stops before it writes anything.
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const cRefPtr<cNode> entrance = node("Content-Root", "Entrance");
  entrance->transformSet(Base::cMatrix4<float>::translation(2, 0, -3));
  app.controller()->startPointSet(entrance);
  app.controller()->modeSet(Util::eNavigationMode::Fly);
  app.controller()->walkGravityEnabledSet(true);
  // In the plain form a changed byte alters the payload itself, where in the compressed form it
  // would mostly upset the zlib stream around it.
  app.publishFileCompressedSet(false);
  const fs::path seed = fs::path(source) / "fuzz/scene_file/corpus/controller";
  ASSERT_TRUE(app.sceneSave(seed.string().c_str(), nullptr));
}

TEST_F(SceneFile, WindowCameraPausedPropertyOverridesTheStreamedSetting) {
  struct tCase {
    const char* property;  // null: no such key
    bool streamed;
    bool expected;
  };
  // Only the exact text "0" switches the pause off. Any other text in the table, the empty one,
  // "false" and "00" included, switches it on, and without the key the streamed setting stands.
  const tCase cases[] = {
      {"0", true, false}, {"1", false, true}, {"", false, true}, {"false", false, true},
      {"00", false, true}, {nullptr, true, true}, {nullptr, false, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.property ? c.property : "absent") + (c.streamed ? " over true" : " over false"));
    // The load in the round before has brought the property back from its file, so the absent case
    // needs a clean start.
    app.properties().clear();
    if (c.property) app.properties()["WindowCameraPaused"] = c.property;
    app.publishWindowCameraPausedSet(c.streamed);
    ASSERT_TRUE(app.sceneSave(path("a.vexa").c_str(), nullptr));
    // The opposite of what is expected, so that a load which left the setting alone would fail the
    // comparison.
    app.publishWindowCameraPausedSet(!c.expected);
    ASSERT_TRUE(app.sceneLoadFile(path("a.vexa").c_str(), nullptr));
    EXPECT_EQ(app.publishWindowCameraPaused(), c.expected);
  }
}

TEST_F(SceneFile, FailedWritesReturnFalseAndLeaveTheOldFile) {
  for (const bool compressed : {false, true}) {
    app.publishFileCompressedSet(compressed);
    cRefPtr<cTestFileVector> file(new cTestFileVector);
    // Makes the file refuse what is written to it, so the failure comes from the file itself and
    // not from a path or a disk.
    file->refuseWrites_ = true;
    EXPECT_FALSE(app.sceneWrite(cRefPtr<Util::cFile>(file), nullptr)) << compressed;
  }

  // A disk that fills up half way: the old file stays whole, and nothing
  // is left beside it.
  writeAll(path("kept.vexa"), "the old scene");
  // Enough nodes to bring the scene well over the limit of 256 bytes set below, so that the write
  // fails in the middle and not at the opening.
  for (int i = 0; i < 40; ++i) node("Content-Root", "Filler");
  app.publishFileCompressedSet(false);
  // A write beyond the limit sends this signal, which ends the process by default. Ignored, it
  // lets the write fail with an error that the save can report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered: an ordinary process may raise it again up to the hard limit,
  // which putting the old one back relies on.
  small.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  cDebugCapture log;
  // The result is kept and checked only after the limit is back, because the limit holds for the
  // whole process, the test's own output to a file included.
  const bool saved = app.sceneSave(path("kept.vexa").c_str(), nullptr);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.has("Cannot write")) << log.text();
  EXPECT_EQ(readAll(path("kept.vexa")), "the old scene");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  // The new scene is written beside its target first, so a failed save has to remove that file as
  // well.
  EXPECT_EQ(left, std::vector<std::string>{"kept.vexa"});

  // A folder in the target's place is not replaced.
  fs::create_directory(path("folder.vexa"));
  EXPECT_FALSE(app.sceneSave(path("folder.vexa").c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(path("folder.vexa")));
  EXPECT_FALSE(app.sceneSave(path("no/such/dir/a.vexa").c_str(), nullptr));
}

// Saving over what the user already has: a write-protected file stays as
// it was, a private one stays private, and a link keeps pointing at the
// file that now holds the scene.
TEST_F(SceneFile, SavesRespectTheFileTheyReplace) {
  writeAll(path("protected.vexa"), "the old scene");
  ASSERT_EQ(::chmod(path("protected.vexa").c_str(), 0444), 0);
  {
    cDebugCapture log;
    // Renaming a new file over an old one asks for rights on the folder, not on the file. The mode
    // of the target has to be looked at for this save to be refused.
    EXPECT_FALSE(app.sceneSave(path("protected.vexa").c_str(), nullptr));
    EXPECT_TRUE(log.has("the file is read-only")) << log.text();
  }
  EXPECT_EQ(readAll(path("protected.vexa")), "the old scene");
  EXPECT_EQ(fs::status(path("protected.vexa")).permissions() & fs::perms::mask, fs::perms(0444));

  writeAll(path("private.vexa"), "the old scene");
  ASSERT_EQ(::chmod(path("private.vexa").c_str(), 0600), 0);
  // A relative target, resolved from the folder of the link. Replacing the link itself would leave
  // "private.vexa" with its old content, which the checks below would notice.
  fs::create_symlink("private.vexa", path("link.vexa"));
  // With this mask a newly made file would usually get 0644, so the 0600 found afterwards must
  // have been taken over from the file that was replaced.
  const mode_t mask = ::umask(022);
  const bool saved = app.sceneSave(path("link.vexa").c_str(), nullptr);
  ::umask(mask);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(fs::is_symlink(path("link.vexa")));
  EXPECT_EQ(fs::status(path("private.vexa")).permissions() & fs::perms::mask, fs::perms(0600));
  EXPECT_NE(readAll(path("private.vexa")), "the old scene");
  EXPECT_TRUE(app.sceneLoadFile(path("link.vexa").c_str(), nullptr));

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  // A directory is listed in no particular order. The full list also shows that neither save left
  // a file of its own behind.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"link.vexa", "private.vexa", "protected.vexa"}));
}

// The file merged in the table below: under its world "Outside", a grid, a
// label and a user-interface node, and unless left out, a "Content-Root"
// with "A", another grid, "B", a label and a user-interface node.
TEST_F(SceneFile, MergeMovesTheContentIntoAMergedSceneNode) {
  struct tCase {
    const char* what;
    bool contentRoot;
    const char* name;  // the "Name" property, or null
    // For the cases without a content root the list is worked out from the world just before the
    // save, as it depends on what the default scene holds.
    std::vector<std::string> merged;  // empty: the world's own that stay
  };
  const tCase cases[] = {
      {"content root and name", true, "Kitchen", {"A", "B"}},
      {"content root, no name", true, nullptr, {"A", "B"}},
      {"world and name", false, "Kitchen", {}},
      {"world, no name", false, nullptr, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Each kind is made twice, once under the world and once under the content root, so that the
    // merge has something to leave out in both places.
    for (const char* kind : {"grid", "label", "interface", "dummy"}) {
      for (const char* parent : {"world", "Content-Root"}) {
        cRefPtr<cNode> made;
        const std::string k = kind;
        if (k == "grid") made = new cNodeGrid("Grid");
        if (k == "label") made = new cNodeLabel("Label");
        if (k == "interface") made = new cNodeUserInterface("Interface");
        if (k == "dummy") made = new cNodeDummy(std::string(parent) == "world" ? "Outside" : "A");
        made->parentSet(std::string(parent) == "world" ? world() : app.contentRoot());
      }
    }
    node("Content-Root", "B");
    // Detached before the save, so the file has no content root and the merge has to fall back on
    // the children of the world.
    if (!c.contentRoot) app.contentRoot()->parentSet(nullptr);
    if (c.name) app.properties()["Name"] = c.name;
    std::vector<std::string> expected = c.merged;
    if (expected.empty()) {
      for (const cRefPtr<cNode>& child : world()->children()) {
        cNode* n = child.get();
        // The world's own grids, labels and user-interface nodes are left out by their type, not
        // by their name, so those of the default scene drop out as well as the ones made above.
        if (!dynamic_cast<cNodeGrid*>(n) && !dynamic_cast<cNodeLabel*>(n) && !dynamic_cast<cNodeUserInterface*>(n))
          expected.push_back(n->name());
      }
      // These two guard the list itself: were the filter to keep or drop everything, the
      // comparison after the merge would prove little.
      EXPECT_NE(std::find(expected.begin(), expected.end(), "Outside"), expected.end());
      EXPECT_EQ(std::find(expected.begin(), expected.end(), "Grid"), expected.end());
    }
    ASSERT_TRUE(app.sceneSave(path("merged.vexa").c_str(), nullptr));

    // Into a fresh default scene.
    reset();
    const std::vector<std::string> before = names(world());
    cRefPtr<Util::cFile> file = Util::cFileManager::instance()->open(path("merged.vexa").c_str(), 0, 0);
    ASSERT_TRUE(file);
    const Base::cMatrix4<float> at = Base::cMatrix4<float>::translation(1, 2, 3);
    // Null on the way in asks for a new node, which the merge hands back here; the next test
    // passes a node of its own instead.
    cRefPtr<cNodeMergedScene> merged;
    EXPECT_TRUE(app.sceneMerge(file, &at, "merged.vexa", &merged));
    ASSERT_TRUE(merged);
    // The name comes from the file's "Name" property, and without one it is "Merged".
    EXPECT_STREQ(merged->name(), c.name ? c.name : "Merged");
    EXPECT_EQ(merged->source(), "merged.vexa");
    EXPECT_EQ(merged->transform(), at);
    EXPECT_TRUE(merged->flags() & cNode::eFlagTransformChanged);
    EXPECT_EQ(merged->parent(), world());
    EXPECT_EQ(names(merged), expected);
    std::vector<std::string> after = before;
    // The merged node goes behind the nodes that were there before, whose order stays.
    after.push_back(merged->name());
    EXPECT_EQ(names(world()), after) << "the application's own nodes stay";
    EXPECT_EQ(app.scene()->mergedScenesRegistry(), std::vector<cRefPtr<cNodeMergedScene>>{merged});
  }
}

TEST_F(SceneFile, MergeIntoAGivenNodeAndOfAnUnreadableFile) {
  node("Content-Root", "Lamp");
  ASSERT_TRUE(app.sceneSave(path("lamp.vexa").c_str(), nullptr));
  // Not yet in the world: the merge fills this node, keeps its name and hangs it under the world
  // itself.
  cRefPtr<cNodeMergedScene> given(new cNodeMergedScene("Given", "before"));
  const Base::cMatrix4<float> identity;
  Util::cFileManager* files = Util::cFileManager::instance();
  // No matrix is given, so the node's transform stays the identity.
  EXPECT_TRUE(app.sceneMerge(files->open(path("lamp.vexa").c_str(), 0, 0), nullptr, "lamp.vexa", &given));
  EXPECT_STREQ(given->name(), "Given");
  EXPECT_EQ(given->transform(), identity);
  EXPECT_EQ(names(given), std::vector<std::string>{"Lamp"});
  EXPECT_EQ(given->parent(), world());

  // A file that is no scene still gives an empty node in the world.
  cRefPtr<Util::cFile> junk(new cTestFileVector(std::string("not a scene")));
  cRefPtr<cNodeMergedScene> empty;
  // False tells that nothing was read, yet the caller still gets a node to hold or remove.
  EXPECT_FALSE(app.sceneMerge(junk, nullptr, "junk", &empty));
  ASSERT_TRUE(empty);
  EXPECT_STREQ(empty->name(), "Merged");
  EXPECT_TRUE(empty->children().empty());
  EXPECT_EQ(empty->parent(), world());
  // Neither a file nor a place for the node: both may be null, and the answer is false.
  EXPECT_FALSE(app.sceneMerge(nullptr, nullptr, "none", nullptr));
}

TEST_F(SceneFile, RemoveDetachesANodeByItsNameInAnyCase) {
  cRefPtr<cNode> chair = node("Content-Root", "Chair");
  struct tCase {
    const char* name;
    bool removed;
  };
  // The cases build on each other. "cHAIR" removes the node in spite of the case, so the exact
  // "Chair" after it finds nothing any more. The world itself is not removed by its name.
  const tCase cases[] = {{"cHAIR", true}, {"Chair", false}, {"World", false}, {"Nothing", false}, {"", false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.sceneRemove(c.name), c.removed);
  }
  // `chair` holds a reference, so the node outlives its removal from the tree and can still be
  // asked for its parent.
  EXPECT_FALSE(chair->parent());
  EXPECT_TRUE(names(app.contentRoot()).empty());
  EXPECT_FALSE(app.sceneRemove(nullptr));
}

TEST_F(SceneFile, CommandsCarryTheirHelpAndDoNothingWithoutAnArgument) {
  registerApplicationCommands();
  const std::pair<const char*, const char*> help[] = {
      {"apprendererload", "Reload renderer"},
      {"appload", "Load application state"},
      {"appsave", "Save application state"},
      {"appdiradd", "Add a directory to search path"},
  };
  Util::cFileManager* files = Util::cFileManager::instance();
  const int paths = files->pathCount();
  const std::string loaded = app.loadedFile();
  const cRefPtr<Renderer::cRenderer> renderer = app.rendererRef();
  cDebugCapture log;
  // Inside this loop `text` is the help text and hides the helper function of that name.
  for (const auto& [name, text] : help) {
    SCOPED_TRACE(name);
    cRefPtr<Util::cActionBuiltin> found = Util::cActionBuiltin::find(name);
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->help(), text);
    command(name);
    // An argument without a value counts as none, so this has to do as little as the call before
    // it.
    command(name, {Util::cValueOf<Util::kValueVoid>::create()});
  }
  // An attempt to load, save or add something would have been logged, so an empty log shows that
  // the commands returned early.
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(files->pathCount(), paths);
  EXPECT_EQ(app.loadedFile(), loaded);
  EXPECT_EQ(app.rendererRef(), renderer);
}

TEST_F(SceneFile, DirectoryAddMakesItsFilesLoadableByPlainName) {
  Util::cFileManager* files = Util::cFileManager::instance();
  fs::create_directory(dir / "scenes");
  node("Content-Root", "Found");
  command("appsave", {text(path("scenes/found.vexa"))});
  // Back to an empty content root, so that the "Found" seen at the end comes from the file.
  reset();
  const int paths = files->pathCount();
  command("appdiradd", {text(path("nowhere"))});
  // A folder that does not exist is not added, so the search path keeps its length.
  EXPECT_EQ(files->pathCount(), paths);
  // The same plain name fails here and loads below; the folder added in between makes the
  // difference.
  EXPECT_FALSE(app.sceneLoadFile("found.vexa", nullptr));

  command("appdiradd", {text(path("scenes"))});
  EXPECT_EQ(files->pathCount(), paths + 1);
  command("appload", {text("found.vexa")});
  EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Found"});
  files->pathRemove(path("scenes").c_str());
}

TEST_F(SceneFile, RendererLoadWithoutAWindowGoesOffscreen) {
  command("apprendererload", {text("none")});
  ASSERT_TRUE(app.rendererRef());
  ASSERT_TRUE(app.target());
  const cApplication::tRect rect = app.target()->rect();
  // Without a window there is no size to take over, and the target made instead is 8 by 8.
  EXPECT_EQ(rect.max.x - rect.min.x, 8);
  EXPECT_EQ(rect.max.y - rect.min.y, 8);
  EXPECT_EQ(app.view()->renderer(), app.rendererRef().get());

  cDebugCapture log;
  command("apprendererload", {text("../evil")});
  EXPECT_TRUE(log.has("Could not load renderer \"../evil\"\n")) << log.text();
  // A renderer that cannot be loaded does not leave the application without one.
  EXPECT_TRUE(app.rendererRef());
}

}  // namespace
}  // namespace Tarnwick::Test

namespace Tarnwick::Test {
namespace {

// Merges and loads leave behind only what the file brings: the view's two
// indices and the controller's three, and under "Content-Root" only the
// file's content, however often they run.
TEST_F(SceneFile, MergesAndLoadsLeaveNoIndicesOrProxiesBehind) {
  node("Content-Root", "Lamp");
  ASSERT_TRUE(app.sceneSave(path("lamp.vexa").c_str(), nullptr));
  // Loaded once before counting, so that the number compared below is that of a loaded scene and
  // not of the default one.
  ASSERT_TRUE(app.sceneLoadFile(path("lamp.vexa").c_str(), nullptr));
  const size_t indices = app.scene()->indices().size();
  EXPECT_EQ(indices, 5u) << "two of the view, three of the controller";
  EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Lamp"});

  Util::cFileManager* files = Util::cFileManager::instance();
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    cRefPtr<cNodeMergedScene> merged;
    EXPECT_TRUE(app.sceneMerge(files->open(path("lamp.vexa").c_str(), 0, 0), nullptr, "lamp.vexa", &merged));
    EXPECT_EQ(names(merged), std::vector<std::string>{"Lamp"});
    // Compared in each round: if a merge left the five indices of its file behind, the count would
    // be 10 after the first round and 20 after the third.
    EXPECT_EQ(app.scene()->indices().size(), indices);
    EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Lamp"});
  }
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(app.sceneLoadFile(path("lamp.vexa").c_str(), nullptr));
    // A load replaces the scene, so the count has to stay the same here too and not add up.
    EXPECT_EQ(app.scene()->indices().size(), indices);
    EXPECT_EQ(names(app.contentRoot()), std::vector<std::string>{"Lamp"});
  }
}

// A scene file whose application references name objects of another kind
// (a damaged or forged file) loads them as none: the grid, the label, the
// panel, the background and the environment are the body or the content
// root there, the camera is the label. The objects themselves and every
// reference of the right kind load as they were saved.
TEST_F(SceneFile, ReferencesToObjectsOfAnotherKindLoadAsNone) {
  // The plain form keeps the payload readable in place, so single references can be found and
  // overwritten in the bytes.
  app.publishFileCompressedSet(false);
  ASSERT_TRUE(app.sceneSave(path("plain.vexa").c_str(), nullptr));
  std::string bytes = readAll(path("plain.vexa"));
  // Items 3 to 13 of the application's stream are the eleven references
  // between the scene and the view, which the default scene writes whole
  // first: its object id and its type's name come right after them.
  const std::string view = std::string("Serializable.Component.SceneComponent.View") + '\0';
  const size_t named = bytes.find(view);
  ASSERT_NE(named, std::string::npos);
  // The name has to be unique, since the places of the references are counted back from it.
  ASSERT_EQ(bytes.find(view, named + 1), std::string::npos);
  // Steps back over the 8 bytes ahead of the name and then over eleven references of 4 bytes. With
  // the name at 1000, `base` is 1000 - 8 - 44 = 948, and the camera, number 8 in the list below,
  // is at 948 + 32 = 980.
  const size_t base = named - 8 - 11 * 4;
  auto id = [&](int item) {
    uint32_t v = 0;
    // Copied byte by byte, because the place in the string need not be aligned for a 32-bit
    // number.
    std::memcpy(&v, bytes.data() + base + 4 * size_t(item), 4);
    return v;
  };
  // In the order of the stream, counted from 0, so the value is also the offset from `base` in
  // steps of four bytes.
  enum { kContentRoot, kWidgets, kRetained, kGrid, kBackground, kEnvironment, kPanel, kBody, kCamera, kLabel, kStart };
  // Zero stands for no object: the default scene has none of these three. Together with the next
  // check this confirms that `base` was counted right before anything is overwritten.
  for (int item : {kWidgets, kEnvironment, kStart}) EXPECT_EQ(id(item), 0u) << item;
  for (int item : {kContentRoot, kRetained, kGrid, kBackground, kPanel, kBody, kCamera, kLabel})
    ASSERT_TRUE(id(item) != 0 && id(item) < 0x80000000u) << item << " is a back reference";
  auto point = [&](int item, int at) {
    // Reads the bytes as they stand at this moment, so the order of the calls matters: once an
    // item has been pointed elsewhere, copying from it passes on its new id.
    const uint32_t v = id(at);
    std::memcpy(bytes.data() + base + 4 * size_t(item), &v, 4);
  };
  point(kGrid, kBody);
  point(kLabel, kBody);
  point(kPanel, kBody);
  point(kBackground, kContentRoot);
  // This reference was zero before, so here an object of the wrong kind appears where the file had
  // none.
  point(kEnvironment, kBody);
  point(kCamera, kLabel);
  writeAll(path("forged.vexa"), bytes);

  reset();
  ASSERT_TRUE(app.sceneLoadFile(path("forged.vexa").c_str(), nullptr));
  EXPECT_FALSE(app.grid());
  EXPECT_FALSE(app.label());
  EXPECT_FALSE(app.panel());
  EXPECT_FALSE(app.background());
  EXPECT_FALSE(app.environment());
  EXPECT_FALSE(app.camera());
  ASSERT_TRUE(app.body());
  EXPECT_STREQ(app.body()->name(), "Default-Body");
  ASSERT_TRUE(app.contentRoot());
  EXPECT_STREQ(app.contentRoot()->name(), "Content-Root");
  // The view has a reference to its camera in its own part of the stream, which was not touched,
  // so it still finds the camera that the application lost.
  ASSERT_TRUE(app.view() && app.view()->camera());
  EXPECT_STREQ(app.view()->camera()->name(), "Default-Camera");
  // The nodes hang in the tree of the scene, apart from the application's references to them, so
  // the grid, the label and the panel are still there by name.
  EXPECT_EQ(names(world()), (std::vector<std::string>{"Default-Body", "Home-Grid", "RetainedLists", "Background",
                                                      "Label", "Panel", "Content-Root"}));
  // Without a panel only the controller picks.
  EXPECT_EQ(app.pickHandlers(), std::vector<cPicker*>{dynamic_cast<cPicker*>(app.controller().get())});
}

}  // namespace
}  // namespace Tarnwick::Test
