/*
 * Tests a table of named pointers that publishes its own address in an environment variable,
 * together with the lazy holder and the sorted index that keep their objects in it. The tests
 * share one live table, so they use names of their own and compare counts with a starting value.
 * Those that change the variable restore it, because lookup by published() depends on its text.
 * Debug output is captured to show when a table lookup missed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/debug_capture.h"
#include "util/system/process_pointers.h"

using namespace Tarnwick::Util;
using Tarnwick::Test::cDebugCapture;

namespace {

// An unset variable and an empty one both read as "".
std::string variable() {
  const char* v = std::getenv(cProcessPointers::kVariable);
  return v ? v : "";
}

// Builds the text separately from the table's own code, so the format itself is checked. It is 8 +
// 1 + 16 + 1 + 16 = 42 characters, in upper-case hexadecimal padded with zeros; process id 4660
// becomes 00001234.
std::string publish(uint32_t pid, uintptr_t address, uint64_t cookie) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X,%016llX,%016llX", pid, static_cast<unsigned long long>(address),
                static_cast<unsigned long long>(cookie));
  return text;
}

// Puts the variable back as it was when the scope ends.
struct tVariableScope {
  // Must be created before the first setenv of a test, since it saves the text it finds at that
  // moment.
  tVariableScope() : saved(variable()) {}
  // Runs on an early return from a failed assertion too, so later tests still find the table's
  // text.
  ~tVariableScope() { setenv(cProcessPointers::kVariable, saved.c_str(), 1); }
  std::string saved;
};

TEST(ProcessPointers, TheTableIsPublishedWithProcessIdAddressAndCookie) {
  cProcessPointers* table = cProcessPointers::instance();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(cProcessPointers::instance(), table);
  EXPECT_TRUE(cProcessPointers::isCreator());
  EXPECT_NE(table->cookie(), 0u);
  EXPECT_EQ(variable(), publish(static_cast<uint32_t>(getpid()), reinterpret_cast<uintptr_t>(table), table->cookie()));
  EXPECT_EQ(variable().size(), cProcessPointers::kVariableLength);
  EXPECT_EQ(cProcessPointers::published(), table);
}

struct tForgeCase {
  const char* what;
  std::string text;
};

// Starts from a text that is accepted and spoils it in different ways; published() must answer
// null for each, including addresses that cannot be read, without crashing.
TEST(ProcessPointers, OnlyAVariableThatNamesTheLiveTableIsAdopted) {
  cProcessPointers* table = cProcessPointers::instance();
  tVariableScope restore;
  auto pid = static_cast<uint32_t>(getpid());
  auto address = reinterpret_cast<uintptr_t>(table);
  uint64_t cookie = table->cookie();
  std::string good = publish(pid, address, cookie);

  // Readable memory that is not a table, and a copy of the table's bytes at
  // another address (the stamp names its own address).
  auto zeros = std::make_unique<uint64_t[]>(64);
  // Aligned, so that the copy is not turned down merely for a misaligned address, which is a case
  // of its own.
  alignas(16) static unsigned char copy[256];
  std::memcpy(copy, static_cast<const void*>(table), 64);
  std::string lower = good;
  // The cast matters because tolower is defined only for unsigned char values and EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  // In the good text the commas stand at offsets 8 and 25, the address at 9 to 24 and the cookie
  // at 26 to 41. Dropping the first character and adding a comma keeps the length at 42 but shifts
  // both separators. Offset 12 lies within the address, so the "G" spoils a digit. The
  // 17-character form takes the low eight address digits from offset 17.
  const tForgeCase cases[] = {
      {"another process", publish(pid + 1, address, cookie)},
      {"wrong cookie", publish(pid, address, cookie ^ 1)},
      {"zero cookie", publish(pid, address, 0)},
      {"unmapped address", publish(pid, 0x1000, cookie)},
      {"kernel address", publish(pid, 0xFFFF800000001000ull, cookie)},
      {"misaligned address", publish(pid, address + 1, cookie)},
      {"readable zeros", publish(pid, reinterpret_cast<uintptr_t>(zeros.get()), cookie)},
      {"copied bytes", publish(pid, reinterpret_cast<uintptr_t>(copy), cookie)},
      {"one character short", good.substr(0, good.size() - 1)},
      {"one character long", good + "0"},
      {"the old 17-character form", good.substr(0, 8) + "," + good.substr(17, 8)},
      {"separators moved", good.substr(1) + ","},
      {"not hexadecimal", std::string(good).replace(12, 1, "G")},
      {"empty", ""},
  };
  for (const tForgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    setenv(cProcessPointers::kVariable, c.text.c_str(), 1);
    EXPECT_EQ(cProcessPointers::published(), nullptr);
  }
  unsetenv(cProcessPointers::kVariable);
  EXPECT_EQ(cProcessPointers::published(), nullptr);

  // Hexadecimal digits are accepted in either case.
  setenv(cProcessPointers::kVariable, lower.c_str(), 1);
  EXPECT_EQ(cProcessPointers::published(), table);
  setenv(cProcessPointers::kVariable, good.c_str(), 1);
  EXPECT_EQ(cProcessPointers::published(), table);
}

TEST(ProcessPointers, FirstPublicationWinsAndNamesSortByBytes) {
  cProcessPointers* table = cProcessPointers::instance();
  int a = 1, b = 2;
  int before = table->count();
  table->set("zz.test.Second", &a);
  table->set("zz.test.Second", &b);  // ignored
  table->set("zz.test.First", &b);
  EXPECT_EQ(table->get("zz.test.Second"), &a);
  EXPECT_EQ(table->count(), before + 2);

  EXPECT_EQ(table->nameAt(-1), nullptr);
  EXPECT_EQ(table->nameAt(table->count()), nullptr);
  // Strictly rising names also prove that no name is listed twice.
  for (int i = 1; i < table->count(); ++i) EXPECT_LT(std::strcmp(table->nameAt(i - 1), table->nameAt(i)), 0);
  // "First" was set after "Second" yet comes before it, so the position follows the name and not
  // the order of publication.
  EXPECT_STREQ(table->nameAt(table->count() - 2), "zz.test.First");

  // Erasing needs the object that is published under the name.
  EXPECT_FALSE(table->erase("zz.test.Second", &b));
  EXPECT_TRUE(table->erase("zz.test.Second", &a));
  EXPECT_TRUE(table->erase("zz.test.First", &b));
  EXPECT_EQ(table->count(), before);

  // Created only now, so it holds just the line from the failed lookup below.
  cDebugCapture capture;
  EXPECT_EQ(table->get("zz.test.Missing"), nullptr);
  EXPECT_EQ(capture.texts(), std::vector<std::string>{"cProcessPointers::get(\"zz.test.Missing\") failed\n"});
}

struct cShared {
  int value = 42;
};

TEST(ProcessPointers, AHolderCreatesPublishesAndThenAnswersFromItsCache) {
  cProcessPointers* table = cProcessPointers::instance();
  cDebugCapture capture;
  // Declared outside the inner scope because it is compared again after the holder is gone.
  cShared* object;
  {
    tProcessPointer<cShared> holder;
    // The first get misses in the table, creates the object and publishes it, which makes this
    // holder the owner.
    object = holder.get("zz.test.Shared");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(holder.owned());
    EXPECT_EQ(holder.name(), "zz.test.Shared");
    EXPECT_EQ(table->get("zz.test.Shared"), object);
    EXPECT_EQ(object->value, 42);
    size_t lines = capture.texts().size();
    EXPECT_EQ(holder.get("zz.test.Shared"), object);  // cached: the table is not asked
    EXPECT_EQ(capture.texts().size(), lines);
  }
  // The one failure line comes from the holder's first get; the direct table lookup succeeds and
  // writes nothing. Destroying the owning holder leaves the object published.
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{"tProcessPointer()\n", "cProcessPointers::get(\"zz.test.Shared\") failed\n",
                                      "~tProcessPointer(zz.test.Shared)\n"}));

  // Another holder finds the published object instead of making one.
  tProcessPointer<cShared> other;
  EXPECT_EQ(other.get("zz.test.Shared"), object);
  EXPECT_FALSE(other.owned());
}

struct cProbeEntry {};
}  // namespace

// A specialization has to be declared in a namespace enclosing the template, so the unnamed
// namespace is closed around it. It must also precede the first use of the index for this type.
// The value is the name under which the index appears in the table.
template <>
struct Tarnwick::Util::tGlobalIndexName<cProbeEntry> {
  static constexpr const char* value = "cGlobalIndex<cProbeEntry>";
};

namespace {

TEST(GlobalIndex, FirstRegistrationWinsAndRemovalIsByOwner) {
  auto* index = cGlobalIndex<cProbeEntry>::instance();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(cProcessPointers::instance()->get("cGlobalIndex<cProbeEntry>"), index);
  EXPECT_EQ(cGlobalIndex<cProbeEntry>::instance(), index);

  // The index stores pointers to these locals, so all of them must be removed before the test
  // returns.
  cProbeEntry first, second, other;
  index->add("Key.Down", &first);
  index->add("Key.Down", &second);  // ignored
  index->add("Console.Input", &other);
  EXPECT_EQ(index->find("Key.Down"), &first);
  // Names are matched with their case.
  EXPECT_EQ(index->find("key.down"), nullptr);
  EXPECT_EQ(index->count(), 2);
  EXPECT_EQ(index->at(0), &other);  // "Console..." sorts first
  EXPECT_EQ(index->at(1), &first);
  EXPECT_EQ(index->at(2), nullptr);
  EXPECT_EQ(index->at(-1), nullptr);

  index->remove("Key.Down", &second);  // not the registered entry
  EXPECT_EQ(index->find("Key.Down"), &first);
  index->remove("Key.Down", &first);
  EXPECT_EQ(index->find("Key.Down"), nullptr);
  // Without an entry argument the name alone decides, and an absent name changes nothing.
  index->remove("Absent");
  index->remove("Console.Input");
  EXPECT_EQ(index->count(), 0);
}

}  // namespace
