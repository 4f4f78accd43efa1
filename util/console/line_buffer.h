// The console's line history: a fixed block of text holding up to a given
// number of lines, the newest of them the line being typed.
#pragma once

#include <memory>

namespace Tarnwick::Util {

class cLineBuffer {
 public:
  // Longest line including its terminating zero.
  static constexpr int kMaxLineSize = 1024;

  // `size` bytes of text (at least two lines' worth) and `lineSlots` entries
  // (at least one): the lines kept are the current one plus lineSlots - 1.
  cLineBuffer(int size, int lineSlots);

  cLineBuffer(const cLineBuffer&) = delete;
  cLineBuffer& operator=(const cLineBuffer&) = delete;

  // The line i steps back from the current one (0 is the current line), or
  // null when there is no such line.
  const char* line(int i) const;
  // Number of lines line() answers, the current one included.
  int count() const;

  // Adds at most n characters of text (stopping at its end) to the current
  // line; returns where they were written. A line never grows past 1023
  // characters.
  const char* append(const char* text, int n);
  // Replaces the current line.
  void currentSet(const char* text);
  // Closes the current line and starts a new, empty one.
  void commit();

 private:
  // Drops the oldest line when it starts at p, before p is overwritten; the
  // current line is never dropped.
  void dropAt(const char* p);
  void dropOldest();

  int size_;
  int slots_;
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char*[]> lines_;
  char* bufferPoint_;
  char* bufferWrap_;
  int newest_ = 0;
  int oldest_ = 0;
};

}  // namespace Tarnwick::Util
