/*
 * Hosts the engine inside an OLE container's window and turns COM calls and window messages into
 * calls on the one process-wide application. Activation through DoVerb creates a child window
 * whose procedure finds the control through the window's user value; showing that window opens the
 * engine's and starts a timer. A timer tick only invalidates the window, and the paint that
 * follows runs the frame: place, update, render, sleep. Scene files named by the URL property, by
 * either persistence form or by a direct call go through fileLoad, which records the outcome in
 * loadFailure_. Hiding must come before the window pointer is dropped, because OnShowWindow does
 * nothing without a window.
 */
#include "viewer/control.h"

#include <cmath>

#include "platform/com/server.h"
#include "platform/system/clock.h"
#include "platform/system/module.h"
#include "scene/application/application.h"
#include "scene/core/scene_ledger.h"
#include "util/event/member_action.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"
#include "viewer/automation.h"
#include "viewer/control_persist.h"
#include "viewer/loaders.h"

namespace Tarnwick::Viewer {

using Scene::cApplication;
using K = eWindowMessageKind;

namespace {

constexpr const char* kWindowClass = "Tarnwick-Control";

// Neither registration object is named again here. Both are constructed when the module is loaded,
// and the class entry ties the CLSID to CTarnwickCtl::create.
const cServerClass controlClass({kTarnwickCtlClsid, &CTarnwickCtl::create, kTarnwickCtlRegistration});
const cServerRegistration libraryRegistration(kViewerLibraryRegistration);

cApplication::tRect rectOf(const RECT& r) {
  return cApplication::tRect(cApplication::tPoint(r.left, r.top), cApplication::tPoint(r.right, r.bottom));
}

// RECT is a plain C struct with no comparison of its own; OnDraw needs one to notice changed
// bounds.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Answers a COM getter with a single value: E_POINTER for a null slot, otherwise the value and
// S_OK. Both arguments must agree on T, so a call that passes an int literal for another type has
// to name it, as out<DWORD>(status, 0) does.
template <class T>
HRESULT out(T* slot, T value) {
  if (!slot) return E_POINTER;
  *slot = value;
  return S_OK;
}

// The link nodes' action; the control has nothing to do for it. A member
// action is never deleted through its count, so it is one static object
// that every control hands the application, not one made per control.
class cLinkTarget {
 public:
  void onLink(Util::cRefPtr<Util::cContext>&, Util::cEvent*) {}
};
cLinkTarget linkTarget;
Util::cActionMember<cLinkTarget> linkAction(&linkTarget, &cLinkTarget::onLink);

}  // namespace

// --- life ----------------------------------------------------------------------------

CTarnwickCtl::CTarnwickCtl()
    : url_(SysAllocStringLen(u"", 0)),
      propertyNotify_(*this, IPropertyNotifySink::iid),
      events_(*this, kTarnwickCtlEventsIid),
      points_{&propertyNotify_, &events_} {
  // Without a log manager no handlers are made and both slots keep their null from the class
  // definition.
  if (Util::cLogManager* log = Util::cLogManager::instance()) {
    logHandlers_[0] = new Util::cLogHandlerWinDebug(0xfffff, 0xfffff);
    logHandlers_[1] = new Util::cLogHandlerAlertBox(0xfffff, 1, nullptr);
    for (Util::cLogManager::cHandler* handler : logHandlers_) log->handlerAdd(handler);
  }
  cApplication& app = cApplication::instance();
  app.linkActionSet(Util::cRefPtr<Util::cAction>(&linkAction));
  // The module is looked up from the address of a function compiled into it, because the process's
  // main module belongs to the container and not to this server.
  app.init(moduleOf(reinterpret_cast<const void*>(&CTarnwickCtl::create)), "Viewer");
  app.defaultSceneCreate(1.0f);
}

CTarnwickCtl::~CTarnwickCtl() {
  cApplication& app = cApplication::instance();
  // Hiding needs window_, so it comes before windowDestroy. It stops the timer and closes the
  // engine window, and only then is the scene the frames were drawing destroyed.
  if (shown_) OnShowWindow(false);
  windowDestroy();
  app.sceneDestroy();
  app.supportUnmount();
  popupDestroy();
  SysFreeString(url_);
  // The manager owns a handler while it is installed, and deletes those it
  // still has when it goes itself (then it is no longer found).
  Util::cLogManager* log = Util::cLogManager::instance();
  // A handler is deleted here only when the manager gives it back. If the manager is gone, or no
  // longer knows the handler, deleting it would free it twice.
  for (Util::cLogManager::cHandler* handler : logHandlers_)
    if (log && log->handlerRemove(handler)) delete handler;
}

HRESULT CTarnwickCtl::create(REFIID riid, void** object) { return serverCreate<CTarnwickCtl>(riid, object); }

// --- ITarnwickCtl --------------------------------------------------------------------

HRESULT CTarnwickCtl::get_URL(BSTR* value) {
  if (!value) return E_POINTER;
  *value = url_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(url_), SysStringByteLen(url_)) : nullptr;
  return S_OK;
}

