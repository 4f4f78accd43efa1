// What the actions that scene and node files hold may do.
//
// A scene file is data. Its actions (listeners, time events, connections'
// actions, loaded or merged with it) run the engine's commands, and while
// one runs (Util::cActionOrigin::current()) the commands that write files,
// read further files, widen the search path or add to the scene ask here:
// - a file written goes to the viewer's own folder for such saves under its
//   file name alone, never through a link there, within a quota on the
//   files and bytes that folder holds;
// - a plain file name read is also looked for in that folder, after the
//   search path, so what an action saved it can load again;
// - a folder added to the search path lies inside the folder of the file
//   the action came from;
// - a file merged or loaded into the scene is never one the action came
//   from (nor any file above it), nor the same file again and again, nor
//   more than a few in one frame (the others wait for the next frames);
// - what the scene holds stays within its allowance: what the scene that
//   began it took in, and a bound more. The actions' merges and node
//   loads, and the scenes they load from the viewer's folder, share it;
// - what is the user's to choose (the renderer, the update trace) is
//   refused them.
// What the actions added counts from the scene's load on; what they save
// counts what the folder holds, whatever scene or run put it there. The
// same commands run by code, the host or the user's console act as told.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/files.h"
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

// Begins a save of `name`: the file to write, which finish() puts in the
// name's place, and the bytes it may hold (`room`). From code, the host or
// the user the name is saved as given, under `rule`, with no bound. While
// a stored action runs, the name is reduced to its last component (after
// the last '/', '\' or ':') less the dots and spaces that end it, as the
// system the scenes were made on names files ("x2.node." is saved as
// "x2.node"); the file goes to storedSaveFolder() (made 0700) with what
// the quota above leaves it, and takes its name only where nothing but a
// file of this user holds it (Platform::eSaveRule::own), and the log says
// where it goes. Null, with the reason logged, when the file manager
// writes no files (it has no writable store), for a name that names no
// file, a stored action's name that holds a control character (0x01 to
// 0x1f, 0x7f; the system the scenes were made on refuses them in file
// names), one longer than a file name may be (NAME_MAX, 255 bytes), a
// folder the quota leaves no room in, and a file that cannot be made.
std::unique_ptr<Platform::cFileSave> saveBegin(const char* name, Platform::eSaveRule rule, uint64_t& room);
// Says in the log why a save of `name` that saveBegin began was not put in
// place (`why`, from finish()).
void saveFailed(const char* name, const Platform::cFileSave& save, Platform::eReplace why);
// Says in the log that a save of `name` was refused on reaching the room
// saveBegin gave it (so it was not made).
void saveRoomPassed(const char* name);

