/*
 * Checks a read-only file laid over a block of bytes in memory. The block is used in place and
 * shared by clones, while each file object keeps its own position, starting at the offset it is
 * given. Reads shorten at the end of the block, seeks are held within it, and typed reads and
 * writes throw where the raw calls return a short count or false.
 */
#include <gtest/gtest.h>

#include <climits>

#include "util/store/file_memory.h"

namespace Tarnwick::Util {
namespace {

// Each digit equals its offset, so the bytes read show the position. The tests pass 10 as the
// size, which leaves out the closing zero.
const char kTen[] = "0123456789";

TEST(FileMemory, ReadStopsAtTheEnd) {
  cRefPtr<cFile> file(new cFileMemory(kTen, 10, 8));
  char buffer[4] = {};
  EXPECT_EQ(file->read(buffer, 4), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_TRUE(file->eof());
  EXPECT_EQ(file->read(buffer, 4), 0u);
  // A count near the top of the range must not wrap the bounds check.
  char wide[16];
  file->seek(3, 0);
  // In 32 bits, 3 + UINT_MAX wraps to 2, which would look like a position inside the block.
  EXPECT_EQ(file->read(wide, UINT_MAX), 7u);
  EXPECT_EQ(std::string(wide, 7), "3456789");
}

// Origins 0, 1 and 2 are the start, the current position and the end. A target outside the block
// lands at the end, even one before the start: from 2, moving by -5 gives 10. An unknown origin
// such as 5 leaves the position at 4.
TEST(FileMemory, SeekClampsEveryOriginToTheBlock) {
  struct tCase {
    unsigned from;
    int offset, whence;
    unsigned expected;
  } cases[] = {
      {0, -1, 0, 10},  {0, -3, 2, 7},       {4, 0, 5, 4},          {2, -5, 1, 10},
      {2, 3, 1, 5},    {0, 11, 0, 10},      {0, 0, 2, 10},         {9, INT_MAX, 1, 10},
      {9, INT_MIN, 1, 10}, {0, INT_MIN, 2, 10}, {5, 0, 0, 0},
  };
  for (const tCase& c : cases) {
    cFileMemory file(kTen, 10, c.from);
    EXPECT_TRUE(file.seek(c.offset, c.whence));
    EXPECT_EQ(file.tell(), c.expected) << "from " << c.from << " seek(" << c.offset << ", " << c.whence << ")";
    EXPECT_EQ(file.eof(), c.expected == 10);
  }
}

TEST(FileMemory, ClonesShareTheBlockButNotThePosition) {
  cRefPtr<cFile> file(new cFileMemory(kTen, 10, 4));
  cRefPtr<cFile> copy = file->clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->tell(), 4u);
  char a[3], b[2];
  ASSERT_EQ(copy->read(a, 3), 3u);
  EXPECT_EQ(std::string(a, 3), "456");
  EXPECT_EQ(file->tell(), 4u);
  ASSERT_EQ(file->read(b, 2), 2u);
  EXPECT_EQ(std::string(b, 2), "45");
  EXPECT_EQ(copy->data(), file->data());
}

TEST(FileMemory, IsReadOnly) {
  cFileMemory file(kTen, 10);
  EXPECT_FALSE(file.write("x", 1));
  EXPECT_FALSE(file.flush());
  EXPECT_EQ(file.size(), 10u);
  EXPECT_EQ(file.data(), static_cast<const void*>(kTen));
  int32_t value = 0;
  EXPECT_THROW(file.write(value), cFileException);
}

TEST(FileMemory, OwnerKeepsTheBlockAlive) {
  struct cBlock : cRefCount {
    char bytes[4] = {'a', 'b', 'c', 'd'};
  };
  cRefPtr<cBlock> block(new cBlock);
  cRefPtr<cFile> file(new cFileMemory(block->bytes, 4, 1, block));
  cRefPtr<cFile> copy = file->clone();
  // With both earlier references dropped, only the clone's hold on the owner keeps the bytes
  // alive.
  block = nullptr;
  file = nullptr;
  char out[3];
  ASSERT_EQ(copy->read(out, 3), 3u);  // the sanitizer build catches a freed block
  EXPECT_EQ(std::string(out, 3), "bcd");
}

TEST(FileMemory, TypedReadsOverTheBlock) {
  // Little-endian bytes: the integer 1, then 0x3F800000, which is 1.0f. Nothing remains for the
  // third read.
  const uint8_t bytes[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
  cFileMemory file(bytes, sizeof bytes);
  int32_t i = 0;
  float f = 0;
  file.read(i);
  file.read(f);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(f, 1.0f);
  EXPECT_THROW(file.read(i), cFileException);
}

}  // namespace
}  // namespace Tarnwick::Util