// The result is S_OK even when the scene does not load. With no error log to write to, the reason
// is found only in loadFailure().
HRESULT CTarnwickCtl::put_URL(BSTR value) {
  const Scene::cHostDoing host;
  urlSet(value, nullptr);
  return S_OK;
}

// Stores a copy of the value and then loads it, even when it equals the present URL, so setting
// the same URL again reloads the scene. Null and empty strings count as different: null loads
// nothing, while an empty string still goes to fileLoad.
void CTarnwickCtl::urlSet(BSTR value, IErrorLog* log) {
  const bool same = (!value && !url_) || (value && url_ && SysStringByteLen(value) == SysStringByteLen(url_) &&
                                          std::char_traits<OLECHAR>::compare(value, url_, SysStringLen(url_)) == 0);
  // Replacing the string only when it differs also covers a caller that passes url_ itself: the
  // two compare equal, so the string is not freed before it is read.
  if (!same) {
    SysFreeString(url_);
    url_ = value ? SysAllocStringByteLen(reinterpret_cast<const char*>(value), SysStringByteLen(value)) : nullptr;
  }
  if (url_) fileLoad(bstrToUtf8(url_), log);
}

// The slot is cleared before anything can fail, so a caller that gets E_FAIL because there is no
// scene holds null and not a stale pointer.
HRESULT CTarnwickCtl::get_Scene(IqoScene** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  Scene::cScene* scene = cApplication::instance().scene().get();
  return scene ? sceneProxyGet(scene, value) : E_FAIL;
}

// Unlike the file loads, this one reports failure through its result and leaves loadFailure_ as it
// was.
HRESULT CTarnwickCtl::LoadSceneFromResource(BSTR moduleFile, BSTR resourceName, BSTR resourceType) {
  const Scene::cHostDoing host;
  cLoadResource loader(bstrToUtf8(moduleFile), bstrToUtf8(resourceName), bstrToUtf8(resourceType));
  return loader.load() ? S_OK : E_FAIL;
}

// The application logs a file it cannot open or read; the caller hears S_OK.
HRESULT CTarnwickCtl::LoadSceneFromFile(BSTR file) {
  const Scene::cHostDoing host;
  fileLoad(bstrToUtf8(file), nullptr);
  return S_OK;
}

namespace {
// How a load of a scene file ended: the control's load failure, and the
// error log of the property bag whose URL it was.
void loadTell(std::string& failure, bool loaded, const std::string& why, IErrorLog* log) {
  // An empty failure text means success, so a failed load that gives no reason gets a stock
  // sentence; otherwise loadFailure() could not tell the two apart.
  if (loaded) {
    failure.clear();
    return;
  }
  failure = why.empty() ? "the scene cannot be loaded" : why;
  if (!log) return;
  EXCEPINFO error{};
  error.bstrSource = bstrFromUtf8(kTarnwickCtlProgId);
  error.bstrDescription = bstrFromUtf8(failure);
  error.scode = E_FAIL;
  log->AddError(u"URL", &error);
  // The strings in the EXCEPINFO were allocated above and still belong to this function after
  // AddError, so they are freed here.
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
}
}  // namespace

