// Loading renderer plug-ins: the plug-ins are built by the suite (see
// test_plugin.cpp) into a folder that these tests make the install folder,
// and one into the test program's own folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/system/debug_output.h"
#include "platform/system/registry.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "util/renderer/loader.h"

using namespace Tarnwick;
using namespace Tarnwick::Renderer;
using Platform::eRegistryHive;
using Util::cRefPtr;

namespace {

// Both folders come from the build and must end in a slash, because file names are appended to
// them directly.
const std::string kPlugins = TW_RENDERER_PLUGINS;
const std::string kModuleFolder = TW_RENDERER_MODULE_FOLDER;
constexpr const char* kKey = "SOFTWARE\\Tarnwick\\Viewer";

// pluginPath("V6") gives the plug-in folder followed by "mobuRendererV6.so". The case of the name
// is kept, so it must be that of the file.
std::string pluginPath(const std::string& name) { return kPlugins + "mobuRenderer" + name + ".so"; }

// Whether the library is mapped, asked without loading it.
bool isLoaded(const std::string& path) {
  // RTLD_NOLOAD returns a handle only for a library that is already mapped, but that handle counts
  // as a reference. Without the dlclose below the question itself would keep the plug-in loaded,
  // and later checks that it is gone would fail.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}


// Registry hives in a temporary folder, with InstallPath naming the
// plug-in folder unless a test says otherwise.
class RendererLoader : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw_renderer_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    // The slash is part of temp_, so that file names and the install folder can be built by
    // appending.
    temp_ = std::string(pattern) + "/";
    // Both hives are redirected before the first value is written, which keeps the tests away from
    // the registry the program normally uses.
    Platform::registryRootSet(eRegistryHive::user, (temp_ + "user").c_str());
    Platform::registryRootSet(eRegistryHive::machine, (temp_ + "machine").c_str());
    installSet(kPlugins);
  }
  void TearDown() override {
    // The hives let go of the folder before it is deleted.
    Platform::registryRootSet(eRegistryHive::user, nullptr);
    Platform::registryRootSet(eRegistryHive::machine, nullptr);
    std::string command = "rm -rf '" + temp_ + "'";
    EXPECT_EQ(Tarnwick::Test::shellRun(command), 0);
  }
  void installSet(const std::string& folder) {
    ASSERT_TRUE(Platform::registryValueSet(eRegistryHive::user, kKey, "InstallPath", folder.c_str()));
  }
  // Returns an empty reference when nothing could be loaded. The two numbers are handed on to the
  // plug-in.
  static cRefPtr<cRenderer> load(const std::string& name, int a = 0, int b = 0) {
    cRefPtr<cRenderer> r;
    loadRenderer(r, name, kRenderLayerCount, kRenderLayerNames, a, b);
    return r;
  }

  std::string temp_;
};

