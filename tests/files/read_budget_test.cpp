// A read budget over files: what a wrapped file delivers counts, its size
// ends where the budget does, a read past it comes up short, and without a
// budget in force nothing is wrapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/file/file.h"
#include "util/file/read_budget.h"

namespace Tarnwick::Util {
namespace {

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7);
  return bytes;
}

TEST(ReadBudget, AWrappedFileDeliversWhatTheBudgetAllowsAndNoMore) {
  const std::vector<uint8_t> bytes = counting(100000);
  cRefPtr<cFile> plain(new ::Tarnwick::Test::cTestFileVector(bytes));
  EXPECT_EQ(cReadBudget::file(plain), plain) << "no budget in force";

  uint64_t used = 1000;  // what reads before took in
  const cReadBudget budget(used, 41000);
  const cRefPtr<cFile> file = cReadBudget::file(cRefPtr<cFile>(new ::Tarnwick::Test::cTestFileVector(bytes)));
  ASSERT_NE(file, nullptr);
  // Small typed reads and a large raw one, as an object stream makes them.
  uint32_t first = 0;
  file->read(first);
  EXPECT_EQ(first, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  std::vector<uint8_t> block(29996);
  file->readExact(block.data(), unsigned(block.size()));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 4));
  EXPECT_EQ(file->tell(), 30000u);
  EXPECT_LE(used, 41000u);
  EXPECT_FALSE(budget.stopped());
  // The reader is told the file ends where the budget does: it would pass
  // it.
  unsigned left = 0;
  ASSERT_TRUE(file->remaining(left));
  EXPECT_EQ(left, 10000u);
  EXPECT_TRUE(budget.stopped());
  // 20000 more: 10000 arrive, and the typed read fails.
  block.assign(20000, 0);
  EXPECT_THROW(file->readExact(block.data(), unsigned(block.size())), cFileException);
  EXPECT_EQ(used, 41000u);
  EXPECT_EQ(file->read(block.data(), 1), 0u);
}

TEST(ReadBudget, ANestedReadCountsAgainstEveryBudgetAroundIt) {
  uint64_t outerUsed = 0, innerUsed = 0;
  const cReadBudget outer(outerUsed, 100);
  EXPECT_TRUE(cReadBudget::take(60));
  {
    const cReadBudget inner(innerUsed, 30);
    EXPECT_EQ(cReadBudget::left(), 30u);
    EXPECT_FALSE(cReadBudget::take(31));
    EXPECT_TRUE(inner.stopped());
    EXPECT_FALSE(outer.stopped()) << "the inner bound held the read, not the outer";
    EXPECT_TRUE(cReadBudget::take(30));
    EXPECT_EQ(outerUsed, 90u);
  }
  {
    // The outer bound is the nearer one here: it holds the read, and both
    // were held.
    uint64_t wideUsed = 0;
    const cReadBudget wide(wideUsed, 1000);
    EXPECT_EQ(cReadBudget::left(), 10u);
    EXPECT_FALSE(cReadBudget::take(11));
    EXPECT_TRUE(wide.stopped());
    EXPECT_TRUE(outer.stopped());
    EXPECT_EQ(wideUsed, 0u);
  }
  EXPECT_EQ(outerUsed, 90u);
  EXPECT_EQ(innerUsed, 30u);
}

TEST(ReadBudget, AReadCarriedToAnotherThreadCountsWhereItBegan) {
  const std::vector<uint8_t> bytes = counting(1 << 20);
  uint64_t used = 0;
  const cReadBudget budget(used, 300000);
  const cRefPtr<cFile> file = cReadBudget::file(cRefPtr<cFile>(new ::Tarnwick::Test::cTestFileVector(bytes)));
  unsigned got = 0;
  std::thread reader([&, carried = cReadBudget::inForce()] {
    const cReadBudget::cCarried carrying(carried);
    std::vector<uint8_t> block(bytes.size());
    got = file->read(block.data(), unsigned(block.size()));
  });
  reader.join();
  EXPECT_EQ(got, 300000u);
  EXPECT_EQ(used, 300000u);
  EXPECT_TRUE(budget.stopped());
  EXPECT_EQ(cReadBudget::inForce(), &budget);
}

}  // namespace
}  // namespace Tarnwick::Util
