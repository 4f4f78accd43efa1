/*
 * Keeps a per-thread chain of byte budgets and wraps a source file so that reading it draws on
 * them. innermost is the head and previous_ leads outward; a scope restores the earlier head when
 * it ends, so scopes must end in reverse order. The chain is looked up at each call, so a wrapped
 * file obeys the budgets in force when it fetches, not those present when it was wrapped.
 */
#include "util/file/read_budget.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "util/file/file.h"

namespace Tarnwick::Util {

namespace {
thread_local cReadBudget* innermost = nullptr;
}  // namespace

cReadBudget::cReadBudget(uint64_t& used, uint64_t max, tLedgerPtr ledger) noexcept
    : used_(used), max_(max), ledger_(std::move(ledger)), previous_(innermost) {
  innermost = this;
}

cReadBudget::~cReadBudget() { innermost = previous_; }

cReadBudget* cReadBudget::inForce() noexcept { return innermost; }

// One pointer carries the whole chain, since the outer budgets hang from previous_. Nothing here
// locks, so the lending thread must wait meanwhile.
cReadBudget::cCarried::cCarried(cReadBudget* budget) noexcept : previous_(innermost) { innermost = budget; }

cReadBudget::cCarried::~cCarried() { innermost = previous_; }

bool cReadBudget::take(uint64_t bytes) noexcept {
  if (bytes > left()) {
    stop(bytes);
    return false;
  }
  // left() is the smallest room in the chain, so bytes that pass the check above fit each budget
  // and none is charged alone.
  for (cReadBudget* budget = innermost; budget; budget = budget->previous_) budget->used_ += bytes;
  return true;
}

void cReadBudget::givenBack(const cLedger* ledger, uint64_t bytes) noexcept {
  const cReadBudget* named = innermost;
  while (named && !named->ledger_) named = named->previous_;
  if (!ledger || !named || named->ledger_.get() != ledger) return;
  for (cReadBudget* budget = innermost; budget; budget = budget->previous_) {
    // Capping at what is still held keeps returned_ from passing used_: with 100 used and 30
    // returned, giving back 90 adds only 70.
    const uint64_t held = budget->heldHere();
    budget->returned_ += std::min(held, bytes);
  }
}

uint64_t cReadBudget::left() noexcept {
  uint64_t left = UINT64_MAX;
  for (const cReadBudget* budget = innermost; budget; budget = budget->previous_)
    left = std::min(left, budget->leftHere());
  return left;
}

tLedgerPtr cReadBudget::ledger() noexcept {
  for (const cReadBudget* budget = innermost; budget; budget = budget->previous_)
    if (budget->ledger_) return budget->ledger_;
  return nullptr;
}

void cReadBudget::stop(uint64_t bytes) noexcept {
  for (cReadBudget* budget = innermost; budget; budget = budget->previous_) {
    budget->stopped_ = true;
    // With 10 left inside and 5 outside, 20 bytes mark only the inner budget; 8 bytes mark both.
    if (bytes > budget->leftHere()) return;
  }
}

// Reads its source forward, a chunk at a time into a window of its own (so
// that the typed reads of object streams stay inline), and counts each
// chunk as it takes it in. Reads of a chunk or more go straight through.
class cFileBudgeted final : public cFile {
 public:
  static constexpr unsigned kChunk = 16384;

  explicit cFileBudgeted(cRefPtr<cFile> source) : source_(std::move(source)) {}

  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override { return nullptr; }

  unsigned read(void* dst, unsigned n) override {
    auto* out = static_cast<uint8_t*>(dst);
    unsigned delivered = fromWindow(out, n);
    if (delivered < n) {
      // The window is empty by now, so bytes fetched straight into the caller's buffer keep their
      // order, and refilling the window loses nothing.
      if (n - delivered >= kChunk) {
        delivered += fetch(out + delivered, n - delivered);
      } else {
        if (!buffer_) buffer_.reset(new uint8_t[kChunk]);
        const unsigned filled = fetch(buffer_.get(), kChunk);
        readNext_ = buffer_.get();
        readEnd_ = readNext_ + filled;
        delivered += fromWindow(out + delivered, n - delivered);
      }
    }
    // Asked for more than the budgets left: the read is held to them.
    if (delivered < n && cReadBudget::left() == 0) cReadBudget::stop(1);
    return delivered;
  }
  bool write(const void*, unsigned) override { return false; }
  bool seek(int, int) override { return false; }
  unsigned tell() override { return fetched_ - unsigned(readEnd_ - readNext_); }
  unsigned size() override {
    unsigned sourceLeft = 0;
    if (!source_->remaining(sourceLeft)) return 0;
    const uint64_t allowed = cReadBudget::left();
    if (sourceLeft > allowed) cReadBudget::stop(sourceLeft);
    // Window bytes were charged when fetched, so only the source's remainder is capped: 100 in the
    // window, 1000 in the source and 300 allowed give 400 ahead.
    const uint64_t ahead = uint64_t(readEnd_ - readNext_) + std::min<uint64_t>(sourceLeft, allowed);
    return unsigned(std::min<uint64_t>(tell() + ahead, UINT_MAX));
  }
  bool eof() override { return readNext_ == readEnd_ && ended_; }

 private:
  unsigned fromWindow(uint8_t* out, unsigned n) {
    const unsigned take = std::min(n, unsigned(readEnd_ - readNext_));
    if (take) std::memcpy(out, readNext_, take);
    readNext_ += take;
    return take;
  }
  // Up to n bytes from the source, no more than the budget leaves, counted.
  unsigned fetch(uint8_t* dst, unsigned n) {
    const unsigned want = unsigned(std::min<uint64_t>(n, cReadBudget::left()));
    unsigned got = want ? source_->read(dst, want) : 0;
    if (got > want) got = 0;  // a source that misreports
    cReadBudget::take(got);
    fetched_ += got;
    // Compared with n, not want, so a fetch cut short by the budget also ends the file.
    if (got < n) ended_ = true;
    return got;
  }

  cRefPtr<cFile> source_;
  std::unique_ptr<uint8_t[]> buffer_;
  unsigned fetched_ = 0;
  bool ended_ = false;
};

cRefPtr<cFile> cReadBudget::file(cRefPtr<cFile> source) {
  if (!innermost || !source) return source;
  return cRefPtr<cFile>(new cFileBudgeted(std::move(source)));
}

}  // namespace Tarnwick::Util
