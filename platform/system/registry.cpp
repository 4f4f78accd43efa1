/*
 * Stores keys and named text values in one text file per hive. An operation reads and parses the
 * whole file, works on that copy in memory and, when it changed something, prints the copy and
 * replaces the file. Nothing is cached between calls, so an edit made to the file by hand is seen
 * by the next one. hiveLock is held from load to store, which keeps threads of this process from
 * overwriting each other's changes. Keys form a flat list of full paths; the tree exists only
 * through comparison of those paths.
 */
#include "platform/system/registry.h"
#include "platform/system/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Tarnwick::Platform {

namespace {

constexpr const char* kHiveFile = "registry";
// A hive is a handful of keys; anything far larger is not one of ours.
constexpr long kHiveMaxBytes = 4 * 1024 * 1024;

struct tValue {
  // Empty for the key's default value, which the file writes as @.
  std::string name;
  std::string text;
};
struct tKey {
  // Normalised, in the spelling it was first given; comparisons ignore ASCII case.
  std::string path;
  std::vector<tValue> values;
};
using tHive = std::vector<tKey>;

// Guards rootOverride_ as well as the files. It is not recursive, so code that runs under it must
// use the internal helpers and not the public functions.
std::mutex hiveLock;
// Index 1 is the machine hive, 0 the other; an empty string means the default folder.
std::string rootOverride_[2];

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Below: `path` lies strictly under `key`.
bool isBelow(const std::string& path, const std::string& key) {
  // The separator test keeps siblings apart: "AB\C" is not below "A", because its second character
  // is not a backslash. A path needs at least one character after the separator.
  if (path.size() <= key.size() + 1 || path[key.size()] != '\\') return false;
  return sameText(path.substr(0, key.size()), key);
}

// A key path: components separated by single '\', none empty, no control
// characters or brackets. Leading and trailing '\' are dropped.
bool normaliseKey(const char* key, std::string& out) {
  if (!key) return false;
  std::string k(key);
  size_t b = 0, e = k.size();
  while (b < e && k[b] == '\\') ++b;
  while (e > b && k[e - 1] == '\\') --e;
  k = k.substr(b, e - b);
  if (k.empty()) return false;
  for (size_t i = 0; i < k.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(k[i]);
    if (c < 0x20 || c == 0x7f || c == '[' || c == ']') return false;
    // Only inner doubles get this far, since the ends were trimmed: "\A\B\" becomes "A\B", while
    // "A\\B" is refused.
    if (c == '\\' && i + 1 < k.size() && k[i + 1] == '\\') return false;
  }
  out = k;
  return true;
}

std::string defaultRoot(eRegistryHive hive) {
  if (hive == eRegistryHive::machine) return "/etc/Tarnwick/";
  return userProductFolder("XDG_CONFIG_HOME", ".config");
}

std::string rootOf(eRegistryHive hive) {
  // Reads the override, so the caller holds hiveLock.
  const std::string& o = rootOverride_[hive == eRegistryHive::machine ? 1 : 0];
  if (!o.empty()) return o.back() == '/' ? o : o + "/";
  return defaultRoot(hive);
}

// --- text form -------------------------------------------------------------

std::string quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    switch (c) {
      // These escapes keep a value on one line, which the line-based parser depends on; unquote
      // must undo each one added here.
      case '\\': q += "\\\\"; break;
      case '"': q += "\\\""; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default: q += c;
    }
  }
  return q + "\"";
}

// Reads a quoted text at line[i]; moves i past the closing quote.
bool unquote(const std::string& line, size_t& i, std::string& out) {
  if (i >= line.size() || line[i] != '"') return false;
  out.clear();
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\') {
      if (++i >= line.size()) return false;
      switch (line[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Covers the escaped backslash and quote; an unknown escape gives the character itself.
        default: out += line[i];
      }
    } else {
      out += c;
    }
  }
  // The line ended before the closing quote; the caller then drops the whole line.
  return false;
}

void skipBlanks(const std::string& line, size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
}

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = lower(c);
  return out;
}

