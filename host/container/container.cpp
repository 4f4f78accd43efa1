/*
 * Hosts an OLE control in a window and tracks its life from creation to library unload. The usual
 * order is create() or attach(), load(), activate(), framesRun() and release(); the later steps
 * need the object that the first one stores. The control calls back through cSite, which writes
 * the container's activation state, and through the bag, error log and event sink. Two window
 * procedures, installed by activate(), sit in front of the existing ones: one counts paints, the
 * other passes size changes to the control. Both find their container through process-wide lists
 * that have no locking, so everything must stay on the window thread.
 */
#include "host/container/container.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/com/client.h"
#include "platform/system/clock.h"
#include "viewer/control_interfaces.h"

namespace Tarnwick::Host {

namespace {

using K = eWindowMessageKind;

// The containers whose control windows are hooked, by window.
std::vector<std::pair<cWindow*, cContainer*>>& hooked() {
  // A window procedure gets just the window and the message, so controlProc looks up its container
  // here. The entries are plain pointers and own nothing.
  static std::vector<std::pair<cWindow*, cContainer*>> list;
  return list;
}

// The containers whose own windows are hooked, by window.
std::vector<std::pair<cWindow*, cContainer*>>& framed() {
  static std::vector<std::pair<cWindow*, cContainer*>> list;
  return list;
}

std::string utf8(LPCOLESTR text) { return text ? utf8FromUtf16(text) : std::string(); }

}  // namespace

// Asks the loader which binary contains this very function and swaps the file name:
// "/opt/app/libhost.so" is cut after its last slash to "/opt/app/", then the library name is
// appended. A path without a slash gives an empty result, as does a file that is not there.
std::string controlLibraryInstalled() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&controlLibraryInstalled), &info) || !info.dli_fname) return {};
  const std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  std::string path = self.substr(0, slash + 1) + "libmobuControl.so";
  return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

// --- the property bag ----------------------------------------------------------------

cPropertyBag::~cPropertyBag() {
  // The map does not know that a VARIANT may own a string or a reference, so each value is cleared
  // by hand.
  for (auto& [name, value] : values_) VariantClear(&value);
}

void cPropertyBag::set(const std::string& name, const std::string& text) {
  auto [at, added] = values_.try_emplace(name);
  // A name already present still owns its old value, which must be freed before the overwrite; a
  // fresh entry has nothing to free.
  if (!added) VariantClear(&at->second);
  at->second = variantBstr(text);
}

std::string cPropertyBag::text(const std::string& name) const {
  const auto at = values_.find(name);
  if (at == values_.end()) return {};
  VARIANT v;
  VariantInit(&v);
  // Converts into a separate VARIANT, so the stored value keeps its type: a number 42 written by a
  // control reads here as "42" and stays a number. A value that cannot become text reads as empty,
  // just like a missing name.
  if (failed(VariantChangeType(&v, &at->second, 0, VT_BSTR))) return {};
  std::string text = bstrToUtf8(v.bstrVal);
  VariantClear(&v);
  return text;
}

HRESULT cPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  const auto at = values_.find(utf8(name));
  if (at == values_.end()) return E_INVALIDARG;
  VariantInit(value);
  return VariantCopy(value, &at->second);
}

HRESULT cPropertyBag::Write(LPCOLESTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  VARIANT copy;
  VariantInit(&copy);
  // The copy is made before the map is touched, so a failure leaves the old value in place and
  // adds no empty entry.
  if (HRESULT hr = VariantCopy(&copy, value); failed(hr)) return hr;
  auto [at, added] = values_.try_emplace(utf8(name));
  if (!added) VariantClear(&at->second);
  at->second = copy;
  return S_OK;
}

// --- the error log -------------------------------------------------------------------

HRESULT cErrorLog::AddError(LPCOLESTR property, EXCEPINFO* error) {
  if (!property || !error) return E_POINTER;
  errors_.push_back({utf8(property), bstrToUtf8(error->bstrDescription)});
  return S_OK;
}

// --- the event sink --------------------------------------------------------------------

