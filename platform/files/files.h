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
// Creates the file only if nothing of that name exists, a link included
// (which is never followed): the safe way to take a name tempNameFor gave. 1: created;
// 0: the name is taken; -1: it cannot be created there.
int fileCreateExclusive(const char* name);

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
