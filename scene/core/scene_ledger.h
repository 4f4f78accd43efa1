// What the open scene holds, and what it may hold.
//
// Everything a scene's content makes from what its files say (a texture at
// every level and face, a text texture's surface, a render target, a
// skin's grid and picture, a panel's pictures, a mesh's buffers, a movie's
// frames) is charged to a ledger before it is made and given back when it
// goes (Util::cCharge), whenever that is: while a file is read, or after
// the scene has landed, when its connections, actions and timelines set
// new sources and sizes and when it composes what it draws.
//
// - While a read runs, a charge counts against the read's budgets, as the
//   bytes read do (Util::cReadBudget), and is held in the ledger of the
//   scene the read lands in.
// - Otherwise it is charged to the open scene's ledger. What the scene
//   does itself may take it up to its allowance: what it held when it
//   landed and kStoredAddBytesMax more (see stored_actions.h). The scene's
//   doing is what its own content runs, marked where it starts: its frame
//   update (connections, timelines, the picks of its panels, its queued
//   actions) and its drawing (what it composes when drawn) run inside
//   cSceneDoing, and every stored action (listeners of its events, time
//   events, connections' actions: Util::cActionOrigin::current()) is its
//   doing wherever it runs. What code, the host or the user ask for (a
//   load, a merge, a node load, a console line, a menu, an automation
//   call) and all it makes count too, held to the ceiling alone; a
//   cHostDoing scope says so inside a frame.
// - No scene, whoever opened it, holds more than the ceiling: half of the
//   memory the process may take (the least of the machine's and its
//   control group's) and half of its address space where that is limited,
//   read once at start.
// Content refused is not made: the component stays as it would without it
// (a movie texture empty, a panel undrawn, a texture without its size),
// and the log says why at the first refusal and then at each power of two.
#pragma once

#include <cstdint>
#include <string>

#include "util/file/ledger.h"

namespace Tarnwick::Util {
class cActionOrigin;
}

namespace Tarnwick::Scene {

// The open scene's ledger, and its allowance.
Util::tLedgerPtr sceneLedger();
uint64_t sceneAllowance();
// A scene took the open one's place, or was made anew: `ledger` holds what
// it holds, and its own doing may take it up to `allowance` (held to the
// ceiling). The old ledger stays with what the old content holds in it.
void sceneLedgerSet(Util::tLedgerPtr ledger, uint64_t allowance);

// The most one scene may hold.
uint64_t sceneCeiling();
// For tests: puts the ceiling at `bytes`; 0 puts it back at the machine's.
void sceneCeilingSet(uint64_t bytes);

// What runs inside it on this thread is the open scene's own doing.
class cSceneDoing {
 public:
  cSceneDoing() noexcept;
  ~cSceneDoing();
  cSceneDoing(const cSceneDoing&) = delete;
  cSceneDoing& operator=(const cSceneDoing&) = delete;

 private:
  int previous_;
};

// What runs inside it on this thread is the host's or the user's doing,
// even inside a frame or a stored action that called the host: only a
// stored action that runs inside it is the scene's.
class cHostDoing {
 public:
  cHostDoing() noexcept;
  ~cHostDoing();
  cHostDoing(const cHostDoing&) = delete;
  cHostDoing& operator=(const cHostDoing&) = delete;

 private:
  int previous_;
  const Util::cActionOrigin* previousFrom_;
};

// Whether what runs now on this thread is the open scene's own doing.
bool sceneDoing();

// What a charge after the scene has landed is held to: the allowance when
// it is the scene's doing, else the ceiling (eHeldTo::doer); or the
// ceiling whoever does it (eHeldTo::ceiling), for what the scene holds by
// being drawn at all rather than by what it does.
enum class eHeldTo { doer, ceiling };

// Charges `bytes` that content is about to make into `charge`, which gives
// back what it held first: empty when charged; else why not, and nothing
// is held.
std::string contentCharge(Util::cCharge& charge, uint64_t bytes, eHeldTo heldTo = eHeldTo::doer);

}  // namespace Tarnwick::Scene
