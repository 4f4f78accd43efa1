/*
 * Decides whether content may take more memory, and against which limit. One locked state holds
 * the open scene's ledger and allowance, and marks kept per thread tell whether the scene, the
 * host or plain code is acting. A charge goes to the running read's budget if there is one;
 * otherwise those marks choose between allowance and ceiling.
 */
#include "scene/core/scene_ledger.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <mutex>
#include <utility>

#include "platform/system/process.h"
#include "scene/core/stored_actions.h"
#include "util/base/format.h"
#include "util/event/action_origin.h"
#include "util/file/read_budget.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

struct tOpen {
  std::mutex lock;
  tLedgerPtr ledger = std::make_shared<cLedger>();
  uint64_t allowance = kStoredAddBytesMax;
};
tOpen& open() {
  static tOpen state;
  return state;
}

// With 16 GiB in the machine, 6 GiB for the group and 4 GiB of address space, this is min(6 / 2, 4
// / 2) = 2 GiB.
uint64_t machineCeiling() {
  const Platform::tMemoryLimits limits = Platform::memoryLimits();
  return std::min(std::min(limits.machine, limits.group) / 2, limits.addressSpace / 2);
}
std::atomic<uint64_t> ceilingSet{0};

// Whose doing runs on this thread: none marked (code), the scene's or the
// host's.
enum { kDoerCode, kDoerScene, kDoerHost };
// A thread started inside a scope begins as kDoerCode; the mark does not follow it.
thread_local int doer = kDoerCode;
// The stored action that ran where the host's doing began, if any: the
// host's, not the scene's, inside it.
thread_local const cActionOrigin* hostFrom = nullptr;

}  // namespace

cSceneDoing::cSceneDoing() noexcept : previous_(std::exchange(doer, kDoerScene)) {}
cSceneDoing::~cSceneDoing() { doer = previous_; }

cHostDoing::cHostDoing() noexcept
    : previous_(std::exchange(doer, kDoerHost)), previousFrom_(std::exchange(hostFrom, cActionOrigin::current())) {}
cHostDoing::~cHostDoing() {
  doer = previous_;
  hostFrom = previousFrom_;
}

// If stored action A calls the host, hostFrom is A and A no longer counts; a stored action B run
// inside that scope differs from hostFrom and does.
bool sceneDoing() {
  const cActionOrigin* origin = cActionOrigin::current();
  if (doer == kDoerHost) return origin && origin != hostFrom;
  return doer == kDoerScene || origin;
}

tLedgerPtr sceneLedger() {
  const std::lock_guard<std::mutex> guard(open().lock);
  return open().ledger;
}

uint64_t sceneAllowance() {
  const std::lock_guard<std::mutex> guard(open().lock);
  // Clamped when read, so a ceiling set later also applies to an allowance stored earlier.
  return std::min(open().allowance, sceneCeiling());
}

void sceneLedgerSet(tLedgerPtr ledger, uint64_t allowance) {
  tOpen& state = open();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.ledger = ledger ? std::move(ledger) : std::make_shared<cLedger>();
  state.allowance = allowance;
}

uint64_t sceneCeiling() {
  static const uint64_t machine = machineCeiling();
  const uint64_t set = ceilingSet;
  return set ? set : machine;
}

void sceneCeilingSet(uint64_t bytes) { ceilingSet = bytes; }

std::string contentCharge(cCharge& charge, uint64_t bytes, eHeldTo heldTo) {
  // Released first, so a resize is not counted twice: with 90 of 100 held, 40 of them by this
  // charge, 45 new bytes make 95 and fit. A refusal does not bring the old hold back.
  charge.release();
  const uint64_t ceiling = sceneCeiling();
  if (cReadBudget::inForce()) {
    const uint64_t left = cReadBudget::left();
    if (!cReadBudget::take(bytes))
      return formatString("its %" PRIu64 " bytes pass the %" PRIu64
                          " its read may still take in (no scene may hold more than %" PRIu64 " bytes)",
                          bytes, left, ceiling);
    charge.hold(cReadBudget::ledger(), bytes);
    return {};
  }
  const tLedgerPtr ledger = sceneLedger();
  const bool ownDoing = heldTo == eHeldTo::doer && sceneDoing();
  const uint64_t allowance = sceneAllowance();
  const uint64_t limit = ownDoing ? allowance : ceiling;
  if (!ledger->take(bytes, limit)) {
    const uint64_t held = ledger->held();
    // Code may fill the ledger past the allowance, up to the ceiling; with 130 held against 100,
    // the unsigned difference would wrap, so 0 is reported.
    const uint64_t left = held < limit ? limit - held : 0;
    if (ownDoing && allowance < ceiling)
      return formatString("its %" PRIu64 " bytes pass the %" PRIu64 " its scene may still hold (its allowance is %" PRIu64
                          " bytes; no scene may hold more than %" PRIu64 " bytes)",
                          bytes, left, allowance, ceiling);
    return formatString("its %" PRIu64 " bytes pass the %" PRIu64
                        " its scene may still hold (no scene may hold more than %" PRIu64 " bytes)",
                        bytes, left, ceiling);
  }
  // The same ledger the bytes were taken from, even if another scene has since become the open
  // one.
  charge.hold(ledger, bytes);
  return {};
}

}  // namespace Tarnwick::Scene
