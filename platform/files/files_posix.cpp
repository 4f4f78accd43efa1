#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>

namespace Tarnwick::Platform {

namespace {

const char kHiddenAttribute[] = "user.tarnwick.hidden";

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return a[i] == 0 && i == b.size();
}

bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` that equals `component` ignoring case; the first in
// byte order so that the answer does not depend on the directory's order.
std::string matchIgnoringCase(const std::string& folder, const std::string& component) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    if (!equalsIgnoringCase(entry->d_name, component)) continue;
    if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  ::closedir(dir);
  return best;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Copies between resolved names; see fileCopy.
bool copyResolved(const std::string& source, const std::string& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  std::string temp = target + ".~XXXXXX";
  int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!writeAll(out, buffer, size_t(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok) ok = ::fchmod(out, st.st_mode & 07777) == 0;
  if (::close(out) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// The text of a symbolic link; false when it cannot be read.
bool linkRead(const std::string& path, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (size_t(n) < buffer.size()) {
      target.assign(buffer.data(), size_t(n));
      return n > 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The rule of fileReplace and fileWritable for an existing file.
bool writableFor(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// What a file created with 0666 gets: the process's umask taken away.
mode_t creationMode() {
  mode_t mask = 022;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = mode_t(value);
        known = true;
        break;
      }
    std::fclose(status);
  }
  if (!known) {
    // Older kernels do not say: read it by setting it back.
    mask = ::umask(022);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

// rename, or between file systems a copy that replaces the target in one
// step and then the source dropped.
bool renameResolved(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  return copyResolved(from, to) && ::unlink(from.c_str()) == 0;
}

// Makes a rename in the folder of `path` last; a failure changes nothing
// that was done.
void folderSync(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) errno = 0;
  ::close(fd);
}

// Whether a save under the rule of fileReplace may put a file in the
// place of `target`, which exists as `old` (not followed).
eReplace replaceAllowed(const std::string& target, const struct stat& old) {
  if (!S_ISREG(old.st_mode)) return eReplace::notAFile;
  if (!writableFor(target, old)) return eReplace::readOnly;
  return eReplace::done;
}

// Makes the open file `fd` (now `own`) ready to take a name: it gets what
// the file it replaces had (`replaced`: permission bits, owner and group as
// far as this process may set them), or what a new file gets, and its
// bytes reach the disk.
bool settle(int fd, const struct stat& own, const struct stat* replaced) {
  mode_t mode;
  if (!replaced) {
    mode = creationMode();
  } else {
    bool ownerKept = own.st_uid == replaced->st_uid && own.st_gid == replaced->st_gid;
    if (!ownerKept) {
      ownerKept = ::fchown(fd, replaced->st_uid, replaced->st_gid) == 0;
      // The group alone, where this user belongs to it.
      if (!ownerKept && ::fchown(fd, uid_t(-1), replaced->st_gid) != 0) errno = 0;
    }
    mode = replaced->st_mode & 07777;
    if (!ownerKept) mode &= ~mode_t(S_ISUID | S_ISGID);
  }
  return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

// Moves a file to a name only while nothing holds it (EEXIST otherwise).
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that: a look first has to do.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The name /proc gives the descriptor, by which the file it stands for is
// opened and linked whatever its own name is; empty without /proc.
std::string descriptorPath(int fd) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::access(path.c_str(), F_OK) == 0 ? path : std::string();
}

std::string hexDigits(unsigned i) {
  char text[8];
  std::snprintf(text, sizeof text, "%03x", i);
  return text;
}


// The first of the names name(0), name(1) ... that `take` could take (a
// name held fails it with EEXIST); empty when it took none.
std::string firstFree(const std::function<std::string(unsigned)>& name,
                      const std::function<bool(const std::string&)>& take) {
  for (unsigned i = 0; i < kTemporaryNames; ++i) {
    std::string candidate = name(i);
    if (take(candidate)) return candidate;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

std::string temporaryName(unsigned i) { return "_mobu" + hexDigits(i) + ".tmp"; }

std::string pathResolve(const char* name) {
  if (!name) return {};
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || present(path)) return path;

  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const bool last = end == path.size();
    const std::string component = path.substr(pos, end - pos);
    if (!component.empty() && component != "." && component != "..") {
      if (present(out + component)) {
        out += component;
      } else {
        std::string match = matchIgnoringCase(out, component);
        if (match.empty()) {
          // Nothing further can exist: keep the rest as written.
          out += path.substr(pos);
          return out;
        }
        out += match;
      }
    } else {
      out += component;
    }
    if (!last) out += '/';
    pos = end + 1;
  }
  return out;
}

bool entryExists(const char* name) {
  struct stat st;
  return name && ::stat(pathResolve(name).c_str(), &st) == 0;
}

bool entryIsDirectory(const char* name) {
  struct stat st;
  return name && ::stat(pathResolve(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryIsFile(const char* name) {
  struct stat st;
  return name && ::stat(pathResolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool entryIsRealDirectory(const char* name) {
  struct stat st;
  return name && ::lstat(pathResolve(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryPresent(const char* name) {
  struct stat st;
  return name && ::lstat(pathResolve(name).c_str(), &st) == 0;
}

bool entrySame(const char* first, const char* second) {
  struct stat a, b;
  return first && second && ::lstat(pathResolve(first).c_str(), &a) == 0 &&
         ::lstat(pathResolve(second).c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool directoryCreate(const char* name) {
  return name && *name && ::mkdir(pathResolve(name).c_str(), 0777) == 0;
}

bool directoryCreatePrivate(const char* name) {
  if (!name || name[0] != '/') return false;
  const std::string path = name;
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos || at + 1 == path.size()) break;
  }
  std::string last = path;
  while (last.size() > 1 && last.back() == '/') last.pop_back();
  struct stat st;
  if (::lstat(last.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(last.c_str(), 0700) == 0;
}

bool fileRemove(const char* name) {
  if (!name) return false;
  const std::string path = pathResolve(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool directoryRemove(const char* name) {
  return name && ::rmdir(pathResolve(name).c_str()) == 0;
}

bool directoryList(const char* name, std::vector<std::string>& entries) {
  entries.clear();
  if (!name) return false;
  DIR* dir = ::opendir(pathResolve(name).c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end());
  return true;
}

bool fileCopy(const char* source, const char* target) {
  if (!source || !target || !*target) return false;
  return copyResolved(pathResolve(source), pathResolve(target));
}

bool fileRename(const char* source, const char* target) {
  if (!source || !target || !*source || !*target) return false;
  // Between file systems folders are not carried across.
  return renameResolved(pathResolve(source), pathResolve(target));
}

std::string tempDirectory() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = (env && *env) ? env : "/tmp";
  const char lastChar = dir.back();
  if (lastChar != '/' && lastChar != ':' && lastChar != '\\') dir += '/';
  return dir;
}

std::string tempFileCreate(const std::string& directory, const char* prefix) {
  std::string name = pathResolve(directory.c_str()) + (prefix ? prefix : "") + "XXXXXX.tmp";
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

std::FILE* fileOpenNew(const char* name) {
  if (!name || !*name) return nullptr;
  const std::string path = pathResolve(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w+b");
  if (!file) {
    ::close(fd);
    ::unlink(path.c_str());
  }
  return file;
}

std::string saveTargetResolve(const char* name) {
  if (!name || !*name) return {};
  std::string path = pathResolve(name);
  // As many links as the system itself follows before it calls it a loop.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target;
    if (!linkRead(path, target)) return path;
    if (target.front() != '/') {
      const size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  return {};
}

bool fileWritable(const char* name) {
  if (!name) return false;
  const std::string path = pathResolve(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return writableFor(path, st);
}

eReplace fileReplace(const char* replacement, const char* replaced) {
  if (!replacement || !replaced || !*replacement || !*replaced) return eReplace::failed;
  const std::string target = saveTargetResolve(replaced);
  if (target.empty()) return eReplace::loop;
  const std::string from = pathResolve(replacement);
  struct stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return eReplace::failed;
  if (exists)
    if (const eReplace allowed = replaceAllowed(target, old); allowed != eReplace::done) return allowed;

  // The replacement itself, never a link put in its place.
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return eReplace::failed;
  struct stat own;
  const bool ok = ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && settle(fd, own, exists ? &old : nullptr);
  ::close(fd);
  if (!ok || !renameResolved(from, target)) return eReplace::failed;
  folderSync(target);
  return eReplace::done;
}

std::string replaceRefusal(eReplace why) {
  switch (why) {
    case eReplace::readOnly: return "the file is read-only; it is left as it was";
    case eReplace::notAFile: return "it is not a file";
    case eReplace::loop: return "its symbolic links lead round in a loop";
    case eReplace::taken: return "a link, a folder or another user's file holds the name";
    case eReplace::nameTooLong:
      return "its file name is longer than the " + std::to_string(NAME_MAX) + " bytes a file name may have";
    case eReplace::done:
    case eReplace::failed: break;
  }
  return {};
}

cFileSave::cFileSave(const char* name, eSaveRule rule) : rule_(rule) {
  if (!name || !*name) return;
  target_ = rule == eSaveRule::replace ? saveTargetResolve(name) : pathResolve(name);
  if (target_.empty()) {
    state_ = eReplace::loop;
    return;
  }
  const std::string folder = target_.substr(0, target_.rfind('/') + 1);
  if (target_.size() - folder.size() > NAME_MAX) {
    state_ = eReplace::nameTooLong;
    return;
  }
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    path_ = descriptorPath(fd_);
    // Only /proc can give a file of no name a name.
    if (path_.empty()) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) {
    named_ = firstFree([&](unsigned i) { return folder + temporaryName(i); },
                       [this](const std::string& candidate) {
                         fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                         return fd_ >= 0;
                       });
    if (fd_ < 0) return;
    path_ = descriptorPath(fd_);
    if (path_.empty()) path_ = named_;
  }
  state_ = eReplace::done;
}

cFileSave::~cFileSave() {
  if (!finished_ && !named_.empty()) ::unlink(named_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

bool cFileSave::nameGive(const std::string& name) {
  const bool given = named_.empty()
                         ? ::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                         : renameNoReplace(named_, name);
  if (given) named_ = name;
  return given;
}

eReplace cFileSave::finish() {
  if (state_ != eReplace::done || finished_) return state_;
  struct stat old, own;
  const bool exists = ::lstat(target_.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return eReplace::failed;
  if (exists) {
    const eReplace allowed = rule_ == eSaveRule::replace ? replaceAllowed(target_, old)
                             : S_ISREG(old.st_mode) && old.st_uid == ::geteuid() ? eReplace::done
                                                                                 : eReplace::taken;
    if (allowed != eReplace::done) return allowed;
  }
  const bool kept = exists && rule_ == eSaveRule::replace;
  if (::fstat(fd_, &own) != 0 || !settle(fd_, own, kept ? &old : nullptr)) return eReplace::failed;
  if (exists) {
    // Only a rename replaces a name, and it moves a file that has one.
    const std::string folder = target_.substr(0, target_.rfind('/') + 1);
    if (named_.empty() && firstFree([&](unsigned i) { return folder + temporaryName(i); },
                                    [this](const std::string& candidate) { return nameGive(candidate); })
                              .empty())
      return eReplace::failed;
    if (::rename(named_.c_str(), target_.c_str()) != 0) return eReplace::failed;
    named_ = target_;
  } else if (!nameGive(target_)) {
    // Something took the name meanwhile, and stays.
    return errno == EEXIST && rule_ == eSaveRule::own ? eReplace::taken : eReplace::failed;
  }
  finished_ = true;
  folderSync(target_);
  return eReplace::done;
}

std::string cFileSave::keepBeside() {
  struct stat own;
  if (state_ != eReplace::done || finished_ || ::fstat(fd_, &own) != 0 || !settle(fd_, own, nullptr)) return {};
  const size_t start = target_.rfind('/') + 1;
  size_t dot = target_.rfind('.');
  if (dot == std::string::npos || dot <= start) dot = target_.size();
  const std::string kept = firstFree(
      [&](unsigned i) { return target_.substr(0, dot) + "-" + hexDigits(i) + target_.substr(dot); },
      [this](const std::string& candidate) { return nameGive(candidate); });
  if (kept.empty()) return {};
  finished_ = true;
  folderSync(kept);
  return kept;
}

bool hiddenSet(const char* name, bool hidden) {
  if (!name) return false;
  const std::string path = pathResolve(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (hidden) return ::setxattr(path.c_str(), kHiddenAttribute, "1", 1, 0) == 0;
  return ::removexattr(path.c_str(), kHiddenAttribute) == 0 || errno == ENODATA;
}

bool hiddenGet(const char* name) {
  if (!name) return false;
  char value[4];
  return ::getxattr(pathResolve(name).c_str(), kHiddenAttribute, value, sizeof value) > 0;
}

bool readOnlySet(const char* name, bool readOnly) {
  if (!name) return false;
  const std::string path = pathResolve(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
}

std::FILE* fileOpen(const char* name, const char* mode) {
  if (!name || !mode || !*name) return nullptr;
  const std::string path = pathResolve(name);
  if (mode[0] != 'r' || std::strchr(mode, '+')) {
    std::string flags(mode);
    flags += 'e';  // close on exec
    std::FILE* file = std::fopen(path.c_str(), flags.c_str());
    if (!file) return nullptr;
    struct stat st;
    if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
      std::fclose(file);
      return nullptr;
    }
    return file;
  }
  // Reading takes regular files only. A device is not even opened (that
  // alone may act on it), and the open itself does not wait, so a pipe
  // with no writer, or one put in the file's place meanwhile, never
  // blocks.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    file = ::fdopen(fd, mode);
  if (!file) ::close(fd);
  return file;
}

bool mappedViewOpen(const char* name, uint32_t offset, tMappedView& view) {
  view = tMappedView{};
  if (!name) return false;
  // As fileOpen reads: no device is opened, no pipe waited on.
  const std::string path = pathResolve(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      uint64_t(offset) > uint64_t(st.st_size) || uint64_t(st.st_size) - offset > UINT32_MAX) {
    ::close(fd);
    return false;
  }
  const uint64_t fileSize = uint64_t(st.st_size);
  const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
  const uint64_t start = offset - offset % page;
  view.size = uint32_t(fileSize - offset);
  if (fileSize > start) {
    view.length = size_t(fileSize - start);
    void* base = ::mmap(nullptr, view.length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
    ::close(fd);  // the mapping keeps the file
    if (base == MAP_FAILED) {
      view = tMappedView{};
      return false;
    }
    view.base = base;
    view.data = static_cast<const uint8_t*>(base) + (offset - start);
  } else {
    // The offset is the end of a file whose size is a whole number of pages:
    // an empty view with nothing to map.
    ::close(fd);
    static const uint8_t empty = 0;
    view.data = &empty;
  }
  return true;
}

void mappedViewClose(tMappedView& view) {
  if (view.base) ::munmap(view.base, view.length);
  view = tMappedView{};
}

}  // namespace Tarnwick::Platform