HRESULT cEventSink::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The sink also answers to the event interface it was made for, with its IDispatch pointer,
  // because a connection point commonly asks for that interface during Advise and refuses a sink
  // without it.
  if (riid == iid_ || riid == IDispatch::iid || riid == IUnknown::iid) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT cEventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT cEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT cEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }
HRESULT cEventSink::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  ++calls_;
  return S_OK;
}

// --- the site ----------------------------------------------------------------------------

HRESULT cSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = container_.window_;
  // windowProc clears the container's window once it is destroyed; from then on the control gets a
  // null handle and E_FAIL.
  return container_.window_ ? S_OK : E_FAIL;
}

HRESULT cSite::OnInPlaceActivate() {
  container_.inPlaceActive_ = true;
  return S_OK;
}

HRESULT cSite::OnInPlaceDeactivate() {
  // With the flag down windowProc stops forwarding sizes, and with the control window forgotten
  // the next activate() hooks afresh.
  container_.inPlaceActive_ = false;
  container_.controlWindow_ = nullptr;
  return S_OK;
}

HRESULT cSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  // Position and clip are both the whole client area, or an empty rectangle once the window is
  // gone.
  const tWindowRect client = container_.window_ ? container_.window_->clientRect() : tWindowRect{};
  const RECT place{client.left, client.top, client.right, client.bottom};
  if (position) *position = place;
  if (clip) *clip = place;
  if (frameInfo) {
    frameInfo->fMDIApp = 0;
    frameInfo->hwndFrame = container_.window_;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
  }
  return S_OK;
}

// --- the container -------------------------------------------------------------------------

cContainer::cContainer(cWindow* window) : window_(window) {}

cContainer::~cContainer() {
  // A zero timeout still closes the control and pumps the messages once, but does not wait for its
  // library to go.
  if (object_) release(0);
  windowUnhook();
}

HRESULT cContainer::create(const char* progId, REFCLSID clsid, const char* library) {
  object_.reset();
  CLSID registered;
  HRESULT hr = clsidFromProgId(progId, registered);
  if (succeeded(hr)) hr = coCreateInstance(registered, IOleObject::iid, object_.outVoid());
  // The fallback runs after any failure so far, whether the ProgID is unknown or the registered
  // class could not be made. The result is then that of the last attempt.
  if (failed(hr) && library) hr = coCreateInstanceFrom(library, clsid, IOleObject::iid, object_.outVoid());
  return hr;
}

HRESULT cContainer::create() {
  const std::string library = controlLibraryInstalled();
  return create(Viewer::kTarnwickCtlProgId, Viewer::kTarnwickCtlClsid, library.empty() ? nullptr : library.c_str());
}

HRESULT cContainer::attach(IUnknown* control) {
  object_.reset();
  return queryInterface(control, object_.out());
}

HRESULT cContainer::load(const char* url) {
  if (!object_) return E_UNEXPECTED;
  site_ = cComPtr<cSite>::adopt(new cSite(*this));
  DWORD misc = 0;
  // The answer is not checked: if the call fails and leaves misc at 0, the site is set after
  // loading, as for a control that does not ask for it first.
  object_->GetMiscStatus(DVASPECT_CONTENT, &misc);
  if (misc & OLEMISC_SETCLIENTSITEFIRST) object_->SetClientSite(site_.get());
  cComPtr<IPersistPropertyBag> persist;
  HRESULT hr = queryInterface(object_.get(), persist.out());
  loadLog_.reset();
  if (succeeded(hr)) {
    if (url) {
      auto bag = cComPtr<cPropertyBag>::adopt(new cPropertyBag());
      // The container keeps its own reference to the log, so errors the control reports after
      // Load() has returned still show up in loadErrors().
      loadLog_ = cComPtr<cErrorLog>::adopt(new cErrorLog());
      bag->set("URL", url);
      hr = persist->Load(bag.get(), loadLog_.get());
    } else {
      hr = persist->InitNew();
    }
  }
  // This also runs when loading failed, so the control has its site either way.
  if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) object_->SetClientSite(site_.get());
  return hr;
}

