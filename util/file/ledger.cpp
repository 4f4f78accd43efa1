/*
 * Keeps a locked, signed byte count per ledger and the charges that hand bytes back to it. A
 * charge moves its ledger and amount together, and release() first credits the ledger, then the
 * read budgets of the calling thread. The count saturates at the int64_t limits instead of
 * wrapping.
 */
#include "util/file/ledger.h"

#include "util/file/read_budget.h"

#include <utility>

namespace Tarnwick::Util {

uint64_t cLedger::held() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return held_ > 0 ? uint64_t(held_) : 0;
}

void cLedger::add(uint64_t bytes) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (bytes > uint64_t(INT64_MAX) || __builtin_add_overflow(held_, int64_t(bytes), &held_)) held_ = INT64_MAX;
}

bool cLedger::take(uint64_t bytes, uint64_t limit) {
  const std::lock_guard<std::mutex> guard(lock_);
  const uint64_t now = held_ > 0 ? uint64_t(held_) : 0;
  // Testing now > limit first keeps limit - now from wrapping: with 70 held and a limit of 100, 40
  // is refused since only 30 remain.
  if (now > limit || bytes > limit - now || bytes > uint64_t(INT64_MAX)) return false;
  int64_t after = 0;
  if (__builtin_add_overflow(held_, int64_t(bytes), &after)) return false;
  held_ = after;
  return true;
}

void cLedger::give(uint64_t bytes) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (bytes > uint64_t(INT64_MAX) || __builtin_sub_overflow(held_, int64_t(bytes), &held_)) held_ = INT64_MIN;
}

cCharge::cCharge(cCharge&& other) noexcept
    : ledger_(std::move(other.ledger_)), bytes_(std::exchange(other.bytes_, 0)) {}

cCharge& cCharge::operator=(cCharge&& other) noexcept {
  if (this != &other) {
    release();
    ledger_ = std::move(other.ledger_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void cCharge::hold(tLedgerPtr ledger, uint64_t bytes) {
  release();
  ledger_ = std::move(ledger);
  bytes_ = ledger_ ? bytes : 0;
}

void cCharge::release() {
  // ledger_ must stay set until givenBack has compared its address; clearing both fields
  // afterwards makes a second release do nothing.
  if (ledger_ && bytes_) {
    ledger_->give(bytes_);
    cReadBudget::givenBack(ledger_.get(), bytes_);
  }
  ledger_.reset();
  bytes_ = 0;
}

}  // namespace Tarnwick::Util
