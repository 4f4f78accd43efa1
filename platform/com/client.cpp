/*
 * Resolves a ProgID to a CLSID, a CLSID to a library path, and a path to a class object or a new
 * instance. The calls that take a CLSID alone look up the path and hand over to the variants that
 * take a library. Those open each path on first use and keep it in a shared, locked list, so later
 * requests reuse its entry point until the library is unloaded.
 */
#include "platform/com/client.h"

#include <mutex>
#include <vector>

#include "platform/com/registrar.h"
#include "platform/system/module.h"

namespace Tarnwick::Platform {

namespace {

using tGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using tCanUnloadNow = HRESULT (*)();

// One loaded library, keyed by its path text. canUnloadNow is null when the library does not
// export it.
struct tServer {
  std::string path;
  tLibrary library;
  tGetClassObject getClassObject;
  tCanUnloadNow canUnloadNow;
};

// Guards the list below. It stays held while a library loads and while DllCanUnloadNow runs, so
// neither may re-enter this code on the same thread.
std::mutex serversLock;
std::vector<tServer>& servers() {
  static std::vector<tServer> list;
  return list;
}

// A CurVer chain longer than this is a loop.
constexpr int kMaxCurVer = 4;

// Finds or loads the library for a path. Paths compare as text, so two spellings of one file get
// two entries. The entry is set only on S_OK.
HRESULT serverOf(const std::string& path, tGetClassObject& entry) {
  std::lock_guard<std::mutex> lock(serversLock);
  for (const tServer& s : servers())
    if (s.path == path) {
      entry = s.getClassObject;
      return S_OK;
    }
  tLibrary library = libraryOpen(path.c_str());
  if (!library) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<tGetClassObject>(librarySymbol(library, "DllGetClassObject"));
  if (!get) {
    libraryClose(library);
    return CO_E_ERRORINDLL;
  }
  auto canUnload = reinterpret_cast<tCanUnloadNow>(librarySymbol(library, "DllCanUnloadNow"));
  servers().push_back(tServer{path, library, get, canUnload});
  entry = get;
  return S_OK;
}

}  // namespace

// Follows CurVer until a name with a CLSID turns up: a name without one, whose CurVer is
// "App.Control.2", is retried as "App.Control.2". Up to four such steps are taken, so at most five
// names are tried.
HRESULT clsidFromProgId(const char* progId, CLSID& clsid) {
  if (!progId || !*progId) return CO_E_CLASSSTRING;
  std::string name = progId;
  for (int hop = 0; hop <= kMaxCurVer; ++hop) {
    std::string text;
    // A CLSID value ends the search even when it does not parse; CurVer is not consulted then.
    if (classesValueGet(name + "\\CLSID", nullptr, text)) return guidParse(text.c_str(), clsid) ? S_OK : CO_E_CLASSSTRING;
    std::string current;
    if (!classesValueGet(name + "\\CurVer", nullptr, current) || current.empty()) break;
    name = current;
  }
  return CO_E_CLASSSTRING;
}

HRESULT inprocServerPath(REFCLSID clsid, std::string& path) {
  // An empty path counts as not registered.
  if (!classesValueGet("CLSID\\" + guidText(clsid) + "\\InprocServer32", nullptr, path) || path.empty())
    return REGDB_E_CLASSNOTREG;
  return S_OK;
}

HRESULT coGetClassObjectFrom(const char* libraryPath, REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!libraryPath || !*libraryPath) return CO_E_DLLNOTFOUND;
  tGetClassObject get;
  if (HRESULT hr = serverOf(libraryPath, get); failed(hr)) return hr;
  // Runs after serverOf() has released the lock, so a server can ask for other classes from within
  // this call.
  return get(clsid, riid, object);
}

HRESULT coCreateInstanceFrom(const char* libraryPath, REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  cComPtr<IClassFactory> factory;
  if (HRESULT hr = coGetClassObjectFrom(libraryPath, clsid, IClassFactory::iid, factory.outVoid()); failed(hr))
    return hr;
  // The null first argument asks for an object without an outer one, that is, no aggregation.
  return factory->CreateInstance(nullptr, riid, object);
}

HRESULT coGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::string path;
  if (HRESULT hr = inprocServerPath(clsid, path); failed(hr)) return hr;
  return coGetClassObjectFrom(path.c_str(), clsid, riid, object);
}

HRESULT coCreateInstance(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::string path;
  if (HRESULT hr = inprocServerPath(clsid, path); failed(hr)) return hr;
  return coCreateInstanceFrom(path.c_str(), clsid, riid, object);
}

// Asks each library in turn and forgets those it closes, so a later request for such a path loads
// it afresh.
int coFreeUnusedLibraries() {
  std::lock_guard<std::mutex> lock(serversLock);
  auto& list = servers();
  for (size_t i = 0; i < list.size();) {
    if (list[i].canUnloadNow && list[i].canUnloadNow() == S_OK) {
      libraryClose(list[i].library);
      // The next entry moves into slot i, so the index stays put after an erase.
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return static_cast<int>(list.size());
}

}  // namespace Tarnwick::Platform
