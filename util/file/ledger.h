// What content read from outside holds, kept for as long as it holds it.
//
// A ledger counts the bytes one scene holds: what was read for it, and
// what its content makes (a texture's levels, a panel's pictures, a
// movie's frames). Each piece of content keeps what it was charged in a
// cCharge, which gives it back to the ledger when the content goes or is
// made anew, so that a scene that swaps one picture for another for as
// long as it runs holds no more at the end than at the start.
//
// A read counts into its cReadBudget as it goes and adds the total to its
// ledger when it ends (the budget names the ledger, so that what the read
// makes is credited there later); between the two, a charge made in the
// read and given back meanwhile leaves the ledger below what it will hold,
// which is why held() may stand below zero for a moment. A charge given
// back while the read runs gives its bytes back to the read's budget too
// (cReadBudget::givenBack), so that the read is held to what it holds, not
// to all it ever took.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace Tarnwick::Util {

class cLedger {
 public:
  // Bytes held now, 0 while a read's credits run ahead of what it adds.
  uint64_t held() const;
  // Counts `bytes`, whatever they pass: what a read took in, once it ends.
  void add(uint64_t bytes);
  // Counts `bytes` when held() + bytes stays within `limit`: true; else
  // false, counting nothing.
  bool take(uint64_t bytes, uint64_t limit);
  // Gives back bytes counted before.
  void give(uint64_t bytes);

 private:
  mutable std::mutex lock_;
  int64_t held_ = 0;
};
using tLedgerPtr = std::shared_ptr<cLedger>;

// What one piece of content was charged, and where: given back when it is
// released or destroyed. Moves with the content; never copied.
class cCharge {
 public:
  cCharge() = default;
  ~cCharge() { release(); }
  cCharge(cCharge&& other) noexcept;
  cCharge& operator=(cCharge&& other) noexcept;
  cCharge(const cCharge&) = delete;
  cCharge& operator=(const cCharge&) = delete;

  // Now holds `bytes` in `ledger` (which counted them, or will once the
  // read that charged them ends), giving back what it held before.
  void hold(tLedgerPtr ledger, uint64_t bytes);
  // Gives back what it holds.
  void release();
  uint64_t bytes() const { return bytes_; }

 private:
  tLedgerPtr ledger_;
  uint64_t bytes_ = 0;
};

}  // namespace Tarnwick::Util