const std::vector<cErrorLog::tError>& cContainer::loadErrors() const noexcept {
  static const std::vector<cErrorLog::tError> none;
  return loadLog_ ? loadLog_->errors() : none;
}

HRESULT cContainer::activate() {
  if (!object_ || !window_) return E_UNEXPECTED;
  const tWindowRect client = window_->clientRect();
  const RECT place{0, 0, client.right, client.bottom};
  if (HRESULT hr = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.get(), 0, window_, &place); failed(hr))
    return hr;
  if (HRESULT hr = object_->DoVerb(OLEIVERB_SHOW, nullptr, site_.get(), 0, window_, &place); failed(hr)) return hr;
  // The control's window can be asked for only now, since in-place activation is what creates it.
  hook();
  windowHook();
  return resize(client.right, client.bottom);
}

void cContainer::hook() {
  cComPtr<IOleInPlaceObject> inPlace;
  HWND window = nullptr;
  // A control without a window of its own is left unhooked without an error; its paints are then
  // not counted, so framesRun() cannot end as Drawn for a positive count.
  if (failed(queryInterface(object_.get(), inPlace.out())) || failed(inPlace->GetWindow(&window)) || !window) return;
  // Hooking the same window twice would save controlProc as its own predecessor, and it would then
  // call itself without end.
  if (window == controlWindow_) return;
  controlWindow_ = window;
  controlPrevious_ = window->procedureSet(&cContainer::controlProc);
  std::erase_if(hooked(), [this](const auto& entry) { return entry.second == this; });
  hooked().emplace_back(window, this);
}

// Counts the control's paints, each a frame, and passes everything on.
intptr_t cContainer::controlProc(cWindow& window, const cWindowMessage& message) {
  cContainer* container = nullptr;
  for (const auto& [hookedWindow, owner] : hooked())
    if (hookedWindow == &window) container = owner;
  if (!container) return cWindow::procedureDefault(window, message);
  const cWindow::tProcedure previous = container->controlPrevious_;
  if (message.kind == K::Destroy) {
    // The entry and the hook go before the message is passed on, so nothing in the lists points to
    // a window that is being destroyed.
    std::erase_if(hooked(), [&window](const auto& entry) { return entry.first == &window; });
    container->controlWindow_ = nullptr;
    window.procedureSet(previous);
  }
  const intptr_t result = previous ? previous(window, message) : cWindow::procedureDefault(window, message);
  // Counted after the control's own procedure has returned, so a frame counts once its painting is
  // done.
  if (message.kind == K::Paint) ++container->frames_;
  return result;
}

void cContainer::windowHook() {
  // A saved previous procedure doubles as the mark that the window is already hooked, which makes
  // repeated activation harmless here.
  if (windowPrevious_ || !window_ || window_->destroyed()) return;
  windowPrevious_ = window_->procedureSet(&cContainer::windowProc);
  framed().emplace_back(window_, this);
}

void cContainer::windowUnhook() {
  std::erase_if(framed(), [this](const auto& entry) { return entry.second == this; });
  // Restores the old procedure only while windowProc is still the outermost one; otherwise a hook
  // installed later would be cut off. If that later hook still calls windowProc, it finds no entry
  // and falls back to the default procedure.
  if (windowPrevious_ && window_ && !window_->destroyed() && window_->procedure() == &cContainer::windowProc)
    window_->procedureSet(windowPrevious_);
  windowPrevious_ = nullptr;
}

// The control fills the window at each size it takes.
intptr_t cContainer::windowProc(cWindow& window, const cWindowMessage& message) {
  cContainer* container = nullptr;
  for (const auto& [hookedWindow, owner] : framed())
    if (hookedWindow == &window) container = owner;
  if (!container) return cWindow::procedureDefault(window, message);
  // Taken before windowUnhook(), which clears the member, so the destroy message still reaches the
  // original procedure.
  const cWindow::tProcedure previous = container->windowPrevious_;
  if (message.kind == K::Destroy) container->windowUnhook();
  const intptr_t result = previous ? previous(window, message) : cWindow::procedureDefault(window, message);
  // The window goes once no message of it is handled any more.
  if (message.kind == K::Destroy) container->window_ = nullptr;
  // Minimizing is skipped so that the control keeps its last real size.
  if (message.kind == K::Size && message.wParam != kSizeMinimized && container->inPlaceActive_)
    container->resize(message.x, message.y);
  return result;
}

