/*
 * Checks the line history, in which index 0 is the line being edited and higher indexes go back
 * through committed lines. Tests set or append to the current line, commit it, and read it back by
 * index. Two limits are exercised, the number of slots and the size of the text buffer, together
 * with the cut applied to overlong lines.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "util/base/debug.h"
#include "util/console/line_buffer.h"

using namespace Tarnwick::Util;

TEST(LineBuffer, FreshBufferHasOnlyTheEmptyCurrentLine) {
  cLineBuffer history(0x4000, 100);
  ASSERT_NE(history.line(0), nullptr);
  EXPECT_STREQ(history.line(0), "");
  EXPECT_EQ(history.line(1), nullptr);
  // Indexes outside the kept lines, on either side, give null.
  EXPECT_EQ(history.line(-1), nullptr);
  EXPECT_EQ(history.count(), 1);
}

TEST(LineBuffer, SlotsLimitTheLinesKept) {
  // Three slots: the current line and the last two committed.
  cLineBuffer history(0x4000, 3);
  for (const char* text : {"l1", "l2", "l3", "l4"}) {
    history.currentSet(text);
    history.commit();
  }
  history.currentSet("typing");
  // The current line takes a slot too, so of four committed lines only "l4" and "l3" remain.
  EXPECT_EQ(history.count(), 3);
  EXPECT_STREQ(history.line(0), "typing");
  EXPECT_STREQ(history.line(1), "l4");
  EXPECT_STREQ(history.line(2), "l3");
  EXPECT_EQ(history.line(3), nullptr);
}

TEST(LineBuffer, AppendAndCurrentSetEditTheCurrentLine) {
  cLineBuffer history(0x4000, 10);
  const char* at = history.append("abcdef", 3);
  EXPECT_STREQ(at, "abc");
  // The length is an upper bound: copying stops at the end of "de" although 10 is allowed.
  history.append("de", 10);
  EXPECT_STREQ(history.line(0), "abcde");
  history.currentSet("x");
  EXPECT_STREQ(history.line(0), "x");
  history.commit();
  EXPECT_STREQ(history.line(1), "x");
  EXPECT_STREQ(history.line(0), "");
}

TEST(LineBuffer, LinesNeverGrowPastTheLimit) {
  cLineBuffer history(0x4000, 10);
  std::string huge(5000, 'h');
  history.currentSet(huge.c_str());
  EXPECT_EQ(std::string(history.line(0)).size(), static_cast<size_t>(cLineBuffer::kMaxLineSize - 1));
  // Read after currentSet has cut the long text, so only a report from append can raise it.
  unsigned before = assertFailures();
  history.append("more", 4);  // a programming error: reported, and cut
  EXPECT_GT(assertFailures(), before);
  EXPECT_EQ(std::string(history.line(0)).size(), static_cast<size_t>(cLineBuffer::kMaxLineSize - 1));
}

// Many lines of every length through a small buffer: whatever the buffer
// still holds must be exactly the newest lines, in order, never a line that
// later text ran over.
TEST(LineBuffer, WrappingKeepsOnlyIntactNewestLines) {
  // With 5 slots the slot count is the limit; with 1000 the 0x4000 bytes of text run out long
  // before.
  for (int slots : {5, 100, 1000}) {
    cLineBuffer history(0x4000, slots);
    std::deque<std::string> committed;
    // A fixed seed makes every run produce the same lines.
    std::mt19937 random(1234 + slots);
    for (int n = 0; n < 3000; ++n) {
      int length = random() % 4 == 0 ? static_cast<int>(random() % 1024) : static_cast<int>(random() % 80);
      std::string text;
      for (int i = 0; i < length; ++i) text += static_cast<char>('a' + (n + i) % 26);
      // The leading number makes each line unique, so a stale or misplaced line cannot pass for
      // the right one.
      text = std::to_string(n) + ":" + text;
      // Cuts the expected text to the buffer's own limit, since a 1023-letter line plus its prefix
      // may exceed it.
      text.resize(std::min<size_t>(text.size(), cLineBuffer::kMaxLineSize - 1));
      history.currentSet(text.c_str());
      history.commit();
      committed.push_back(text);

      int count = history.count();
      ASSERT_LE(count, slots);
      ASSERT_GE(count, std::min(slots, 2));  // room for at least one line always
      for (int i = 1; i < count; ++i) {
        ASSERT_NE(history.line(i), nullptr);
        ASSERT_EQ(history.line(i), committed[committed.size() - i]) << "line " << i << " after " << n;
      }
    }
  }
}
