// The operating system's files and folders, as the system store needs them.
//
// Names handed in come from scene files and scripts written for a file
// system that separates with '\' and ignores letter case. Every operation
// here therefore accepts both separators and, when a name does not exist as
// given, looks each path component up again ignoring ASCII case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

// The name as this file system knows it: '\' becomes '/', and each component
// that does not exist as written is replaced by an entry of its folder that
// matches it ignoring case (the first in byte order when several do). The
// components from the first one that matches nothing on are kept as given,
// so the result also names files that are about to be created.
std::string pathResolve(const char* name);

// Something exists under the name; symbolic links are followed.
bool entryExists(const char* name);
// The name is a folder; symbolic links are followed.
bool entryIsDirectory(const char* name);
// The name is a regular file (no folder, device or pipe); symbolic links
// are followed.
bool entryIsFile(const char* name);
// The name is a folder itself, not a symbolic link to one.
bool entryIsRealDirectory(const char* name);
// Something holds the name: a file, a folder or a symbolic link, even one
// that leads nowhere.
bool entryPresent(const char* name);

// Both names lead to the same entry (symbolic links not followed).
bool entrySame(const char* first, const char* second);

// One folder; its parent must exist.
bool directoryCreate(const char* name);
// An absolute folder with every folder above it, those it makes readable
// and writable by the user alone (mode 0700). True when the name ends in a
// folder of this user, itself no symbolic link, which is then made 0700.
bool directoryCreatePrivate(const char* name);
// Removes a file or a symbolic link (never what the link points to).
bool fileRemove(const char* name);
// Removes an empty folder.
bool directoryRemove(const char* name);
// The names in a folder, without "." and "..", in byte order.
bool directoryList(const char* name, std::vector<std::string>& entries);

// Copies a file's bytes and permissions, replacing the target. The copy is
// written beside the target and renamed over it, so a failed copy leaves the
// old target as it was.
bool fileCopy(const char* source, const char* target);
// Renames, replacing a target that is not a folder in one step; between file
// systems the file is copied that way and then the source removed.
bool fileRename(const char* source, const char* target);

// The system's temporary folder ($TMPDIR, else /tmp), ending in '/'.
std::string tempDirectory();
// Creates a new empty file with a unique name in the folder and returns its
// full name; empty on failure.
std::string tempFileCreate(const std::string& directory, const char* prefix);

// The names a save writes to before its file takes its own, in the folder
// of that file: "_mobu000.tmp" to "_mobu3ff.tmp" (i below kTemporaryNames).
constexpr unsigned kTemporaryNames = 0x400;
std::string temporaryName(unsigned i);
// Creates the file, readable and writable by its owner alone, only if
// nothing of that name exists, a link included (which is never followed),
// and opens it for reading and writing ("w+b"): the safe way to take a
// name that a folder others may write could also give to someone else.
// Null when the name is taken or the file cannot be made there.
std::FILE* fileOpenNew(const char* name);

// Saving, as careful editors save: the new contents are written to a file
// beside the one they replace, which then takes its place in one step.

// The file a save of `name` lands in: the name resolved, with a symbolic
// link in its last component followed to the file it names (through any
// chain of links; the file need not exist yet). Empty when the links loop.
std::string saveTargetResolve(const char* name);

// Why a save left the file it would replace alone.
enum class eReplace {
  done,
  readOnly,     // the file is not writable for this process
  notAFile,     // a folder, device, pipe or socket holds the name
  loop,         // the name is a symbolic link that never ends in a file
  taken,        // a link, a folder or another user's file holds the name
  nameTooLong,  // the file's own name has more than NAME_MAX bytes
  failed,       // the folder, the disk or the rename failed
};

// Puts the finished file `replacement` in the place of the file a save of
// `replaced` lands in (saveTargetResolve): a link stays a link and the file
// it names gets the new contents. A file that exists keeps what the save
// does not change: its permission bits, and its owner and group as far as
// this process may set them (the set-user and set-group bits only with
// both). A new file gets the permissions a newly created file gets. A file
// is writable for this process when some write permission bit is set and
// the system grants it write access: a write-protected file (no write bit,
// 0444) is refused even to a process that could override it, as careful
// editors refuse it. The replacement reaches the disk before the rename.
// The replacement is left where it is unless done.
eReplace fileReplace(const char* replacement, const char* replaced);