// A hive file may hold many keys and values (up to kHiveMaxBytes of them):
// keys and value names are found through indexes by their lower-case text,
// never by walking what was read before.
tHive parse(const std::string& text) {
  tHive hive;
  std::unordered_map<std::string, size_t> keys;
  // Runs parallel to hive: values[n] maps lower-case value names to positions in hive[n].values,
  // so both must grow together.
  std::vector<std::unordered_map<std::string, size_t>> values;
  bool inKey = false;
  size_t current = 0;  // the key that lines belong to while inKey
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t i = 0;
    skipBlanks(line, i);
    if (i >= line.size() || line[i] == ';' || line[i] == '#') continue;
    if (line[i] == '[') {
      size_t close = line.rfind(']');
      std::string path;
      // Cleared before the header is checked, so that lines under a malformed header are dropped
      // and do not land in the key before it.
      inKey = false;
      if (close == std::string::npos || close <= i) continue;
      if (!normaliseKey(line.substr(i + 1, close - i - 1).c_str(), path)) continue;
      // A repeated header finds the first entry, and its values merge into that key: "[A]" and
      // later "[a]" give one key, spelled "A".
      const auto [at, added] = keys.emplace(lowered(path), hive.size());
      if (added) {
        hive.push_back(tKey{path, {}});
        values.emplace_back();
      }
      current = at->second;
      inKey = true;
      continue;
    }
    if (!inKey) continue;
    std::string name, value;
    if (line[i] == '@') {
      // The name stays empty, which marks the default value; a quoted empty name is refused below.
      ++i;
    } else if (!unquote(line, i, name) || name.empty() || name.find('\0') != std::string::npos) {
      // A name with a zero byte could never be asked for.
      continue;
    }
    skipBlanks(line, i);
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    skipBlanks(line, i);
    // Whatever follows the closing quote is ignored.
    if (!unquote(line, i, value)) continue;
    std::vector<tValue>& list = hive[current].values;
    // For a duplicate name the last text wins, but the place and spelling of the first stay.
    const auto [at, added] = values[current].emplace(lowered(name), list.size());
    if (added)
      list.push_back(tValue{name, value});
    else
      list[at->second].text = value;
  }
  return hive;
}

// Writes only what parse keeps, so comments and skipped lines of the old file are lost on the next
// store. A key without values still gets its header and so survives.
std::string print(const tHive& hive) {
  std::string out = "; Tarnwick registry hive\n";
  for (const tKey& k : hive) {
    out += "\n[" + k.path + "]\n";
    for (const tValue& v : k.values)
      out += (v.name.empty() ? std::string("@") : quote(v.name)) + "=" + quote(v.text) + "\n";
  }
  return out;
}

// --- files -----------------------------------------------------------------

// Missing hive: true with an empty hive. Unreadable or oversized: false.
bool load(eRegistryHive which, tHive& hive) {
  hive.clear();
  std::string file = rootOf(which) + kHiveFile;
  FILE* f = std::fopen(file.c_str(), "rb");
  // A missing file or folder counts as an empty hive, which lets the first write create it. Other
  // errors, such as denied access, fail.
  if (!f) return errno == ENOENT || errno == ENOTDIR;
  std::string text;
  char buffer[4096];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    // Tested after each chunk, so an oversized file is given up at most 4096 bytes past the limit.
    // A file of exactly the limit still loads.
    if (static_cast<long>(text.size()) > kHiveMaxBytes) {
      ok = false;
      break;
    }
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (ok) hive = parse(text);
  return ok;
}

bool makeFolders(const std::string& folder) {
  std::string partial;
  size_t i = 0;
  while (i < folder.size()) {
    // Searching from i + 1 steps over the slash just handled: "/etc/Tarnwick/" tries "/etc", then
    // "/etc/Tarnwick", then the full text, which by then exists.
    size_t slash = folder.find('/', i + 1);
    if (slash == std::string::npos) slash = folder.size();
    partial = folder.substr(0, slash);
    i = slash;
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // EEXIST is also what mkdir reports for a plain file, so the end result must be checked to be a
  // folder.
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool store(eRegistryHive which, const tHive& hive) {
  std::string root = rootOf(which);
  if (!makeFolders(root)) return false;
  std::string file = root + kHiveFile;
  // The temporary file lies in the same folder, because rename replaces a file in one step only
  // within a file system. A reader then sees either the old hive or the new one, never half of it.
  std::string temp = file + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  std::string text = print(hive);
  const char* p = text.data();
  size_t left = text.size();
  // mkostemp creates the file for its owner alone; this lets other users read the hive.
  bool ok = fchmod(fd, 0644) == 0;
  while (ok && left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), file.c_str()) != 0) ok = false;
  // On failure the previous hive file is still in place, and only the temporary one goes.
  if (!ok) unlink(temp.c_str());
  return ok;
}

tKey* findKey(tHive& hive, const std::string& path) {
  for (tKey& k : hive)
    if (sameText(k.path, path)) return &k;
  return nullptr;
}

std::string valueName(const char* name) { return name ? std::string(name) : std::string(); }

bool validValueName(const std::string& name) {
  for (char c : name)
    if (c == 0) return false;
  return true;
}

}  // namespace

// Works on text alone: no file, no lock. Applying it to its own output changes nothing.
std::string registryHiveRewrite(const std::string& text) { return print(parse(text)); }

std::string registryRoot(eRegistryHive hive) {
  std::lock_guard<std::mutex> lock(hiveLock);
  return rootOf(hive);
}

void registryRootSet(eRegistryHive hive, const char* folder) {
  std::lock_guard<std::mutex> lock(hiveLock);
  // Null or an empty folder brings back the default. The folder is not checked here; it is used
  // from the next operation on.
  rootOverride_[hive == eRegistryHive::machine ? 1 : 0] = folder ? folder : "";
}

