// What the actions that scene and node files hold may do.
//
// A scene file is data. Its actions (listeners, time events, connections'
// actions, loaded or merged with it) run the engine's commands, and while
// one runs (Util::cActionOrigin::current()) the commands that write files,
// read further files, widen the search path or add to the scene ask here:
// - a file written goes to the viewer's own folder for such saves under its
//   file name and extension alone, never through a link there, within a
//   quota on the files and bytes that folder holds;
// - a plain file name read is also looked for in that folder, after the
//   search path, so what an action saved it can load again;
// - a folder added to the search path lies inside the folder of the file
//   the action came from;
// - a file merged or loaded into the scene is never one the action came
//   from (nor any file above it), nor the same file again and again, nor
//   more than a few in one frame (the others wait for the next frames),
//   and all of them read a bounded number of bytes;
// - what is the user's to choose (the renderer, the update trace) is
//   refused them.
// What the actions added counts from the scene's load on; what they save
// counts what the folder holds, whatever scene or run put it there. The
// same commands run by code, the host or the user's console act as told.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "util/base/refcount.h"
#include "util/event/action_origin.h"
#include "util/file/read_budget.h"

namespace Tarnwick::Util {
class cFile;
}

namespace Tarnwick::Scene {

// The viewer's folder for files that stored actions save: "Saves" in the
// product's folder of the user's data ($XDG_DATA_HOME/Tarnwick/, else
// ~/.local/share/Tarnwick/), ending in '/'.
std::string storedSaveFolder();

// What stored actions may make the viewer's folder hold: this many
// entries and this many bytes (of its regular files) in all. It is
// measured from the folder as it stands at each save, less the present
// file of the name saved, which the new file replaces: a name saved again
// counts at its new size in place of its old, and no chain of loads,
// copies or runs gets past it. A save that would pass it is refused before
// it is written whole, and leaves the folder as it was. What the user, the
// console or the host save is not bounded, but counts while it is there.
// A save/restore button or a kiosk that saves its state under one name
// and loads it again saves one name or a few.
constexpr size_t kStoredSavesFilesMax = 64;
constexpr uint64_t kStoredSavesBytesMax = uint64_t(256) << 20;

// The file a save of `name` goes to, and the bytes the new file may hold
// (`room`): the name as given, with no bound, unless a stored action runs:
// then its file name and extension in storedSaveFolder() (made 0700, and
// logged) with what the quota above leaves it, or empty (logged) for a
// name that names no file or a folder the quota leaves no room in.
std::string saveName(const char* name, uint64_t& room);
// Says in the log that a save of `name` was refused on reaching the room
// saveName gave it (so it was not made).
void saveRoomPassed(const char* name);

// Saves a file whole: `write` fills a new file, which takes the name only
// when written whole, so a failed save leaves the old file as it was. From
// code, the host or the user the name is written as given, through links
// (the replace keeps modes, owner and links). While a stored action runs,
// the name is reduced to its file name and extension, the file goes to
// storedSaveFolder() (made 0700) and a link or another user's file there is
// never followed or replaced; an empty, "." or ".." name is refused, and so
// is a save past the quota: its bytes are counted as they are written and
// the write that would pass it fails. Says in the log where a stored
// action's save went and why a save failed, naming the folder when the
// quota refused it.
bool fileSave(const char* name, const std::function<bool(Util::cRefPtr<Util::cFile>&)>& write);

// The name to read for `name`: the name itself, unless a stored action
// asks for a plain file name (no folder) that neither the name as given nor
// the search path finds while the viewer's folder holds a file saved under
// it: then that file.
std::string loadName(const char* name);

// The absolute folder of a file name as the file manager found it, ending
// in '/': what the actions read from that file take as their origin.
std::string fileFolder(const std::string& foundName);

// The origin of the actions read from the file the file manager found as
// `foundName`. A file merged or loaded into the scene (`added`) was asked
// for by the stored action running, if any, which the origin remembers; a
// scene loaded starts anew.
Util::tActionOriginPtr fileOrigin(const std::string& foundName, bool added);

// Whether a stored action runs now, which may not run `command`: then says
// so in the log and answers true.
bool storedRefused(const char* command);

// Whether a stored action may add the folder to the search path: a folder
// (a name relative to the action's file's folder, or absolute) inside that
// folder, links resolved. Gives the folder to add; false, with a log line,
// for anything else, and for actions of a file read from memory.
bool storedFolderAllowed(const std::string& folder, std::string& added);

// Bounds of the merges and node loads that stored actions ask for: a file
// is never merged or loaded by an action that came from it or from a file
// that, merged or loaded, brought it; since the scene's load, a scene file
// is merged once and a node file loaded kStoredNodeLoadsSameFileMax times,
// counted when asked for; and all they read takes in no more than
// kStoredAddBytesMax bytes. The bytes count as the readers take them in:
// the object stream of each file after decompression (in which the pixels
// of the images a scene or node file holds lie as they are), the pixel
// block of each picture file decoded while it is read, and, before it is
// made, what the content makes of the sizes it declares (the renderer's
// copy of a texture at every level and face, a skin's grid and picture, a
// mesh's buffers; see cSceneComponent::madeCharge), whose refusal leaves
// that content empty. A file that
// would pass what is left is read up to there and fails as a file cut
// short does (a merge then leaves its node empty, a node load adds
// nothing); once the bytes are spent, further ones are refused. No more
// than kStoredAddsPerUpdateMax merges and node loads run in one frame
// update: those asked for past it wait for the next updates, in the order
// asked, and go with the scene when another replaces it. A merge starts
// the scene's timelines again, so a time event that merged a part comes
// again: the part is not merged again, and the events merge the parts one
// after another.
//
// A part of a real scene (a building, a machine, a room with its
// textures) reads a few MiB to a few tens and makes as much again in the
// renderer; 256 MiB takes a dozen or more of them. A node of a 4 MiB
// texture loaded again and again reaches the bound at its 32nd load: each
// load counts the texture's pixels as read and its renderer's copy, and
// the 31 before it stay far below 1 GB resident.
constexpr int kStoredMergesSameFileMax = 1;
constexpr int kStoredNodeLoadsSameFileMax = 32;
constexpr int kStoredAddsPerUpdateMax = 16;
constexpr uint64_t kStoredAddBytesMax = uint64_t(256) << 20;
// Counts one merge or node load of `name` (the name the file manager
// opens), which `command` adds at most `sameFileMax` times, asked for by a
// stored action (true at once for any other): false, with a log line, past
// the bounds, and false, uncounted, for a name that finds no file (which
// the command would not read). It counts when asked for, whenever it runs,
// so that what waits is bounded as what runs is.
bool storedAddAllowed(const char* command, const std::string& name, int sameFileMax);
// Whether a stored action's merge or node load may run in this frame
// update: then it takes one of the update's kStoredAddsPerUpdateMax turns.
bool storedAddTurn();
// A merge or node load of `name` that storedAddAllowed counted gave way
// before it ran (to a load asked for after it): it counts no more.
void storedAddWithdrawn(const std::string& name);

// The read of a merge or node load of `name` by `command`, for its life:
// while a stored action runs (the one that asked for it), what the read
// takes in counts against the scene's bytes (a Util::cReadBudget in force
// on this thread), and a read held to the bound says so in the log.
class cStoredAddRead {
 public:
  cStoredAddRead(const char* command, std::string name);
  ~cStoredAddRead();
  cStoredAddRead(const cStoredAddRead&) = delete;
  cStoredAddRead& operator=(const cStoredAddRead&) = delete;
  // False, with a log line, when the scene's stored adds have spent their
  // bytes already: nothing is to be read.
  bool allowed() const { return allowed_; }

 private:
  const char* command_;
  std::string name_;
  bool allowed_ = true;
  std::optional<Util::cReadBudget> budget_;
};

// A frame update begins: the merges and node loads of one update count
// from here.
void storedAddsFrameStart();
// A scene was loaded, made or destroyed: what its actions added counts
// anew. Opened by the user or the host (no stored action runs), the
// refused saves, whose log is thinned, count anew too.
void storedActionsReset();

}  // namespace Tarnwick::Scene