// Tries each way a load can end, and the log line that goes with it. A plug-in that is refused has
// to be unmapped again just like one whose renderer is released. "v6" leads to the file V6, so the
// case of the name need not match.
TEST_F(RendererLoader, PluginTable) {
  const struct {
    const char* name;
    // Null where no such plug-in exists; the check for a leftover mapping is then skipped.
    const char* file;   // the plug-in the name leads to
    const char* loaded; // the renderer's name, or null
    std::string log;    // a line the attempt must write
  } cases[] = {
      {"V6", "V6", "TestPlugin V6", "Loading renderer from \"" + pluginPath("V6") + "\"\n"},
      {"v6", "V6", "TestPlugin V6", "Loading renderer from \"" + pluginPath("V6") + "\"\n"},
      {"V5", "V5", nullptr, "Renderer \"" + pluginPath("V5") + "\" implements interface version 5, not 6\n"},
      {"V7", "V7", nullptr, "Renderer \"" + pluginPath("V7") + "\" implements interface version 7, not 6\n"},
      {"NoInterface", "NoInterface", nullptr,
       "Renderer \"" + pluginPath("NoInterface") + "\" has no entry point Tarnwick_RendererInterface\n"},
      {"NoCreate", "NoCreate", nullptr,
       "Renderer \"" + pluginPath("NoCreate") + "\" has no entry point Tarnwick_RendererCreate\n"},
      {"CreateNull", "CreateNull", nullptr,
       "Renderer \"" + pluginPath("CreateNull") + "\" could not create its renderer\n"},
      {"Missing", nullptr, nullptr,
       "Failed to load renderer: \"mobuRendererMissing.so: not found in the module or install folder\"\n"},
      // Only "" and "none" name the null renderer.
      {"None", nullptr, nullptr,
       "Failed to load renderer: \"mobuRendererNone.so: not found in the module or install folder\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tarnwick::Test::cDebugCapture log;
    cRefPtr<cRenderer> r = load(c.name);
    EXPECT_TRUE(log.has(c.log)) << log.text();
    if (c.loaded) {
      ASSERT_TRUE(r);
      EXPECT_STREQ(r->name(), c.loaded);
      // The caller's reference is the only one: the loader keeps none, or the release below could
      // not unload the plug-in.
      EXPECT_EQ(r->count(), 1);
      EXPECT_TRUE(isLoaded(pluginPath(c.file)));
    } else {
      EXPECT_FALSE(r);
    }
    // Released before the mapping is checked, since a living renderer keeps its plug-in loaded.
    r = nullptr;
    if (c.file) {
      EXPECT_FALSE(isLoaded(pluginPath(c.file))) << "still mapped";
    }
  }
}

TEST_F(RendererLoader, NamesThatAreNotPlainNeverReachTheFileSystem) {
  // Separators, dots, blanks, control characters, a dash, percent signs and bytes outside ASCII
  // are each enough to refuse a name.
  const char* names[] = {"../plugins/mobuRendererV6", "V6/..", "/V6", "..", ".", "V6.so", "V 6",
                         "V\\6",  "V6\n",          "V6;",   "%s%n", "V\xc3\xa9", "-V6", "V6\t"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(rendererNameIsPlain(name));
    Tarnwick::Test::cDebugCapture log;
    EXPECT_FALSE(load(name));
    EXPECT_TRUE(log.has("Invalid renderer name \"")) << log.text();
    // Neither an attempt nor a failed attempt is logged, so the name was turned down before any
    // path was tried.
    EXPECT_FALSE(log.has("Loading renderer")) << log.text();
    EXPECT_FALSE(log.has("Failed to load renderer")) << log.text();
  }
  // A name with a zero byte inside is not plain either.
  EXPECT_FALSE(rendererNameIsPlain(std::string("V6\0x", 4)));
  Tarnwick::Test::cDebugCapture log;
  EXPECT_FALSE(load(std::string("V6\0/../x", 8)));
  // The zero byte is logged as a question mark, so the rest of the name stays visible.
  EXPECT_TRUE(log.has("Invalid renderer name \"V6?/../x\"\n")) << log.text();

  for (const char* plain : {"gl", "V6", "a_b_9", "_"}) EXPECT_TRUE(rendererNameIsPlain(plain)) << plain;
}

TEST_F(RendererLoader, ModuleFolderComesFirst) {
  // With the install folder empty, the plug-in can only come from the module folder.
  installSet(temp_);  // holds nothing
  Tarnwick::Test::cDebugCapture log;
  cRefPtr<cRenderer> r = load("here");
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->name(), "TestPlugin Here");
  EXPECT_TRUE(log.has("Loading renderer from \"" + kModuleFolder + "mobuRendererHere.so\"\n")) << log.text();

  // Without an install folder, the plug-ins there are out of reach.
  EXPECT_FALSE(load("V6"));
}

TEST_F(RendererLoader, RelativeInstallFolderIsIgnored) {
  char* previous = getcwd(nullptr, 0);
  ASSERT_TRUE(previous);
  // The working folder now holds the plug-in, so a loader that accepted "." would find V6 and the
  // test would fail.
  ASSERT_EQ(chdir(kPlugins.c_str()), 0);
  installSet(".");
  EXPECT_FALSE(load("V6"));
  // The working folder belongs to the whole process and has to be restored for the tests that
  // follow.
  EXPECT_EQ(chdir(previous), 0);
  free(previous);
}

