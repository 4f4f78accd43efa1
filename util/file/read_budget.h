// A bound on the bytes that a piece of reading takes in.
//
// While a cReadBudget is in force on a thread, the files that
// cReadBudget::file wraps count every byte they deliver to their reader
// against it, and the image loaders count the pixel block of each image
// they decode (cReadBudget::take). A read that would pass the bound gets
// no byte past it: the file ends there, as a file cut short does, and an
// image is not decoded, so the reader fails as it fails on a damaged file.
// The budget counts into a total its owner keeps, so that reads one after
// another share it. Budgets nest: a read counts against the budget in force
// and every budget around it, and fits only when it fits all of them. A
// read that moves to another thread while its own waits (an object stream
// going on on a stack of its own) takes the budget with it (cCarried).
#pragma once

#include <algorithm>
#include <cstdint>

#include "util/base/refcount.h"
#include "util/file/ledger.h"

namespace Tarnwick::Util {

class cFile;

class cReadBudget {
 public:
  // Puts the budget in force on this thread: `used` (which must outlive
  // it) counts what is taken in, up to `max` bytes in all. What the read
  // makes is held in `ledger`, if given, to which the owner adds `used`
  // when the read ends.
  cReadBudget(uint64_t& used, uint64_t max, tLedgerPtr ledger = nullptr) noexcept;
  ~cReadBudget();
  cReadBudget(const cReadBudget&) = delete;
  cReadBudget& operator=(const cReadBudget&) = delete;

  // Whether a read was held to the bound: a file ended at it, or an image
  // or a block did not fit what it left.
  bool stopped() const { return stopped_; }

  // Counts `bytes` taken in against the budget in force on this thread and
  // the budgets around it: true when they fit all of them (and always when
  // none is in force); false, counting nothing, when they would pass one.
  static bool take(uint64_t bytes) noexcept;
  // Bytes that a charge held in `ledger` gave back while this thread reads:
  // when the innermost budget in force that names a ledger names this one,
  // the budgets in force leave that much more room again (never more than
  // they took), so that what a file makes later is not refused for bytes
  // already gone. What the owner adds to its ledger stays what was taken
  // in: the ledger is given the bytes back by the charge itself.
  static void givenBack(const cLedger* ledger, uint64_t bytes) noexcept;
  // Bytes the budgets in force still allow; UINT64_MAX when none is.
  static uint64_t left() noexcept;
  // The ledger of the innermost budget in force that names one: where
  // what the read makes is held. Null when none does.
  static tLedgerPtr ledger() noexcept;

  // The budget in force on this thread, if any, to hand to a thread that
  // reads on for it.
  static cReadBudget* inForce() noexcept;
  // Puts `budget` (from inForce() on the thread that waits meanwhile) in
  // force on this thread for the scope's life.
  class cCarried {
   public:
    explicit cCarried(cReadBudget* budget) noexcept;
    ~cCarried();
    cCarried(const cCarried&) = delete;
    cCarried& operator=(const cCarried&) = delete;

   private:
    cReadBudget* previous_;
  };
  // `source` itself while no budget is in force; else a read-only file
  // that reads `source` from its position and counts what it takes from it
  // against the budget in force at each read. Its size ends where the
  // budget would, so that a reader that checks a block against what
  // remains refuses a block that would pass it before reading it.
  static cRefPtr<cFile> file(cRefPtr<cFile> source);

 private:
  friend class cFileBudgeted;
  // Marks the budgets from the one in force out to the first one that
  // leaves less than `bytes`: a read was held to their bound.
  static void stop(uint64_t bytes) noexcept;
  // What the read holds now: what it took in, less what was given back.
  uint64_t heldHere() const noexcept { return used_ - std::min(used_, returned_); }
  uint64_t leftHere() const noexcept { return heldHere() < max_ ? max_ - heldHere() : 0; }

  uint64_t& used_;
  uint64_t returned_ = 0;
  uint64_t max_;
  tLedgerPtr ledger_;
  bool stopped_ = false;
  cReadBudget* previous_;
};

}  // namespace Tarnwick::Util
