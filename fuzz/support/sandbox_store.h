// The file manager of a fuzz target that reads files by name: files made of
// fuzz input, held in memory, and nothing else. Commands, properties and
// stored names in a fuzz input may name any path ("/dev/stdin", a folder, a
// file of the machine): none of them may reach the machine's files, and
// nothing may be written there. So the operating system's store is taken out
// of the process's file manager and a read-only store of named blocks takes
// its place.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/read_only_store.h"
#include "util/base/refcount.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store.h"

namespace Tarnwick::Fuzz {

class cSandboxStore : public Test::cReadOnlyStore {
 public:
  // The store of the process's file manager, made on first use; from then on
  // it is the file manager's only store.
  static cSandboxStore& instance() {
    static cSandboxStore* store = [] {
      auto* made = new cSandboxStore;
      made->addRef();  // held here for the whole run
      Util::cFileManager* manager = Util::cFileManager::instance();
      // The operating system's store answers for its root folder.
      std::string found;
      Util::cStore* system = nullptr;
      while (manager->find("/", nullptr, found, system) && system) {
        manager->storeRemove(system);
        system = nullptr;
      }
      manager->storeAdd(made);
      return made;
    }();
    return *store;
  }

  // The name as the store keeps it: '/' between components, no empty, "."
  // or ".." components (".." takes the one before it away), lower case.
  static std::string normalised(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    auto close = [&] {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    };
    for (char c : name) {
      if (c == '/' || c == '\\') {
        close();
      } else {
        part += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
      }
    }
    close();
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
  }

  void clear() { files_.clear(); }
  void add(std::string_view name, std::string_view bytes) {
    files_[normalised(name)] = Util::cRefPtr<cBlock>(new cBlock(std::string(bytes)));
  }

  Util::cRefPtr<Util::cFile> open(const char* name, int mode, int) override {
    if (!name || mode == eOpenWrite) return nullptr;
    auto found = files_.find(normalised(name));
    if (found == files_.end()) return nullptr;
    const cBlock& block = *found->second;
    return Util::cRefPtr<Util::cFile>(new Util::cFileMemory(block.bytes.data(), unsigned(block.bytes.size()), 0,
                                                             Util::cRefPtr<const Util::cRefCount>(&block)));
  }
  bool exists(const char* name) override { return name && files_.count(normalised(name)) != 0; }

 private:
  // The bytes of one file, alive while the store or an open file holds them.
  struct cBlock : Util::cRefCount {
    explicit cBlock(std::string b) : bytes(std::move(b)) {}
    std::string bytes;
  };

  cSandboxStore() = default;
  std::map<std::string, Util::cRefPtr<cBlock>> files_;
};

}  // namespace Tarnwick::Fuzz