TEST_F(RendererLoader, UnloadableFileLogsTheSystemMessage) {
  installSet(temp_);
  // This file has the right name and is found, so the loader goes as far as trying it. The rest of
  // the message is the system's own and is not compared.
  std::FILE* f = std::fopen((temp_ + "mobuRendererJunk.so").c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("not a library", f);
  std::fclose(f);
  // A folder under a plug-in's name counts as not found.
  ASSERT_TRUE(Platform::directoryCreate((temp_ + "mobuRendererDir.so").c_str()));

  Tarnwick::Test::cDebugCapture log;
  EXPECT_FALSE(load("Junk"));
  EXPECT_TRUE(log.has("Loading renderer from \"" + temp_ + "mobuRendererJunk.so\"\n")) << log.text();
  EXPECT_TRUE(log.has("Failed to load renderer: \"" + temp_ + "mobuRendererJunk.so: ")) << log.text();
  EXPECT_FALSE(load("Dir"));
  EXPECT_TRUE(log.has("mobuRendererDir.so: not found")) << log.text();
}

TEST_F(RendererLoader, PluginGetsCopiesOfTheLayerNamesAndTheLastArguments) {
  cRefPtr<cRenderer> r;
  {
    // The strings live only in this block. Had the loader passed the caller's pointers on, the
    // description read below would use freed memory.
    std::vector<std::string> names(kRenderLayerNames, kRenderLayerNames + kRenderLayerCount);
    std::vector<const char*> pointers;
    for (const auto& n : names) pointers.push_back(n.c_str());
    loadRenderer(r, "V6", int(pointers.size()), pointers.data(), 3, -4);
  }  // the caller's names are gone; the plug-in kept pointers
  ASSERT_TRUE(r);
  // The test plug-in describes itself by what it was given: the number of layers, the names joined
  // by commas, then the two numbers.
  std::string expected = "21:";
  for (int i = 0; i < kRenderLayerCount; ++i) expected += std::string(i ? "," : "") + kRenderLayerNames[i];
  EXPECT_EQ(r->description(), expected + ";3,-4");
}

// The renderer, target, vertex buffer and texture each hold the plug-in in memory, whatever the
// order they are released in. It is unmapped with the last of them.
TEST_F(RendererLoader, PluginStaysWhileAnyObjectLives) {
  const std::string path = pluginPath("V6");
  cRefPtr<cRenderer> r = load("V6");
  ASSERT_TRUE(r);
  cRefPtr<cTarget> target;
  r->targetCreate(target, nullptr, Base::cBounds2<int>({0, 0}, {40, 20}), false);
  cRefPtr<cVertexBuffer> vertices;
  r->vertexBufferCreate(vertices, {{12, false, kVertexPosition}}, 3);
  cRefPtr<cTextureBuffer> texture;
  r->textureCreate(texture, 5, 4, 4, 0);
  ASSERT_TRUE(target && vertices && texture);

  r = nullptr;
  EXPECT_TRUE(isLoaded(path));
  // 40 by 20 gives an aspect of 2.
  EXPECT_FLOAT_EQ(target->aspect(), 2.0f);  // its code is still there
  target = nullptr;
  EXPECT_TRUE(isLoaded(path));
  // A second reference to the same texture through the base type. Clearing texture does not
  // destroy the object; clearing last does.
  cRefPtr<cRendererObject> last = texture;  // released through the base too
  texture = nullptr;
  vertices = nullptr;
  EXPECT_TRUE(isLoaded(path));
  last = nullptr;
  EXPECT_FALSE(isLoaded(path));
}

// Each load creates a renderer of its own on the shared library, so releasing one must leave the
// other usable.
TEST_F(RendererLoader, TwoRenderersOfOnePlugin) {
  const std::string path = pluginPath("V6");
  cRefPtr<cRenderer> a = load("V6");
  cRefPtr<cRenderer> b = load("v6");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  a = nullptr;
  EXPECT_TRUE(isLoaded(path));
  EXPECT_STREQ(b->name(), "TestPlugin V6");
  b = nullptr;
  EXPECT_FALSE(isLoaded(path));
}

TEST_F(RendererLoader, LastReleaseInsideThePluginUnloadsAfterItReturns) {
  const std::string path = pluginPath("V6");
  cRefPtr<cRenderer> r = load("V6");
  ASSERT_TRUE(r);
  // The handle serves only to look up the function. It can be closed at once, because r keeps the
  // library mapped and the address valid.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_TRUE(handle);
  auto release = reinterpret_cast<void (*)(cRenderer*)>(dlsym(handle, "TestPlugin_Release"));
  dlclose(handle);
  ASSERT_TRUE(release);

  // detach gives the reference away without releasing it, so the call destroys the renderer from
  // within the plug-in's own code. Unmapping the library at that moment would leave the call
  // nothing to return to, which is why it is still mapped on the next line.
  release(r.detach());  // the plug-in drops the only reference itself
  EXPECT_TRUE(isLoaded(path));
  cRefPtr<cRenderer> next = load("none");  // the next load finishes the job
  EXPECT_FALSE(isLoaded(path));
}

TEST_F(RendererLoader, GlPluginIsFoundByItsLowerCaseName) {
  // The real plug-in, under the file name the loader looks for: it reports
  // version 6 and creates its renderer, which keeps it loaded.
  installSet(temp_);
  const std::string file = temp_ + "mobuRendererGL.so";
  // A link gives the built plug-in the file name the loader expects, without copying it.
  ASSERT_EQ(symlink(TW_RENDERER_GL_PLUGIN, file.c_str()), 0);
  Tarnwick::Test::cDebugCapture log;
  cRefPtr<cRenderer> r = load("gl");
  EXPECT_TRUE(log.has("Loading renderer from \"" + file + "\"\n")) << log.text();
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->name(), "OpenGL CgFX");
  EXPECT_EQ(r->deviceContext(), nullptr);
  // Asked by its real path although it was loaded through the link: dlopen recognises both as the
  // same file.
  EXPECT_TRUE(isLoaded(TW_RENDERER_GL_PLUGIN));
  r = nullptr;
  EXPECT_FALSE(isLoaded(TW_RENDERER_GL_PLUGIN));
}

}  // namespace