void CTarnwickCtl::fileLoad(const std::string& file, IErrorLog* log) {
  // A load asked for inside one of the control's events lands at the
  // frame's end; it holds the error log until then, and tells the control
  // only while the control lives.
  cLoadFile loader(file, [report = std::weak_ptr<std::string>(loadFailure_), held = cComPtr<IErrorLog>(log)](
                             bool loaded, const std::string& why) {
    if (const std::shared_ptr<std::string> failure = report.lock()) loadTell(*failure, loaded, why, held.get());
  });
  const bool loaded = loader.load();
  // For a load that waits, the value of load() is not yet the outcome. The old failure is cleared
  // so that it is not taken for this load's, and the callback fills in the real result later.
  if (loader.waits())
    loadFailure_->clear();
  else
    loadTell(*loadFailure_, loaded, loader.failure(), log);
}

HRESULT CTarnwickCtl::Run(BSTR command) {
  (void)bstrToUtf8(command);
  return S_OK;
}

HRESULT CTarnwickCtl::RunFile(BSTR file) {
  (void)bstrToUtf8(file);
  return S_OK;
}

HRESULT CTarnwickCtl::IsApplicationReady(int16_t* ready) {
  // mReady is turned into 1 or 0, and a null pointer is refused by out().
  return out<int16_t>(ready, cApplication::instance().mReady() ? 1 : 0);
}

// --- persistence ---------------------------------------------------------------------

HRESULT CTarnwickCtl::GetClassID(CLSID* clsid) { return out(clsid, kTarnwickCtlClsid); }
HRESULT CTarnwickCtl::IsDirty() { return S_FALSE; }
HRESULT CTarnwickCtl::InitNew() { return S_OK; }

// The stream form of the property map: the extent and the URL in one small
// record (control_persist.h).
tControlProperties CTarnwickCtl::properties() const {
  // An extent value is stored as its unsigned 32-bit pattern and cast back to LONG on reading, so
  // even -1 makes the round trip, as 4294967295. A null URL is written as an empty one.
  tControlProperties properties;
  properties.cx = uint32_t(extent_.cx);
  properties.cy = uint32_t(extent_.cy);
  if (url_) properties.url.assign(url_, SysStringLen(url_));
  return properties;
}

// The size is computed from the properties as they stand, so it holds for a Save made before the
// URL changes.
HRESULT CTarnwickCtl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = controlPropertiesSize(properties());
  return S_OK;
}

// Nothing changes unless the whole record was read. The URL is set as the
// property sets it, loading its scene; an empty one names no scene and
// loads nothing.
HRESULT CTarnwickCtl::Load(IStream* stream) {
  tControlProperties read;
  if (const HRESULT hr = controlPropertiesRead(stream, read); failed(hr)) return hr;
  extent_.cx = LONG(read.cx);
  extent_.cy = LONG(read.cy);
  if (read.url.empty()) {
    SysFreeString(url_);
    url_ = SysAllocStringLen(u"", 0);
    return S_OK;
  }
  BSTR url = SysAllocStringLen(read.url.data(), UINT(read.url.size()));
  // put_URL keeps its own copy, so the temporary string is freed right after it. Its result is
  // always S_OK: a scene that does not load does not make reading the stream fail.
  put_URL(url);
  SysFreeString(url);
  return S_OK;
}

HRESULT CTarnwickCtl::Save(IStream* stream, BOOL) { return controlPropertiesWrite(stream, properties()); }

// The property map: "_cx" and "_cy" (the extent) and "URL". A missing
// property keeps its value; one of the wrong type is refused.
HRESULT CTarnwickCtl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  for (const char16_t* name : {u"_cx", u"_cy"}) {
    VARIANT v;
    VariantInit(&v);
    // A failed Read means that the container has no such property, and the present extent stays.
    if (failed(bag->Read(name, &v, log))) continue;
    VARIANT number;
    VariantInit(&number);
    // Containers may hand the number over as text or as another integer type. A string "5080", for
    // example, becomes the VT_UI4 value 5080, while text that is no number fails the conversion
    // and ends the load.
    const HRESULT hr = VariantChangeType(&number, &v, 0, VT_UI4);
    VariantClear(&v);
    if (failed(hr)) return hr;
    (name[2] == u'x' ? extent_.cx : extent_.cy) = LONG(number.ulVal);
  }
  VARIANT v;
  VariantInit(&v);
  if (succeeded(bag->Read(u"URL", &v, log))) {
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, &v, 0, VT_BSTR);
    VariantClear(&v);
    if (failed(hr)) return hr;
    // The property was read, so the load is S_OK as the property's is; a
    // container that keeps an error log learns there why no scene came,
    // at once or when a load that waits for the frame's end lands.
    urlSet(text.bstrVal, log);
    // urlSet has copied the string by now, so the variant's own can go.
    VariantClear(&text);
  }
  return S_OK;
}

