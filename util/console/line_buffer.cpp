/*
 * Stores zero-terminated lines back to back in one block, with a ring of pointers to their starts.
 * New text overwrites the oldest lines, which are dropped as the write point reaches their start.
 * A line starts below bufferWrap_, one longest line before the block's end, so it never has to be
 * split.
 */
#include "util/console/line_buffer.h"

#include <algorithm>
#include <cstring>

#include "util/base/debug.h"

namespace Tarnwick::Util {

cLineBuffer::cLineBuffer(int size, int lineSlots)
    : size_(std::max(size, 2 * kMaxLineSize)),
      slots_(std::max(lineSlots, 1)),
      buffer_(new char[static_cast<size_t>(size_)]()),
      lines_(new char*[static_cast<size_t>(slots_)]()) {
  TW_ASSERT(size >= 2 * kMaxLineSize);
  TW_ASSERT(lineSlots > 0);
  bufferWrap_ = buffer_.get() + size_ - kMaxLineSize;
  bufferPoint_ = buffer_.get();
  lines_[0] = buffer_.get();
}

int cLineBuffer::count() const {
  // With 4 slots, oldest 2 and newest 0, the ring has wrapped: 4 - 2 + 0 + 1 = 3 lines.
  return newest_ >= oldest_ ? newest_ - oldest_ + 1 : slots_ - oldest_ + newest_ + 1;
}

const char* cLineBuffer::line(int i) const {
  if (i < 0 || i >= count()) return nullptr;
  return lines_[(newest_ - i + slots_) % slots_];
}

void cLineBuffer::dropOldest() {
  lines_[oldest_] = nullptr;
  oldest_ = (oldest_ + 1) % slots_;
}

void cLineBuffer::dropAt(const char* p) {
  // Starts lie in writing order, so the write point meets the oldest one first and no other needs
  // checking.
  if (oldest_ != newest_ && lines_[oldest_] == p) dropOldest();
}

const char* cLineBuffer::append(const char* text, int n) {
  char* start = bufferPoint_;
  const char* current = lines_[newest_];
  for (int i = 0; i < n && text[i]; ++i) {
    // Keeps the line, and its terminating zero, short of the buffer's end.
    if (!TW_ASSERT(bufferPoint_ - current < kMaxLineSize - 1)) break;
    dropAt(bufferPoint_);
    *bufferPoint_++ = text[i];
  }
  dropAt(bufferPoint_);
  *bufferPoint_ = 0;
  return start;
}

void cLineBuffer::currentSet(const char* text) {
  bufferPoint_ = lines_[newest_];
  *bufferPoint_ = 0;
  append(text, static_cast<int>(strnlen(text, kMaxLineSize - 1)));
}

void cLineBuffer::commit() {
  ++bufferPoint_;
  if (bufferPoint_ >= bufferWrap_) {
    // With bufferWrap_ at offset 1024 and the write point at 1030, the next line starts at offset
    // 6.
    char* restart = buffer_.get() + (bufferPoint_ - bufferWrap_);
    // Lines that start below the restart point would be written over in
    // their middle, where no start is ever met: drop them now.
    while (oldest_ != newest_ && lines_[oldest_] >= buffer_.get() && lines_[oldest_] <= restart) dropOldest();
    bufferPoint_ = restart;
  }
  dropAt(bufferPoint_);
  newest_ = (newest_ + 1) % slots_;
  // Equal indexes here mean a full ring, not a single line, so the oldest slot gives way.
  if (newest_ == oldest_) oldest_ = (oldest_ + 1) % slots_;
  lines_[newest_] = bufferPoint_;
  *bufferPoint_ = 0;
}

}  // namespace Tarnwick::Util
