// Two modules, each with its own copy of the foundation, loaded side by side
// with RTLD_LOCAL. This program does not link the foundation itself, so the
// process table is entirely theirs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kVariable = "__TARNWICK_GLOBAL__";

using tHook = void (*)(const char*, void*);

struct cModule {
  explicit cModule(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~cModule() { close(); }
  void close() {
    if (handle) dlclose(handle);
    handle = nullptr;
  }
  template <class F>
  F fn(const char* name) const {
    auto f = reinterpret_cast<F>(dlsym(handle, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  void log(const char* text) const { fn<void (*)(const char*)>("modLog")(text); }
  bool install() const { return fn<bool (*)()>("modHandlerInstall")(); }
  bool uninstall() const { return fn<bool (*)()>("modHandlerRemove")(); }
  std::string journal() const { return fn<const char* (*)()>("modJournal")(); }
  const void* manager() const { return fn<const void* (*)()>("modLogManager")(); }
  const void* table() const { return fn<const void* (*)()>("modTable")(); }
  bool creator() const { return fn<bool (*)()>("modIsCreator")(); }
  void* handle;
};

std::string variable() {
  const char* v = getenv(kVariable);
  return v ? v : "<unset>";
}

std::string publish(uintptr_t address, uint64_t cookie) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X,%016llX,%016llX", static_cast<unsigned>(getpid()),
                static_cast<unsigned long long>(address), static_cast<unsigned long long>(cookie));
  return text;
}

class Modules : public testing::Test {
 protected:
  void SetUp() override { unsetenv(kVariable); }
  void TearDown() override { unsetenv(kVariable); }
};

TEST_F(Modules, TwoModulesShareOneLogManagerThroughTheTable) {
  auto a = std::make_unique<cModule>(TW_MODULE_A);
  auto b = std::make_unique<cModule>(TW_MODULE_B);
  ASSERT_TRUE(a->handle) << dlerror();
  ASSERT_TRUE(b->handle) << dlerror();

  const void* table = a->table();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(a->creator());
  std::string published = variable();
  ASSERT_EQ(published.size(), 42u);
  char expectedStart[32];
  std::snprintf(expectedStart, sizeof expectedStart, "%08X,%016llX,", static_cast<unsigned>(getpid()),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(table)));
  EXPECT_EQ(published.substr(0, 26), expectedStart);

  EXPECT_EQ(b->table(), table);
  EXPECT_FALSE(b->creator());
  EXPECT_EQ(variable(), published);  // adopting publishes nothing
  const void* manager = a->manager();
  EXPECT_EQ(b->manager(), manager);

  // A handler installed by B hears what A logs, and what B logs.
  ASSERT_TRUE(b->install());
  a->log("from A\n");
  b->log("from B\n");
  EXPECT_EQ(b->journal(), "B:16:from A\nB:16:from B\n");
  EXPECT_EQ(a->journal(), "");

  ASSERT_TRUE(b->uninstall());
  b->close();
  EXPECT_EQ(variable(), published);  // only the creator withdraws it
  a->log("A alone\n");
  a->close();
  EXPECT_EQ(variable(), "<unset>");
}

TEST_F(Modules, AnObjectWhoseModuleUnloadedIsNotKeptByOthers) {
  cModule a(TW_MODULE_A);
  auto b = std::make_unique<cModule>(TW_MODULE_B);
  ASSERT_TRUE(a.handle && b->handle) << dlerror();
  a.table();
  // B asks first, so B makes the log manager and A adopts it.
  const void* managerB = b->manager();
  EXPECT_EQ(a.manager(), managerB);
  b->close();
  // B's manager went with B; A makes its own and logging goes on.
  const void* managerA = a.manager();
  EXPECT_NE(managerA, managerB);
  ASSERT_TRUE(a.install());
  a.log("after B\n");
  EXPECT_EQ(a.journal(), "A:16:after B\n");
}

void record(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

TEST_F(Modules, ALogLineAfterTheManagerIsGoneReachesTheDebuggerOutput) {
  std::vector<std::string> texts;
  {
    cModule a(TW_MODULE_A);
    ASSERT_TRUE(a.handle) << dlerror();
    a.fn<void (*)(tHook, void*)>("modDebugCapture")(&record, &texts);
    a.fn<void (*)()>("modArmLateLog")();
    ASSERT_TRUE(a.install());
    a.log("while alive\n");
    EXPECT_EQ(a.journal(), "A:16:while alive\n");
    texts.clear();
    // Unloading destroys the manager (and the installed handler with it),
    // then the late logger logs.
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "late from A\n");
  EXPECT_EQ(variable(), "<unset>");
}

TEST_F(Modules, AForgedVariableIsNotAdopted) {
  cModule a(TW_MODULE_A);
  ASSERT_TRUE(a.handle) << dlerror();
  const void* tableA = a.table();
  std::string published = variable();
  uint64_t cookie = std::stoull(published.substr(26), nullptr, 16);

  // The right process and a live table's address, but not its cookie.
  std::string forged = publish(reinterpret_cast<uintptr_t>(tableA), cookie ^ 0x8000);
  setenv(kVariable, forged.c_str(), 1);
  {
    cModule b(TW_MODULE_B);
    ASSERT_TRUE(b.handle) << dlerror();
    EXPECT_NE(b.table(), tableA);
    EXPECT_TRUE(b.creator());
    EXPECT_NE(b.manager(), a.manager());
    std::string replaced = variable();
    EXPECT_NE(replaced, forged);
    EXPECT_EQ(replaced.size(), 42u);
  }
  // B withdrew its own publication; A's table is untouched and still works.
  EXPECT_EQ(variable(), "<unset>");
  EXPECT_EQ(a.table(), tableA);
  ASSERT_TRUE(a.install());
  a.log("still here\n");
  EXPECT_EQ(a.journal(), "A:16:still here\n");
}

TEST_F(Modules, AStaleVariableFromAnotherImageIsReplaced) {
  // What an exec leaves behind: our process id with an address from an
  // earlier program image, mapped or not.
  std::vector<unsigned char> zeros(256);
  const std::string stale[] = {
      publish(0x7f0000001000ull, 0x1234567890ABCDEFull),
      publish(0x10, 0x1234567890ABCDEFull),
      publish(reinterpret_cast<uintptr_t>(zeros.data()), 0x1234567890ABCDEFull),
  };
  for (const std::string& value : stale) {
    SCOPED_TRACE(value);
    setenv(kVariable, value.c_str(), 1);
    cModule a(TW_MODULE_A);
    ASSERT_TRUE(a.handle) << dlerror();
    a.log("first use\n");
    EXPECT_TRUE(a.creator());
    EXPECT_NE(variable(), value);
    a.close();
    EXPECT_EQ(variable(), "<unset>");
  }
}

TEST_F(Modules, EachModuleKnowsItsOwnFolder) {
  cModule a(TW_MODULE_A);
  ASSERT_TRUE(a.handle) << dlerror();
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(TW_MODULE_A, resolved), nullptr);
  std::string expected(resolved);
  expected = expected.substr(0, expected.rfind('/') + 1);
  EXPECT_EQ(std::string(a.fn<const char* (*)()>("modDirectory")()), expected);
}

}  // namespace