// Saves a file whole: `write` fills the file saveBegin gives (the user's
// saves replace the file a link names, keeping its modes and owner), within
// the room it has: the write that would pass it fails. The file takes the
// name only when written whole and on the disk, so a failed save, or a
// process killed in the middle of one, leaves the old file as it was and
// nothing beside it. Says in the log where a stored action's save went and
// why a save failed, naming the folder when the quota refused it.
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
// counted when asked for; and what they read counts against the scene's
// allowance (below). A file that would pass what the allowance leaves is
// read up to there and fails as a file cut short does (a merge then leaves
// its node empty, a node load adds nothing); once the allowance is spent,
// further ones are refused. No more than kStoredAddsPerUpdateMax merges and
// node loads run in one frame update: those asked for past it wait for the
// next updates, in the order asked, and go with the scene when another
// replaces it. A merge starts the scene's timelines again, so a time event
// that merged a part comes again: the part is not merged again, and the
// events merge the parts one after another. Those asked for after a load
// that waits are counted for the scene it brings, in which they land.
//
// The allowance bounds what a scene holds (its ledger, scene_ledger.h) of
// what was read for it, counted as the readers take it in: the object
// stream of each file after decompression (in which the pixels of the
// images a scene or node file holds lie as they are), the pixel block of
// each picture file decoded while it is read; and what its content makes,
// charged before it is made and given back when it goes, while it is read
// and after it has landed (the renderer's copy of a texture at every level
// and face, a skin's grid and pictures, a panel's pictures, a mesh's
// buffers, a movie's frames; see cSceneComponent::madeCharge), whose
// refusal leaves that content empty. No allowance passes the ceiling.
// The viewer's folder holds the only files a scene's actions can write, so
// it is the only road by which a scene can grow from one load to the next:
// - a scene loaded from any other file (by code, the host, the user or a
//   stored action), or from memory, is read as it is and sets the
//   allowance: what it holds as it lands (what it took in, less what its
//   content gave back meanwhile) and kStoredAddBytesMax bytes more. A scene
//   made anew holds nothing and has kStoredAddBytesMax;
// - what the scene's stored actions merge and load into it, and the scenes
//   they load from the viewer's folder (its own copies among them), share
//   that allowance, which no such load starts again. Such a load is read
//   within the whole allowance, since the scene it replaces gives back
//   what it held; landed, the new scene holds what it took in. A load that
//   would pass it fails, with a log line, and leaves the open scene as it
//   was.
// So no chain of a scene's own copies holds more than the scene that began
// it and kStoredAddBytesMax; a kiosk that saves its state and loads it
// again, each copy no bigger than the one it replaces, runs for as long as
// it runs; and a launcher whose button opens a larger scene shipped beside
// it opens it. A part of a real scene (a building, a machine, a room with
// its textures) reads a few MiB to a few tens and makes as much again in
// the renderer; 256 MiB takes a dozen or more of them. A node of a 4 MiB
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
// so that what waits is bounded as what runs is, and for the scene it
// lands in: asked for while a load waits (storedLoadWaiting), for the
// scene that load brings.
bool storedAddAllowed(const char* command, const std::string& name, int sameFileMax);
// Whether a stored action's merge or node load may run in this frame
// update: then it takes one of the update's kStoredAddsPerUpdateMax turns.
bool storedAddTurn();
// A merge or node load of `name` that storedAddAllowed counted gave way
// before it ran (to a load asked for after it): it counts no more.
void storedAddWithdrawn(const std::string& name);
// A scene load waits for the frame's end (it replaced any load that waited
// before it): the merges and node loads asked for from now on wait behind
// it and land in the scene it brings, and count for that scene, from
// nothing. When it lands, storedActionsReset makes their counts the
// scene's.
void storedLoadAsked();
// Whether a load waits, asked for since storedLoadAsked.
bool storedLoadWaiting();
// The load that waited failed, or went with the scene it was to replace:
// what waited behind it went with it and counts no more.
void storedLoadGone();

// The read of a merge or node load of `name` by `command`, for its life:
// while a stored action runs (the one that asked for it), what the read
// takes in counts against the scene's allowance (a Util::cReadBudget in
// force on this thread), and a read held to it says so in the log.
class cStoredAddRead {
 public:
  cStoredAddRead(const char* command, std::string name);
  ~cStoredAddRead();
  cStoredAddRead(const cStoredAddRead&) = delete;
  cStoredAddRead& operator=(const cStoredAddRead&) = delete;
  // False, with a log line, when the scene's allowance is spent already:
  // nothing is to be read.
  bool allowed() const { return allowed_; }

 private:
  const char* command_;
  std::string name_;
  bool allowed_ = true;
  uint64_t taken_ = 0;
  Util::tLedgerPtr ledger_;
  std::optional<Util::cReadBudget> budget_;
};

// The read of a scene that is to take the open scene's place, until it
// lands: what it takes in is counted (a Util::cReadBudget in force on this
// thread) into the ledger the scene lands with, within the allowance when a
// stored action loads it from storedSaveFolder(), else within the ceiling.
// `file` is the file read, with links resolved (as fileOrigin names it);
// empty for memory.
class cSceneLoadRead {
 public:
  explicit cSceneLoadRead(const std::string& file);
  cSceneLoadRead(const cSceneLoadRead&) = delete;
  cSceneLoadRead& operator=(const cSceneLoadRead&) = delete;
  // The scene read took the open one's place: the read ends, the scene
  // holds what it took in (setting the allowance, or within it), and what
  // its actions did counts anew.
  void landed();
  // Why the load failed when its read was held to the allowance or the
  // ceiling, naming it; empty otherwise.
  std::string refusal() const;

 private:
  uint64_t taken_ = 0;
  bool withinAllowance_ = false;
  // The new scene's: what the read makes is held there.
  Util::tLedgerPtr ledger_ = std::make_shared<Util::cLedger>();
  std::optional<Util::cReadBudget> budget_;
};

// A frame update begins: the merges and node loads of one update count
// from here.
void storedAddsFrameStart();
// A scene was made anew or destroyed: it holds nothing (a new ledger),
// its allowance is kStoredAddBytesMax, and what its actions added counts
// anew, but for the merges and node loads that waited behind a load that
// lands (storedLoadAsked). Made by the user or the host (no stored action
// runs), the refused saves, whose log is thinned, count anew too.
void storedActionsReset();

}  // namespace Tarnwick::Scene