namespace {

// Normalises the key, then loads the hive under the lock and hands both to
// `use`; a bad key or an unreadable hive gives R's empty value.
template <class R, class F>
R withHive(eRegistryHive which, const char* key, F&& use) {
  std::string path;
  if (!normaliseKey(key, path)) return R();
  std::lock_guard<std::mutex> lock(hiveLock);
  tHive hive;
  // Stopping here also protects the file: a change applied to an empty hive after a failed read
  // would be stored over the real contents.
  if (!load(which, hive)) return R();
  return use(hive, path);
}

}  // namespace

bool registryKeyExists(eRegistryHive which, const char* key) {
  return withHive<bool>(which, key, [](tHive& hive, const std::string& path) {
    // A parent that is only implied counts too: with just "A\B" stored, "A" exists, although
    // findKey does not find it and it has no values.
    for (const tKey& k : hive)
      if (sameText(k.path, path) || isBelow(k.path, path)) return true;
    return false;
  });
}

// A null name asks for the default value. When the result is false, `value` is left as it was.
bool registryValueGet(eRegistryHive which, const char* key, const char* name, std::string& value) {
  return withHive<bool>(which, key, [&](tHive& hive, const std::string& path) {
    tKey* k = findKey(hive, path);
    if (!k) return false;
    const std::string n = valueName(name);
    for (const tValue& v : k->values)
      if (sameText(v.name, n)) {
        value = v.text;
        return true;
      }
    return false;
  });
}

std::vector<std::string> registryValueNames(eRegistryHive which, const char* key) {
  return withHive<std::vector<std::string>>(which, key, [](tHive& hive, const std::string& path) {
    std::vector<std::string> names;
    if (tKey* k = findKey(hive, path))
      for (const tValue& v : k->values) names.push_back(v.name);
    return names;
  });
}

std::vector<std::string> registryKeyNames(eRegistryHive which, const char* key) {
  return withHive<std::vector<std::string>>(which, key, [](tHive& hive, const std::string& path) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const tKey& k : hive) {
      if (!isBelow(k.path, path)) continue;
      // Cuts out the direct child: below "A", "A\B\C" gives "B\C" and then "B". A further "A\b"
      // adds nothing, as `seen` holds lower-case names.
      std::string name = k.path.substr(path.size() + 1);
      name = name.substr(0, name.find('\\'));
      if (seen.insert(lowered(name)).second) names.push_back(name);
    }
    return names;
  });
}

bool registryKeyCreate(eRegistryHive which, const char* key) {
  return withHive<bool>(which, key, [&](tHive& hive, const std::string& path) {
    // An existing key is a success without a write. One that is only implied by a deeper path is
    // not found here and gets an entry of its own.
    if (findKey(hive, path)) return true;
    hive.push_back(tKey{path, {}});
    return store(which, hive);
  });
}

bool registryValueSet(eRegistryHive which, const char* key, const char* name, const char* value) {
  const std::string n = valueName(name);
  // An empty value is allowed, a null one is not; removal goes through registryValueDelete.
  if (!value || !validValueName(n)) return false;
  return withHive<bool>(which, key, [&](tHive& hive, const std::string& path) {
    tKey* k = findKey(hive, path);
    if (!k) {
      hive.push_back(tKey{path, {}});
      // Taken after the push, which may move the elements; the hive does not grow again while k is
      // in use.
      k = &hive.back();
    }
    bool replaced = false;
    for (tValue& v : k->values)
      if (sameText(v.name, n)) {
        v.text = value;
        replaced = true;
      }
    if (!replaced) k->values.push_back(tValue{n, value});
    return store(which, hive);
  });
}

bool registryValueDelete(eRegistryHive which, const char* key, const char* name) {
  return withHive<bool>(which, key, [&](tHive& hive, const std::string& path) {
    tKey* k = findKey(hive, path);
    if (!k) return false;
    const std::string n = valueName(name);
    for (size_t i = 0; i < k->values.size(); ++i)
      if (sameText(k->values[i].name, n)) {
        k->values.erase(k->values.begin() + static_cast<long>(i));
        // Leaves right after the erase, which shifted the indexes behind i. The key stays, even
        // with no values left.
        return store(which, hive);
      }
    return false;
  });
}

bool registryKeyDelete(eRegistryHive which, const char* key) {
  return withHive<bool>(which, key, [&](tHive& hive, const std::string& path) {
    tHive kept;
    for (tKey& k : hive)
      if (!sameText(k.path, path) && !isBelow(k.path, path)) kept.push_back(std::move(k));
    // Moving keys out does not shrink `hive`, so equal sizes mean that nothing matched; the file
    // is then left alone.
    if (kept.size() == hive.size()) return false;
    return store(which, kept);
  });
}

}  // namespace Tarnwick::Platform