HRESULT cContainer::resize(int32_t width, int32_t height) {
  if (!object_) return E_UNEXPECTED;
  cComPtr<IOleInPlaceObject> inPlace;
  if (HRESULT hr = queryInterface(object_.get(), inPlace.out()); failed(hr)) return hr;
  const RECT place{0, 0, width, height};
  return inPlace->SetObjectRects(&place, &place);
}

HRESULT cContainer::show(bool shown) {
  if (!object_) return E_UNEXPECTED;
  return object_->DoVerb(shown ? OLEIVERB_SHOW : OLEIVERB_HIDE, nullptr, site_.get(), 0, window_, nullptr);
}

HRESULT cContainer::eventsConnect(REFIID iid) {
  if (!object_) return E_UNEXPECTED;
  cComPtr<IConnectionPointContainer> points;
  if (HRESULT hr = queryInterface(object_.get(), points.out()); failed(hr)) return hr;
  if (HRESULT hr = points->FindConnectionPoint(iid, point_.out()); failed(hr)) return hr;
  sink_ = cComPtr<cEventSink>::adopt(new cEventSink(iid));
  // The cookie identifies this connection; release() needs it to disconnect the sink.
  return point_->Advise(static_cast<IDispatch*>(sink_.get()), &cookie_);
}

cContainer::eFramesEnd cContainer::framesRun(int count, int stallMs) {
  // The goal is relative to the frames already counted: with 5 painted and a count of 3 the run
  // ends at 8. A count of zero or less returns Drawn at once.
  const int goal = frames_ + count;
  const uint64_t stall = uint64_t(std::max(stallMs, 0)) * 1000000ull;
  int seen = frames_;
  uint64_t lastFrame = clockNanoseconds();
  while (frames_ < goal) {
    if (!window_) return eFramesEnd::Closed;
    const uint64_t now = clockNanoseconds();
    if (frames_ != seen) {
      seen = frames_;
      lastFrame = now;
    } else if (now - lastFrame >= stall) {
      return eFramesEnd::Stalled;
    }
    // Waits for what is left of the stall time, at most 100 ms. With a 250 ms stall and 245 ms
    // gone this gives 5 + 1 = 6; the added 1 keeps the last fraction of a millisecond from
    // becoming a busy loop of zero waits. Each new frame restarts the stall time, so it limits the
    // gap between frames and not the whole run.
    windowsPump(int(std::min<uint64_t>((lastFrame + stall - now) / 1000000ull + 1, 100)));
  }
  return eFramesEnd::Drawn;
}

bool cContainer::release(int timeoutMs) {
  windowUnhook();
  if (object_) {
    if (point_) {
      // Disconnected before closing, so events fired by the close do not reach the sink. The sink
      // itself stays, and its count can still be read.
      point_->Unadvise(cookie_);
      point_.reset();
    }
    object_->Close(OLECLOSE_NOSAVE);
    // The site holds a bare reference to the container, so the control must let go of it before
    // the container can go away.
    object_->SetClientSite(nullptr);
    object_.reset();
  }
  site_.reset();
  // What the control closed goes as its messages are handled; then its
  // library may go.
  const uint64_t deadline = clockNanoseconds() + uint64_t(std::max(timeoutMs, 0)) * 1000000ull;
  for (;;) {
    windowsPump(0);
    // Checked at least once, even with no time allowed; zero means no server library is left
    // loaded.
    if (coFreeUnusedLibraries() == 0) return true;
    if (clockNanoseconds() >= deadline) return false;
    windowsPump(10);
  }
}

}  // namespace Tarnwick::Host