HRESULT CTarnwickCtl::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;
  v.ulVal = ULONG(extent_.cx);
  if (HRESULT hr = bag->Write(u"_cx", &v); failed(hr)) return hr;
  v.ulVal = ULONG(extent_.cy);
  if (HRESULT hr = bag->Write(u"_cy", &v); failed(hr)) return hr;
  v.vt = VT_BSTR;
  // The variant only borrows url_. It must not be cleared, since VariantClear would free the
  // string that the control still owns.
  v.bstrVal = url_;
  return bag->Write(u"URL", &v);
}

// --- IOleControl ---------------------------------------------------------------------

HRESULT CTarnwickCtl::GetControlInfo(CONTROLINFO*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::OnMnemonic(MSG*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::OnAmbientPropertyChange(DISPID) { return S_OK; }
HRESULT CTarnwickCtl::FreezeEvents(BOOL) { return S_OK; }

// --- IOleObject ----------------------------------------------------------------------

HRESULT CTarnwickCtl::SetClientSite(IOleClientSite* site) {
  site_ = cComPtr<IOleClientSite>(site);
  return S_OK;
}

// A pointer handed out through COM carries a reference for the caller, who releases it. With no
// site set, the result is null and still S_OK.
HRESULT CTarnwickCtl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_.get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

HRESULT CTarnwickCtl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

// Deactivates first, while the in-place site can still be told, then lets go of the view sink. The
// save option is ignored, and the client site stays held.
HRESULT CTarnwickCtl::Close(DWORD) {
  InPlaceDeactivate();
  viewSink_.reset();
  return S_OK;
}

HRESULT CTarnwickCtl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::GetClipboardData(DWORD, IDataObject**) { return E_NOTIMPL; }

HRESULT CTarnwickCtl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) {
  // The site passed with the verb is a fallback only; one set earlier through SetClientSite is
  // kept.
  if (activeSite && !site_) site_ = cComPtr<IOleClientSite>(activeSite);
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
      if (HRESULT hr = inPlaceActivate(parent, position); failed(hr)) return hr;
      // Plain in-place activation leaves visibility alone. The other three verbs also show the
      // window again, which matters when an earlier OLEIVERB_HIDE hid a window that still exists.
      if (verb != OLEIVERB_INPLACEACTIVATE && window_) window_->show(true);
      return S_OK;
    }
    case OLEIVERB_HIDE:
      if (window_) window_->show(false);
      return S_OK;
    default:
      // Predefined OLE verbs are negative and an object's own are not. So OLEIVERB_OPEN (-2) gives
      // E_NOTIMPL, while an unknown verb 5 gives OLEOBJ_S_INVALIDVERB, which is a success code.
      return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
  }
}

// OLE_S_USEREG tells OLE to take the answer from the registry, here for the verbs and below for
// the user type.
HRESULT CTarnwickCtl::EnumVerbs(IEnumOLEVERB**) { return OLE_S_USEREG; }
HRESULT CTarnwickCtl::Update() { return S_OK; }
HRESULT CTarnwickCtl::IsUpToDate() { return S_OK; }
HRESULT CTarnwickCtl::GetUserClassID(CLSID* clsid) { return out(clsid, kTarnwickCtlClsid); }
HRESULT CTarnwickCtl::GetUserType(DWORD, LPOLESTR*) { return OLE_S_USEREG; }

// Only remembers the extent, in HIMETRIC, for GetExtent and the persisted properties. The window's
// size in pixels comes from activation and SetObjectRects.
HRESULT CTarnwickCtl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  if (!size) return E_POINTER;
  extent_ = *size;
  return S_OK;
}

