/*
 * Exercises path splitting, module folder lookup and a linked list through their public calls. The
 * path tests run one table of cases through both the string-returning and the buffer-filling
 * forms, so the two must agree. The list tests link nodes, then read the list forwards and
 * backwards, since a half-updated link may show in one direction only. Linked nodes are freed with
 * their list, while a node taken out with remove belongs to the caller again, so the tests delete
 * it themselves.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "util/base/debug.h"
#include "util/system/list.h"
#include "util/system/module.h"
#include "util/system/path.h"

using namespace Tarnwick::Util;

namespace {

struct tPathCase {
  const char* path;
  const char* directory;
  const char* name;
  const char* extension;
};

// The directory runs up to and including the last slash, backslash or colon, so a dot in a folder
// name does not count. In the rest, the name stops at the first dot and the extension starts after
// the last one. "scene.old.vexa" therefore gives "scene" and "vexa", and "old" appears in neither.
// A leading dot leaves the name empty.
const tPathCase kPathCases[] = {
    {"dir\\scene.old.vexa", "dir\\", "scene", "vexa"},
    {"dir.old\\readme", "dir.old\\", "readme", ""},
    {"name.", "", "name", ""},
    {"file.txt", "", "file", "txt"},
    {"C:file.txt", "C:", "file", "txt"},
    {"C:\\prog\\viewer\\control.dll", "C:\\prog\\viewer\\", "control", "dll"},
    {"/usr/lib/x.so.6", "/usr/lib/", "x", "6"},
    {"mixed/a\\b:c.tga", "mixed/a\\b:", "c", "tga"},
    {"folder/", "folder/", "", ""},
    {".hidden", "", "", "hidden"},
    {"", "", "", ""},
};

TEST(Path, SplitsOnSlashBackslashAndColon) {
  for (const tPathCase& c : kPathCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathDirectory(c.path), c.directory);
    EXPECT_EQ(pathName(c.path), c.name);
    EXPECT_EQ(pathExtension(c.path), c.extension);

    char buffer[64];
    // The buffer forms return the buffer they were given, which lets the result be compared
    // directly.
    EXPECT_STREQ(pathDirectoryCopy(c.path, buffer, sizeof buffer), c.directory);
    EXPECT_STREQ(pathNameCopy(c.path, buffer, sizeof buffer), c.name);
    EXPECT_STREQ(pathExtensionCopy(c.path, buffer, sizeof buffer), c.extension);
  }
  // A null path reads like an empty one.
  EXPECT_EQ(pathDirectory(nullptr), "");
  EXPECT_EQ(pathName(nullptr), "");
}

TEST(Path, BufferFormsCutToTheirSize) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The size counts the terminator: 5 leaves room for four characters of "abcdefghij/".
  EXPECT_STREQ(pathDirectoryCopy("abcdefghij/k", buffer, 5), "abcd");
  EXPECT_EQ(buffer[5], 'x');  // nothing written past size
  EXPECT_STREQ(pathNameCopy("a/longname.txt", buffer, sizeof buffer), "longnam");
  // With size 1 just the terminator fits.
  EXPECT_STREQ(pathExtensionCopy("a/b.extension", buffer, 1), "");

  std::memset(buffer, 'x', sizeof buffer);
  pathNameCopy("a/b.c", buffer, 0);  // size 0 writes nothing
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(pathNameCopy("a/b.c", nullptr, 10), nullptr);
}

TEST(Path, ExtensionTextIsCutTo31Characters) {
  std::string ext(40, 'e');
  EXPECT_EQ(pathExtension(("x." + ext).c_str()), std::string(31, 'e'));
  // Long folders survive whole: paths here can be far longer than 260.
  std::string deep = "/" + std::string(600, 'd') + "/file.bin";
  EXPECT_EQ(pathDirectory(deep.c_str()), "/" + std::string(600, 'd') + "/");
}

TEST(Path, StrDuplicateAndAutoArray) {
  EXPECT_EQ(strDuplicate(nullptr), nullptr);
  cAutoArray<char> copy(strDuplicate("scene.vexa"));
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy.get(), "scene.vexa");
  // Duplicating an empty string gives a real array holding the terminator, not null.
  copy.reset(strDuplicate(""));
  EXPECT_STREQ(copy.get(), "");
  // After release the holder is empty and the caller must free the array, with delete[] because it
  // is an array.
  char* raw = copy.release();
  EXPECT_FALSE(copy);
  delete[] raw;
  cAutoArray<int> numbers(new int[3]{1, 2, 3});
  EXPECT_EQ(numbers[2], 3);
}

TEST(Module, DirectoryOfThisProgramEndsWithASeparator) {
  EXPECT_NE(moduleHandle(), nullptr);
  char exe[PATH_MAX];
  // readlink writes no terminator, so one byte is held back and the end is set from the returned
  // length.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string expected(exe);
  expected = expected.substr(0, expected.rfind('/') + 1);
  EXPECT_EQ(moduleDirectory(), expected);
  EXPECT_EQ(moduleDirectory(moduleHandle()), expected);
  EXPECT_EQ(moduleDirectory(reinterpret_cast<tModule>(1)), "");  // nothing loaded there
}

// ---------------------------------------------------------------------------

using tIntList = cList<int>;

std::vector<int> values(tIntList& list) {
  std::vector<int> v;
  for (int x : list) v.push_back(x);
  return v;
}

// Walks the list backwards too, so broken prev links show.
std::vector<int> valuesBackwards(tIntList& list) {
  std::vector<int> v;
  // Inserting at the front undoes the reversed walk, so the result compares directly with
  // values().
  for (auto* n = list.last(); n; n = n->prevNode()) v.insert(v.begin(), n->value);
  return v;
}

TEST(List, InsertAfterKeepsBothDirectionsLinked) {
  tIntList list;
  auto* a = new tIntList::node(1);
  // Null as the second argument means "make this the first node", which is accepted only while the
  // list is empty.
  ASSERT_TRUE(list.insertAfter(a, nullptr));
  auto* c = list.append(3);
  auto* b = new tIntList::node(2);
  ASSERT_TRUE(list.insertAfter(b, a));  // in the middle
  auto* d = new tIntList::node(4);
  ASSERT_TRUE(list.insertAfter(d, c));  // after the last: becomes last
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(valuesBackwards(list), values(list));
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(list.last(), d);
  EXPECT_EQ(list.find(3), c);
  EXPECT_EQ(list.find(9), nullptr);
}

TEST(List, RemovingFixesEndsAndCount) {
  tIntList list;
  auto* only = list.append(7);
  // remove unlinks the node without freeing it.
  ASSERT_TRUE(list.remove(only));
  delete only;
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.count(), 0);

  auto* a = list.append(1);
  list.append(2);
  auto* c = list.append(3);
  list.remove(c);
  delete c;
  EXPECT_EQ(list.last()->value, 2);
  EXPECT_EQ(list.last()->nextNode(), nullptr);
  list.remove(a);
  delete a;
  EXPECT_EQ(list.first()->value, 2);
  EXPECT_EQ(list.first()->prevNode(), nullptr);
  EXPECT_EQ(list.count(), 1);
}

TEST(List, IteratorEraseMovesToTheNextNode) {
  tIntList list;
  for (int i = 1; i <= 6; ++i) list.append(i);
  // The loop header has no step because erase already moves on; a further ++ would pass over a
  // node unchecked. Erasing 6, the last node, leaves the iterator at end().
  for (auto it = list.begin(); it != list.end();) {
    if (*it % 2 == 0)
      it.erase();
    else
      ++it;
  }
  EXPECT_EQ(values(list), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(valuesBackwards(list), values(list));
  // Nodes still linked when the list dies are freed with it (the leak
  // checker of the sanitizer build watches this).
}

TEST(List, MisuseIsReportedAndChangesNothing) {
  tIntList list, other;
  // The failure counter runs on through the whole program, so the test compares against its value
  // here. Each of the six refused calls adds one.
  unsigned before = assertFailures();

  EXPECT_FALSE(list.insertAfter(nullptr, nullptr));  // "n"
  auto* stray = new tIntList::node(5);
  auto* foreign = other.append(9);
  EXPECT_FALSE(list.insertAfter(stray, foreign));  // "!c" in an empty list
  list.append(1);
  EXPECT_FALSE(list.insertAfter(stray, nullptr));  // "c" in a non-empty list
  EXPECT_FALSE(list.insertAfter(stray, foreign));  // c of another list
  EXPECT_FALSE(list.insertAfter(foreign, list.first()));  // n already linked
  EXPECT_FALSE(list.remove(foreign));
  EXPECT_EQ(assertFailures(), before + 6);

  EXPECT_EQ(values(list), std::vector<int>{1});
  EXPECT_EQ(values(other), std::vector<int>{9});
  // No list ever took this node, so nothing else frees it; foreign is still linked in other and
  // goes with it.
  delete stray;
}

}  // namespace
