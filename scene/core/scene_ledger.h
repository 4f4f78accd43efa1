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
//   does itself (in its frame update and its drawing, in the listeners of
//   its events, and in whatever its stored actions run: Util::cFiringScope)
//   may take it up to its allowance: what it held when it landed and
//   kStoredAddBytesMax more (see stored_actions.h). What code, the host or
//   the user make apart from those counts too, held to the ceiling alone.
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

// Charges `bytes` that content is about to make into `charge`, which gives
// back what it held first: empty when charged; else why not, and nothing
// is held.
std::string contentCharge(Util::cCharge& charge, uint64_t bytes);

}  // namespace Tarnwick::Scene