HRESULT CTarnwickCtl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  return out(size, extent_);
}

HRESULT CTarnwickCtl::Advise(IAdviseSink*, DWORD*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::Unadvise(DWORD) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::EnumAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::GetMiscStatus(DWORD, DWORD* status) { return out(status, kMiscStatus); }
HRESULT CTarnwickCtl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// --- in-place activation -------------------------------------------------------------

// Makes the control's window inside the container's: the site's window (or
// the one DoVerb names) at the site's position. Created visible, the window
// shows the engine at once.
HRESULT CTarnwickCtl::inPlaceActivate(HWND parent, LPCRECT position) {
  // Already active: repeated verbs reuse the window and leave its position as it is.
  if (window_) return S_OK;
  if (!site_) return E_UNEXPECTED;
  cComPtr<IOleInPlaceSite> site;
  if (failed(queryInterface(site_.get(), site.out()))) return E_NOINTERFACE;
  // Compared with S_OK and not tested with succeeded(), because a site refuses with S_FALSE, which
  // is a success code.
  if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
  // From here on the site believes the control is active, so each failure below has to call
  // OnInPlaceDeactivate before it returns.
  site->OnInPlaceActivate();
  HWND siteWindow = nullptr;
  if (succeeded(site->GetWindow(&siteWindow)) && siteWindow) parent = siteWindow;
  cComPtr<IOleInPlaceFrame> frame;
  cComPtr<IOleInPlaceUIWindow> document;
  RECT place = position ? *position : RECT{0, 0, 0, 0};
  RECT clip = place;
  OLEINPLACEFRAMEINFO info{};
  info.cb = sizeof info;
  // The site may overwrite the rectangle that DoVerb gave; whatever is in place afterwards is used
  // for the window.
  site->GetWindowContext(frame.out(), document.out(), &place, &clip, &info);
  if (!parent) {
    site->OnInPlaceDeactivate();
    return E_FAIL;
  }
  windowClassRegister(kWindowClass, &CTarnwickCtl::windowProc);
  tWindowCreate create;
  create.className = kWindowClass;
  create.style = kStyleChild | kStyleVisible | kStyleClipSiblings | kStyleClipChildren;
  create.x = place.left;
  create.y = place.top;
  create.width = place.right - place.left;
  create.height = place.bottom - place.top;
  create.parent = parent;
  // Comes back as the data of the Create message, from which windowProc learns which control the
  // window belongs to.
  create.parameter = this;
  inPlaceSite_ = site;
  position_ = place;
  // window_ is set by windowProc during this call, on Create, and not from the return value. Both
  // are checked, since the window counts only once the control is tied to it.
  if (!windowCreate(create) || !window_) {
    inPlaceSite_.reset();
    site->OnInPlaceDeactivate();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CTarnwickCtl::InPlaceDeactivate() {
  if (!inPlaceSite_) return S_OK;
  windowDestroy();
  // The member is cleared before the site is told, so that a site which deactivates again from
  // inside the call returns at the first test. The local pointer keeps the site alive until the
  // call is over.
  cComPtr<IOleInPlaceSite> site = inPlaceSite_;
  inPlaceSite_.reset();
  site->OnInPlaceDeactivate();
  return S_OK;
}

HRESULT CTarnwickCtl::UIDeactivate() { return S_OK; }

// The clip rectangle is ignored. Moving the window brings Size and Move messages, through which
// OnSize makes the engine window follow.
HRESULT CTarnwickCtl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  position_ = *position;
  if (window_)
    window_->move(position->left, position->top, position->right - position->left, position->bottom - position->top,
                  true);
  return S_OK;
}

HRESULT CTarnwickCtl::ReactivateAndUndo() { return E_NOTIMPL; }
HRESULT CTarnwickCtl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::GetDropTarget(IDropTarget**) { return E_NOTIMPL; }

// Before activation and after the window has gone, the caller gets null and E_FAIL.
HRESULT CTarnwickCtl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return window_ ? S_OK : E_FAIL;
}

HRESULT CTarnwickCtl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// The container's keys: presses and releases go to the engine's key
// bindings and count as translated, bound or not.
HRESULT CTarnwickCtl::TranslateAccelerator(LPMSG msg) {
  if (!msg) return E_POINTER;
  if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
    cApplication::instance().keyInput(uint32_t(msg->wParam), msg->message == WM_KEYDOWN);
    return S_OK;
  }
  // S_FALSE leaves the message to the container. That includes WM_CHAR and the WM_SYSKEYDOWN of
  // Alt combinations, which are not taken above.
  return S_FALSE;
}

