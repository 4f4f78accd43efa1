// A small control container: it embeds one control in a window of its
// own, the way a desktop's containers do. It makes the control by ProgID
// (or from a named server library), gives it a client site, initialises it
// from a property bag, activates it in place inside the window, sizes it
// (and sizes it again whenever the window's size changes), counts its
// frames, shows and hides it, connects an event sink, and at the end
// releases it and waits until its library may be unloaded.
//
// Everything runs on the thread that runs the windows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/ole.h"
#include "platform/window/window.h"

namespace Tarnwick::Host {

using namespace Platform;

// A property bag over names and values; reading a missing name answers
// E_INVALIDARG as the platform's bags do.
class cPropertyBag final : public cObject<IPropertyBag> {
 public:
  void set(const std::string& name, const std::string& utf8);
  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::string text(const std::string& name) const;

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  HRESULT Write(LPCOLESTR name, VARIANT* value) override;

 private:
  ~cPropertyBag() override;
  std::map<std::string, VARIANT> values_;
};

// Keeps what a control reports while it loads from a property bag: the
// property and the description of each error, in order.
class cErrorLog final : public cObject<IErrorLog> {
 public:
  struct tError {
    std::string property;
    std::string description;
  };
  HRESULT AddError(LPCOLESTR property, EXCEPINFO* error) override;
  const std::vector<tError>& errors() const noexcept { return errors_; }

 private:
  std::vector<tError> errors_;
};

// Answers one outgoing interface of a control and counts the calls.
class cEventSink final : public cObject<IDispatch> {
 public:
  explicit cEventSink(REFIID iid) : iid_(iid) {}
  HRESULT QueryInterface(REFIID riid, void** object) override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;
  int calls() const noexcept { return calls_; }

 private:
  IID iid_;
  int calls_ = 0;
};

class cContainer;

// The viewer control's library beside the library (or program) that holds
// the container's code, as an installation lays them out; empty when it is
// not there.
std::string controlLibraryInstalled();

// The control's site: the client site and the in-place site on the
// container's window.
class cSite final : public cObject<IOleClientSite, IOleInPlaceSite> {
 public:
  explicit cSite(cContainer& container) : container_(container) {}

  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override;
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                           LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override;
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override;
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

 private:
  cContainer& container_;
};

class cContainer {
 public:
  // The control will live in `window`'s client area.
  explicit cContainer(cWindow* window);
  ~cContainer();
  cContainer(const cContainer&) = delete;
  cContainer& operator=(const cContainer&) = delete;

  // Makes the control of a ProgID; when the ProgID is not registered, makes
  // class `clsid` from the server library `library` (which may be null).
  HRESULT create(const char* progId, REFCLSID clsid, const char* library);
  // Makes the viewer control: the registered one, else the control library
  // installed beside the container's (controlLibraryInstalled()).
  HRESULT create();
  // Embeds a control made elsewhere (one reference of the container's own).
  HRESULT attach(IUnknown* control);
  // Gives the control its site (first, as it asks) and initialises it from
  // a bag: with "URL" = url, or a new one (null url). What the control
  // reports to the bag's error log is kept in loadErrors(). Loaded from
  // inside one of the control's events, the URL's scene lands at the end
  // of the control's frame, and a failure it meets then reaches the log.
  HRESULT load(const char* url);
  // Activates the control in place, shows it and fills the window with it,
  // from then on at every size the window takes.
  HRESULT activate();
  // Places the control over the window's client area of width x height.
  HRESULT resize(int32_t width, int32_t height);
  HRESULT show(bool shown);
  // Connects the sink to the control's outgoing interface `iid`.
  HRESULT eventsConnect(REFIID iid);
  // How a run of frames ended.
  enum class eFramesEnd { Drawn, Closed, Stalled };
  // Hands out window messages until the control has painted `count` more
  // frames (Drawn), however long they take; until the window is destroyed
  // (Closed), at once; or until no frame has come for `stallMs`
  // milliseconds of the platform clock (Stalled).
  eFramesEnd framesRun(int count, int stallMs);
  // Closes and releases the control, then hands out messages until every
  // server library agrees to be unloaded (and is) or timeoutMs passed; true
  // when none is left loaded.
  bool release(int timeoutMs);

  // The container's window; null once it has been destroyed.
  cWindow* window() const noexcept { return window_; }
  IOleObject* object() const noexcept { return object_.get(); }
  // The control's own window while it is active in place.
  cWindow* controlWindow() const noexcept { return controlWindow_; }
  int frames() const noexcept { return frames_; }
  // The errors the control reported to the last load's error log: during
  // the load and, for a scene that waited for the frame's end, since.
  const std::vector<cErrorLog::tError>& loadErrors() const noexcept;
  bool inPlaceActive() const noexcept { return inPlaceActive_; }
  cEventSink* sink() const noexcept { return sink_.get(); }

 private:
  friend class cSite;
  static intptr_t controlProc(cWindow& window, const cWindowMessage& message);
  static intptr_t windowProc(cWindow& window, const cWindowMessage& message);
  void hook();
  void windowHook();
  void windowUnhook();

  cWindow* window_;
  cComPtr<IOleObject> object_;
  cComPtr<cSite> site_;
  cComPtr<cEventSink> sink_;
  cComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  cWindow* controlWindow_ = nullptr;
  cWindow::tProcedure controlPrevious_ = nullptr;
  cWindow::tProcedure windowPrevious_ = nullptr;
  int frames_ = 0;
  bool inPlaceActive_ = false;
  cComPtr<cErrorLog> loadLog_;
};

}  // namespace Tarnwick::Host
