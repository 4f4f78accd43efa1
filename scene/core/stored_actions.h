// What the actions that scene and node files hold may do.
//
// A scene file is data. Its actions (listeners, time events, connections'
// actions, loaded or merged with it) run the engine's commands, and while
// one runs (Util::cActionOrigin::current()) the commands that write files,
// widen the search path or add to the scene ask here:
// - a file written goes to the viewer's own folder for such saves under its
//   file name and extension alone, never through a link there;
// - a folder added to the search path lies inside the folder of the file
//   the action came from;
// - merges and node loads into one scene are bounded in number;
// - what is the user's to choose (the renderer, the update trace) is
//   refused them.
// The same commands run by code, the host or the user's console act as
// told.
#pragma once

#include <functional>
#include <string>

#include "util/base/refcount.h"

namespace Tarnwick::Util {
class cFile;
}

namespace Tarnwick::Scene {

// The viewer's folder for files that stored actions save: "Saves" in the
// product's folder of the user's data ($XDG_DATA_HOME/Tarnwick/, else
// ~/.local/share/Tarnwick/), ending in '/'.
std::string storedSaveFolder();

// The file a save of `name` goes to: the name as given, unless a stored
// action runs: then its file name and extension in storedSaveFolder()
// (made 0700, and logged), or empty (logged) for a name that names no file.
std::string saveName(const char* name);

// Saves a file whole: `write` fills a new file, which takes the name only
// when written whole, so a failed save leaves the old file as it was. From
// code, the host or the user the name is written as given, through links
// (the replace keeps modes, owner and links). While a stored action runs,
// the name is reduced to its file name and extension, the file goes to
// storedSaveFolder() (made 0700) and a link or another user's file there is
// never followed or replaced; an empty, "." or ".." name is refused. Says
// in the log where a stored action's save went and why a save failed.
bool fileSave(const char* name, const std::function<bool(Util::cRefPtr<Util::cFile>&)>& write);

// The absolute folder of a file name as the file manager found it, ending
// in '/': what the actions read from that file take as their origin.
std::string fileFolder(const std::string& foundName);

// Whether a stored action runs now, which may not run `command`: then says
// so in the log and answers true.
bool storedRefused(const char* command);

// Whether a stored action may add the folder to the search path: a folder
// (a name relative to the action's file's folder, or absolute) inside that
// folder, links resolved. Gives the folder to add; false, with a log line,
// for anything else, and for actions of a file read from memory.
bool storedFolderAllowed(const std::string& folder, std::string& added);

// Counts one merge or node load into the current scene asked for by a
// stored action (true at once for any other): false, with a log line, past
// kStoredAddsMax since the scene was made or last loaded (storedAddsReset).
// A scene that merges or loads itself again and again stays bounded so.
constexpr int kStoredAddsMax = 32;
bool storedAddAllowed(const char* command, const std::string& name);
void storedAddsReset();

}  // namespace Tarnwick::Scene