HRESULT CTarnwickCtl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT CTarnwickCtl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT CTarnwickCtl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT CTarnwickCtl::EnableModeless(BOOL) { return S_OK; }

// --- drawing -------------------------------------------------------------------------

HRESULT CTarnwickCtl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECTL bounds, LPCRECTL,
                           BOOL (*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  if (!bounds) return E_INVALIDARG;
  return OnDraw(*bounds);
}

HRESULT CTarnwickCtl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::Unfreeze(DWORD) { return E_NOTIMPL; }

// There is one sink at a time: a new one replaces the former, and null removes it. The flags are
// not kept, which is why GetAdvise reports them as 0.
HRESULT CTarnwickCtl::SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink) {
  viewSink_ = cComPtr<IAdviseSink>(sink);
  viewSinkAspects_ = aspects;
  return S_OK;
}

// Each of the three pointers is optional; a sink that is returned carries a reference for the
// caller.
HRESULT CTarnwickCtl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = viewSinkAspects_;
  if (flags) *flags = 0;
  if (sink) {
    *sink = viewSink_.get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

HRESULT CTarnwickCtl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

HRESULT CTarnwickCtl::GetRect(DWORD, LPRECTL) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::GetViewStatus(DWORD* status) { return out<DWORD>(status, 0); }
HRESULT CTarnwickCtl::QueryHitPoint(DWORD, LPCRECT, POINT, LONG, DWORD*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) { return E_NOTIMPL; }
HRESULT CTarnwickCtl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) {
  return E_NOTIMPL;
}

// --- connection points -----------------------------------------------------------------

HRESULT CTarnwickCtl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  return connectionPointsEnum(points_, points);
}
HRESULT CTarnwickCtl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  return connectionPointFind(points_, riid, point);
}

// --- the control's window ----------------------------------------------------------------

intptr_t CTarnwickCtl::windowProc(cWindow& window, const cWindowMessage& message) {
  // Ties the window to its control. Messages that arrive before Create find a user value of 0 and
  // get the standard handling.
  if (message.kind == K::Create) window.userValueSet(reinterpret_cast<intptr_t>(message.data));
  auto* control = reinterpret_cast<CTarnwickCtl*>(window.userValue());
  if (!control) return cWindow::procedureDefault(window, message);
  if (message.kind == K::Create) control->window_ = &window;
  intptr_t result = 0;
  // The control's own handling goes first; Paint, Destroy and the rest reach the switch below only
  // because messageHandle returns false for them.
  if (control->messageHandle(message, result)) return result;
  switch (message.kind) {
    case K::Paint: {
      const tWindowRect client = window.clientRect();
      control->OnDraw(RECT{client.left, client.top, client.right, client.bottom});
      // Marks the window as painted. Without this Windows would go on sending paint messages at
      // once instead of waiting for the timer's next invalidation.
      window.validate();
      return 0;
    }
    case K::Destroy:
      // The window may go with its container's before the control is
      // deactivated: the engine window goes with it.
      if (control->shown_) {
        control->shown_ = false;
        cApplication::instance().showSet(false);
      }
      // Cuts the link in both directions: the control no longer points at a dying window, and the
      // window's last messages no longer reach the control.
      control->window_ = nullptr;
      window.userValueSet(0);
      return 0;
    default:
      return cWindow::procedureDefault(window, message);
  }
}