// Whether an existing file may be written in place under the rule of
// fileReplace; true for a name that does not exist.
bool fileWritable(const char* name);

// What kept a save from its place, in words for a log line ("the file is
// read-only; it is left as it was"); empty for done and failed, which the
// caller says in its own words.
std::string replaceRefusal(eReplace why);

// How a finished save takes its name.
enum class eSaveRule {
  // As fileReplace puts its file in place: through links, keeping the
  // replaced file's permissions, owner and group, refusing one that is
  // write-protected.
  replace,
  // Only where nothing holds the name or a regular file of this process's
  // user does: a link, a folder or another user's file there is never
  // followed, written or replaced. The file gets the permissions a newly
  // created file gets.
  own,
};

// A save in progress. Its bytes go to a file of no name in the folder of
// the file it lands in, which takes the name in one step once it is
// complete and on the disk; until then the folder holds nothing of it, so
// a save that fails, or a process killed or crashing in the middle of one,
// leaves the folder as it was. On a file system that makes no files
// without a name (O_TMPFILE), the save writes a temporary "_mobu000.tmp"
// to "_mobu3ff.tmp" there instead, created for its owner alone, which a
// failed save removes and a killed one leaves behind.
class cFileSave {
 public:
  // Begins a save of `name` under `rule`. Nothing that holds the name is
  // looked at or changed yet.
  cFileSave(const char* name, eSaveRule rule);
  // A save not finished goes, and leaves nothing.
  ~cFileSave();
  cFileSave(const cFileSave&) = delete;
  cFileSave& operator=(const cFileSave&) = delete;

  // done when the save has its file to write; else why not: the name
  // loops (replace), its file name is longer than NAME_MAX bytes, or no
  // file can be made in the folder (failed).
  eReplace state() const { return state_; }
  // The name to open the file by to write it ("w+b", O_TRUNC, as any
  // file): /proc/self/fd/N, which leads to this very file whatever name
  // it has, or the temporary's own name where /proc is missing.
  const std::string& path() const { return path_; }
  // The file the save lands in.
  const std::string& target() const { return target_; }

  // Puts the written file in the target's place under the save's rule:
  // its permissions, its bytes reach the disk, then it takes the name. A
  // name that nothing holds is taken as it is, never replacing what comes
  // there meanwhile. Every writer must have closed (or flushed) the file
  // first. Unless done the target is left as it was, and the save's file
  // stays the save's until keepBeside() or the destructor.
  eReplace finish();
  // Where finish() found the name taken (own), the file is kept beside it
  // under the first free name "<name>-000<extension>" to
  // "<name>-3ff<extension>", never replacing anything: that name, empty
  // when there is none.
  std::string keepBeside();

 private:
  bool nameGive(const std::string& name);

  eSaveRule rule_;
  eReplace state_ = eReplace::failed;
  std::string target_, path_;
  // The file's present name: empty while it has none.
  std::string named_;
  int fd_ = -1;
  bool finished_ = false;
};

// There is no hidden attribute here; it is kept as the extended attribute
// "user.tarnwick.hidden". False when the name does not exist or the file
// system keeps no user attributes.
bool hiddenSet(const char* name, bool hidden);
bool hiddenGet(const char* name);
// Read-only clears every write permission; writable gives the owner write
// permission back.
bool readOnlySet(const char* name, bool readOnly);

// Opens a buffered file in a mode of fopen ("rb", "wb" ...). Reading takes
// regular files only, without waiting on a pipe or opening a device; the
// other modes refuse folders. Null on failure. The descriptor is not
// inherited by children.
std::FILE* fileOpen(const char* name, const char* mode);

// A read-only view of a file from a byte offset to its end.
struct tMappedView {
  void* base = nullptr;          // what mmap returned
  size_t length = 0;             // the mapped length
  const uint8_t* data = nullptr; // byte `offset` of the file
  uint32_t size = 0;             // bytes from there to the end of the file
};
// Fails for missing or empty files, anything but a regular file (no pipe is
// waited on), an offset past the end and files whose rest does not fit 32
// bits.
bool mappedViewOpen(const char* name, uint32_t offset, tMappedView& view);
void mappedViewClose(tMappedView& view);

}  // namespace Tarnwick::Platform
