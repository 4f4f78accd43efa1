// A bound on the bytes that a piece of reading takes in.
//
// While a cReadBudget is in force on a thread, the files that
// cReadBudget::file wraps count every byte they deliver to their reader
// against it, and the image loaders count the pixel block of each image
// they decode (cReadBudget::take). A read that would pass the bound gets
// no byte past it: the file ends there, as a file cut short does, and an
// image is not decoded, so the reader fails as it fails on a damaged file.
// The budget counts into a total its owner keeps, so that reads one after
// another share it. Budgets nest: the innermost one counts.
#pragma once

#include <cstdint>

#include "util/base/refcount.h"

namespace Tarnwick::Util {

class cFile;

class cReadBudget {
 public:
  // Puts the budget in force on this thread: `used` (which must outlive
  // it) counts what is taken in, up to `max` bytes in all.
  cReadBudget(uint64_t& used, uint64_t max) noexcept;
  ~cReadBudget();
  cReadBudget(const cReadBudget&) = delete;
  cReadBudget& operator=(const cReadBudget&) = delete;

  // Whether a read was held to the bound: a file ended at it, or an image
  // or a block did not fit what it left.
  bool stopped() const { return stopped_; }

  // Counts `bytes` taken in against the budget in force on this thread:
  // true when they fit (and always when none is in force); false, counting
  // nothing, when they would pass it.
  static bool take(uint64_t bytes) noexcept;
  // Bytes the budget in force still allows; UINT64_MAX when none is.
  static uint64_t left() noexcept;
  // `source` itself while no budget is in force; else a read-only file
  // that reads `source` from its position and counts what it takes from it
  // against the budget in force at each read. Its size ends where the
  // budget would, so that a reader that checks a block against what
  // remains refuses a block that would pass it before reading it.
  static cRefPtr<cFile> file(cRefPtr<cFile> source);

 private:
  friend class cFileBudgeted;
  static cReadBudget* current() noexcept;

  uint64_t& used_;
  uint64_t max_;
  bool stopped_ = false;
  cReadBudget* previous_;
};

}  // namespace Tarnwick::Util