bool CTarnwickCtl::messageHandle(const cWindowMessage& message, intptr_t& result) {
  switch (message.kind) {
    case K::Timer:
      // No frame is run here. The window is only invalidated, so ticks that come while a paint is
      // pending merge into one frame.
      viewChange();
      result = 1;
      return true;
    case K::Size:
    case K::Move:
      OnSize();
      result = 0;
      return true;
    case K::EraseBackground:
      // A nonzero result tells Windows that the background is erased, so it does not paint over
      // the engine's picture between frames.
      result = 1;
      return true;
    case K::ShowWindow:
      OnShowWindow(message.wParam != 0);
      result = 0;
      return true;
    case K::Command:
      result = 0;
      return true;
    default:
      return false;
  }
}

void CTarnwickCtl::viewChange() {
  if (window_) window_->invalidate(true);
}

// The engine window fills the client area, so its rectangle starts at (0, 0) of the control's
// window wherever that stands in the container.
void CTarnwickCtl::OnSize() {
  if (!window_) return;
  const tWindowRect client = window_->clientRect();
  cApplication::tRect rect(cApplication::tPoint(0, 0), cApplication::tPoint(client.right, client.bottom));
  cApplication::instance().windowMove(&rect);
}

void CTarnwickCtl::OnShowWindow(bool show) {
  // A repeated show or hide stops here, so the engine window is not created or closed twice in a
  // row.
  if (show == shown_ || !window_) return;
  cApplication& app = cApplication::instance();
  // Set before the application is called, so that a show message arriving during those calls is
  // seen as a repeat.
  shown_ = show;
  if (show) {
    const tWindowRect client = window_->clientRect();
    cApplication::tRect rect(cApplication::tPoint(0, 0), cApplication::tPoint(client.right, client.bottom));
    // Passes the control as the watcher through which the engine window asks its host for menus,
    // commands and status.
    app.windowCreate(0, window_, &rect, this);
    app.showSet(true);
    window_->timerSet(kFrameTimer, kFramePeriodMs);
  } else {
    // The timer stops first, so that no new tick asks for a frame while the engine window is
    // closing.
    window_->timerKill(kFrameTimer);
    app.showSet(false);
    app.windowClose(false);
  }
}

int CTarnwickCtl::frameSleepMs(double elapsedMs) {
  // Written as a negation so that a NaN also gives 0. The minimum is about 8.33 ms: after 3 ms the
  // rest is 5.33, cut to 5; after 8 ms it is 0.33, cut to 0; after 20 ms there is no sleep; and
  // for -5 the 13.33 is capped at 8.33, giving 8.
  if (!(elapsedMs <= kFrameMinimumMs)) return 0;
  // A clock that went backwards asks for no more than a whole frame.
  const double rest = std::min(kFrameMinimumMs - elapsedMs, kFrameMinimumMs);
  return int(rest);
}

HRESULT CTarnwickCtl::OnDraw(const RECT& bounds) {
  cApplication& app = cApplication::instance();
  // The engine window is moved only when the bounds differ from the last frame's, and not on each
  // paint.
  if (!(bounds == drawRect_)) {
    drawRect_ = bounds;
    cApplication::tRect rect = rectOf(bounds);
    app.windowMove(&rect);
  }
  // Update and render take the gate separately, so another holder can get in between them. A
  // refused lock skips only its own half, and without a gate the frame is just its sleep.
  if (Scene::cGateMutexRenderer* gate = app.rendererGate()) {
    if (gate->lock(-1)) {
      app.update();
      gate->unlock();
    }
    if (gate->lock(-1)) {
      app.render();
      gate->unlock();
    }
  }
  Util::cStopwatch& clock = Util::frameClock();
  // Read before cycleMs is called, so that the difference runs from the earlier mark to now.
  const double before = clock.lastCycleMs();
  const double now = clock.cycleMs();
  if (const int ms = frameSleepMs(now - before); ms > 0) sleepMs(ms);
  return S_OK;
}

void CTarnwickCtl::windowDestroy() {
  if (!window_) return;
  // Has to come while window_ is still set, since OnShowWindow returns at once without it and
  // would leave the timer and the engine window behind.
  if (shown_) OnShowWindow(false);
  cWindow* window = window_;
  window_ = nullptr;
  // With the user value at 0, the messages that destroy() causes get the standard handling in
  // windowProc and do not touch the control, which may be in its destructor.
  window->userValueSet(0);
  window->destroy();
}

}  // namespace Tarnwick::Viewer
