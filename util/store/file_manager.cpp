/*
 * Finds, opens and changes files across a list of stores, using a root folder and a list of search
 * paths. Lookups go through find(), which builds candidate names and asks holder() which store has
 * each one; stores added later are asked first. Opening for writing and the operations that change
 * files skip the search and go through writable() to the front store alone, failing if it is
 * missing or read-only. Folder texts are brought to one form by folderForm() before they are
 * stored or compared, so paths can be joined by plain concatenation.
 */
#include "util/store/file_manager.h"

#include <algorithm>
#include <cstring>

#include "util/store/store_system.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Util {

namespace {

// The C locale's classes, whatever the process locale is.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Covers all printable ASCII characters except letters, digits and the space.
bool isPunct(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The colon counts, so folderForm() leaves "c:" as it is.
bool isSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

// A colon anywhere makes a name absolute, not just one after a drive letter.
bool isAbsolute(const std::string& s) {
  return !s.empty() && (s[0] == '/' || s[0] == '\\' || s.find(':') != std::string::npos);
}

}  // namespace

// "maps" becomes "maps\", "maps/" stays, and null or empty text gives an empty string, which adds
// nothing when joined.
std::string cFileManager::folderForm(const char* text) {
  std::string s = text ? text : "";
  if (!s.empty() && !isSeparator(s.back())) s += '\\';
  return s;
}

// writable() looks only at the front of the list, so the store for writing has to be added before
// any other.
cFileManager::cFileManager() { stores_.emplace_back(cStoreSystem::create("", false)); }

cFileManager::~cFileManager() {
  stores_.clear();
  paths_.clear();
  root_.clear();
}

cFileManager* cFileManager::instance() {
  static tProcessPointer<cFileManager> holder;
  return holder.get("FileManager");
}

// Appends lower-case words to the list without clearing it, and answers where it stopped: at a
// closing bracket or at the end of the text. "*.TGA;png)maps" gives "tga" and "png" and a pointer
// to ")maps". Since a dot separates too, "tar.gz" counts as two words.
const char* cFileManager::extensionListParse(const char* text, std::vector<std::string>& words) {
  if (!text) return text;
  std::string word;
  const char* p = text;
  for (; *p && *p != ')'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isSpace(c) || isPunct(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += lower(*p);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return p;
}

cStore* cFileManager::writable() const {
  if (stores_.empty() || stores_.front()->isReadOnly()) return nullptr;
  return stores_.front().get();
}

// Goes from the newest store to the oldest, so a file in a later store hides one of the same name
// in an earlier store.
cStore* cFileManager::holder(const std::string& name) const {
  for (auto it = stores_.rbegin(); it != stores_.rend(); ++it)
    if ((*it)->exists(name.c_str())) return it->get();
  return nullptr;
}

// Answers null for every failure, including a cFileException thrown on the way. Any mode other
// than eOpenWrite needs a file that find() can locate.
cRefPtr<cFile> cFileManager::open(const char* name, const char* extensions, int mode, int offset) {
  if (!name) return nullptr;
  try {
    if (mode == cStore::eOpenWrite) {
      cStore* store = writable();
      if (!store) return nullptr;
      std::string target = name;
      // For writing, the text is appended as it stands and not parsed as a list: "log" with "txt"
      // gives "log.txt".
      if (extensions) target += std::string(".") + extensions;
      return store->open(target.c_str(), mode, offset);
    }
    std::string found;
    cStore* store = nullptr;
    if (!find(name, extensions, found, store)) return nullptr;
    return store->open(found.c_str(), mode, offset);
  } catch (const cFileException&) {
    return nullptr;
  }
}

cRefPtr<cFile> cFileManager::open(const char* name, int mode, int offset) {
  return open(name, nullptr, mode, offset);
}

cRefPtr<cFile> cFileManager::openOrThrow(const char* name, const char* extensions, int mode) {
  cRefPtr<cFile> file = open(name, extensions, mode, 0);
  if (!file) throw cFileException{0, 0};
  return file;
}

cRefPtr<cFile> cFileManager::openOrThrow(const char* name, int mode) { return openOrThrow(name, nullptr, mode); }

cRefPtr<cFile> cFileManager::openInStore(const char* name, const char* extensions, char* path, unsigned size,
                                         int mode) {
  std::string found;
  cStore* store = nullptr;
  const bool ok = find(name, extensions, found, store);
  if (path && size > 0) {
    // Cut to fit with its terminator: a name of 10 characters in a buffer of 8 leaves 7. A failed
    // search leaves an empty string.
    const size_t n = ok ? std::min<size_t>(found.size(), size - 1) : 0;
    std::memcpy(path, found.data(), n);
    path[n] = 0;
  }
  if (!ok) return nullptr;
  // Opens by the full name, so a cut `path` does not matter here.
  return store->open(found.c_str(), mode, 0);
}

bool cFileManager::exists(const char* name, const char* extensions, std::string& found) {
  cStore* store = nullptr;
  return find(name, extensions, found, store);
}

// Tries the name as given, then name and extension combinations along the search paths, and stops
// at the first hit. `found` and `store` are set only on success.
bool cFileManager::find(const char* name, const char* extensions, std::string& found, cStore*& store) {
  if (!name) return false;
  auto present = [&](const std::string& candidate) {
    if (cStore* s = holder(candidate)) {
      found = candidate;
      store = s;
      return true;
    }
    return false;
  };
  if (present(name)) return true;

  std::string stem = name;
  std::vector<std::string> extensionsTried;
  // With a list, the name keeps any extension of its own: "a.b" with "tga" tries "a.b.tga".
  // Without one, the name's extension is split off and lowered: "maps/a.TGA" becomes "maps/a" and
  // "tga". A dot in a folder name does not count, because the last separator is then found first.
  if (extensions) {
    extensionListParse(extensions, extensionsTried);
    std::sort(extensionsTried.begin(), extensionsTried.end());
  } else {
    const size_t cut = stem.find_last_of(":/\\.");
    if (cut != std::string::npos && stem[cut] == '.') {
      extensionListParse(stem.c_str() + cut + 1, extensionsTried);
      stem.resize(cut);
    }
  }

  // An absolute name is not combined with the root or the search paths.
  if (!stem.empty() && isAbsolute(stem)) {
    for (const std::string& e : extensionsTried)
      if (present(stem + "." + e)) return true;
    return false;
  }

  // set_intersection() below needs sorted input, and words taken from the name itself have not
  // been sorted yet.
  std::vector<std::string> sorted = extensionsTried;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& path : paths_) {
    const std::string base = isAbsolute(path) ? std::string() : root_;
    if (!path.empty() && path[0] == '(') {
      // A filtered path: only the extensions both lists hold, in order, and
      // never the bare name (the entry text is not a folder).
      std::vector<std::string> filter;
      const char* end = extensionListParse(path.c_str() + 1, filter);
      std::sort(filter.begin(), filter.end());
      // If the bracket is never closed, the parser has used up the whole entry and the folder is
      // empty.
      const std::string folder = *end == ')' ? end + 1 : end;
      std::vector<std::string> both;
      // The entry "(png,tga)art\" with the extensions "jpg tga" leaves "tga", so only the stem
      // with ".tga" is tried in "art\".
      std::set_intersection(filter.begin(), filter.end(), sorted.begin(), sorted.end(), std::back_inserter(both));
      for (const std::string& e : both)
        if (present(base + folder + stem + "." + e)) return true;
      continue;
    }
    for (const std::string& e : extensionsTried)
      if (present(base + path + stem + "." + e)) return true;
    // The stem without an extension comes last in each folder. An empty name is left out, as the
    // candidate would be the folder itself.
    if (*name && present(base + path + stem)) return true;
  }
  return false;
}

bool cFileManager::textRead(const char* name, std::string& text) {
  cRefPtr<cFile> file = open(name, nullptr, cStore::eOpenRead, 0);
  if (!file) return false;
  const unsigned size = file->size();
  // Read in pieces so that a size the data does not back (a damaged
  // archive entry) never allocates more than the bytes that came.
  std::string bytes;
  bytes.reserve(std::min(size, 1u << 20));
  while (bytes.size() < size) {
    const unsigned piece = std::min<unsigned>(size - unsigned(bytes.size()), 1u << 16);
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    const unsigned got = file->read(bytes.data() + at, piece);
    // Drops the part of the piece that was not filled, and limits a count larger than the one
    // asked for.
    bytes.resize(at + std::min(got, piece));
    if (got == 0) break;
  }
  // A short read fails, and `text` keeps its old content.
  if (bytes.size() != size) return false;
  text = std::move(bytes);
  return true;
}

bool cFileManager::textWrite(const char* name, const std::string& text) {
  cRefPtr<cFile> file = open(name, nullptr, cStore::eOpenWrite, 0);
  if (!file) return false;
  // Flushing too, so that a full disk is reported here.
  return file->write(text.data(), unsigned(text.size())) && file->flush();
}

bool cFileManager::textRead(const char* name, const char* extensions, std::string& text) {
  std::string found;
  if (!exists(name, extensions, found)) return false;
  return textRead(found.c_str(), text);
}

bool cFileManager::rootSet(const char* root) {
  root_ = folderForm(root);
  return true;
}

const std::string& cFileManager::root() { return root_; }

void cFileManager::pathAdd(const char* path) {
  std::string p = folderForm(path);
  // A path already present keeps its place, which matters because find() goes through the list in
  // order.
  if (std::find(paths_.begin(), paths_.end(), p) == paths_.end()) paths_.push_back(std::move(p));
}

void cFileManager::pathAddIfDirectory(const char* path) {
  if (path && isDirectory(path)) pathAdd(path);
}

void cFileManager::pathRemove(const char* path) {
  // Brought to the stored form first, so "maps" removes the entry "maps\".
  const std::string p = folderForm(path);
  paths_.erase(std::remove(paths_.begin(), paths_.end(), p), paths_.end());
}

int cFileManager::pathCount() { return int(paths_.size()); }

const char* cFileManager::path(int index) {
  if (index < 0 || index >= int(paths_.size())) return nullptr;
  // The pointer refers to the stored string and is valid only until that entry is changed or
  // removed.
  return paths_[size_t(index)].c_str();
}

void cFileManager::storeAdd(cStore* store) {
  if (store) stores_.emplace_back(store);
}

void cFileManager::storeRemove(cStore* store) {
  if (!store) return;
  // Keep the store alive until the list no longer refers to it.
  cRefPtr<cStore> keep(store);
  stores_.erase(std::remove(stores_.begin(), stores_.end(), keep), stores_.end());
}

bool cFileManager::directoryCreate(const char* name) {
  cStore* s = writable();
  return s && s->directoryCreate(name);
}

std::string cFileManager::tempFileName() {
  cStore* s = writable();
  return s ? s->tempFileName() : std::string();
}

std::string cFileManager::tempPath() {
  cStore* s = writable();
  return s ? s->tempPath() : std::string();
}

std::string cFileManager::tempNameFor(const char* path) {
  cStore* s = writable();
  return s ? s->tempNameFor(path) : std::string();
}

bool cFileManager::exists(const char* name) { return name && holder(name) != nullptr; }

bool cFileManager::isDirectory(const char* name) {
  if (!name) return false;
  cStore* s = holder(name);
  return s && s->isDirectory(name);
}

// Like the other changing operations here, this reaches only the front store. A file of the same
// name in an added store remains, and exists() can still answer true afterwards.
bool cFileManager::remove(const char* name) {
  cStore* s = writable();
  return s && s->remove(name);
}

bool cFileManager::copy(const char* source, const char* target) {
  cStore* s = writable();
  return s && s->copy(source, target);
}

bool cFileManager::move(const char* source, const char* target) {
  cStore* s = writable();
  return s && s->move(source, target);
}

bool cFileManager::replace(const char* replacement, const char* replaced) {
  cStore* s = writable();
  return s && s->replace(replacement, replaced);
}

bool cFileManager::swap(const char* first, const char* second) {
  cStore* s = writable();
  return s && s->swap(first, second);
}

bool cFileManager::hiddenSet(const char* name, bool hidden) {
  cStore* s = writable();
  return s && s->hiddenSet(name, hidden);
}

bool cFileManager::readOnlySet(const char* name, bool readOnly) {
  cStore* s = writable();
  return s && s->readOnlySet(name, readOnly);
}

}  // namespace Tarnwick::Util
