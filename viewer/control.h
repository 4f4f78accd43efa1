// CTarnwickCtl: the viewer control, the one class of the in-process server
// mobuControl. It hosts the engine: constructing it starts the process-wide
// application and builds the default scene; showing it opens the engine
// window inside the control's own window and a 20 ms timer drives the
// frames through its paint; it answers the engine window's requests for a
// context menu, its menu commands and the status overlay.
//
// Everything runs on the thread of the container that made the control.
#pragma once

#include <memory>
#include <string>

#include "platform/com/connection_point.h"
#include "platform/com/ole.h"
#include "platform/window/window.h"
#include "scene/application/application_view_watcher.h"
#include "util/system/log.h"
#include "viewer/control_interfaces.h"
#include "viewer/control_persist.h"

namespace Tarnwick::Viewer {

class CTarnwickCtl final
    : public cObject<cDispatch<ITarnwickCtl, kITarnwickCtl, &kViewerLibrary>, IPersistStreamInit, IPersistPropertyBag,
                     IOleControl, IOleObject, IOleInPlaceActiveObject, IViewObjectEx, IOleInPlaceObjectWindowless,
                     IConnectionPointContainer, cProvideClassInfo<kTarnwickCtlClass, &kViewerLibrary>>,
      public Scene::cApplicationViewWatcher {
 public:
  // The control's extent before a container sets one: 2 x 2 inches in
  // HIMETRIC.
  static constexpr LONG kExtentInitial = 5080;
  // OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT |
  // ACTIVATEWHENVISIBLE | SETCLIENTSITEFIRST.
  static constexpr DWORD kMiscStatus = 0x20191;
  static constexpr uintptr_t kFrameTimer = 1;
  static constexpr uint32_t kFramePeriodMs = 20;
  // The shortest time from the start of the view's render to the end of a
  // frame: at most 120 frames a second.
  static constexpr double kFrameMinimumMs = 1000.0 / 120.0;
  // Only a secondary click in this many top rows opens the menu.
  static constexpr int32_t kMenuRows = 32;
  // Entries of each retained name list that the menu offers: ids past them
  // would meet the next range (1010 + 100 is the first start point).
  static constexpr int kMenuListMax = 40;

  // Menu and overlay command ids.
  enum : uint16_t {
    kCommandWalk = 1000,
    kCommandFly = 1001,
    kCommandOrbit = 1002,
    kCommandRewind = 1003,
    kCommandPlay = 1004,
    kCommandStop = 1005,
    kCommandJogForward = 1006,
    kCommandJogBackward = 1007,
    kCommandCamera = 1010,
    kCommandStartPoint = 1110,
    kCommandSnapshot = 1210,
    kCommandOrbitMarker = 1250,
    kCommandStatusDone = 1300,
    kCommandStatusCancel = 1301,
  };

  CTarnwickCtl();

  static HRESULT create(REFIID riid, void** object);

  // --- ITarnwickCtl ------------------------------------------------------------
  // As control_interfaces.h describes them. A scene load asked for inside
  // one of the control's events lands at the end of the frame; until then
  // get_Scene and "loadedFile" give the former scene.
  HRESULT get_URL(BSTR* value) override;
  HRESULT put_URL(BSTR value) override;
  HRESULT get_Scene(IqoScene** value) override;
  HRESULT LoadSceneFromResource(BSTR moduleFile, BSTR resourceName, BSTR resourceType) override;
  HRESULT LoadSceneFromFile(BSTR file) override;
  HRESULT Run(BSTR command) override;
  HRESULT RunFile(BSTR file) override;
  HRESULT IsApplicationReady(int16_t* ready) override;

  // --- IPersist, IPersistStreamInit, IPersistPropertyBag -----------------------
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

  // --- IOleControl -------------------------------------------------------------
  HRESULT GetControlInfo(CONTROLINFO* info) override;
  HRESULT OnMnemonic(MSG* msg) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT FreezeEvents(BOOL freeze) override;

  // --- IOleObject --------------------------------------------------------------
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCOLESTR application, LPCOLESTR object) override;
  HRESULT Close(DWORD saveOption) override;
  HRESULT SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                 LPCRECT position) override;
  HRESULT EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT Update() override;
  HRESULT IsUpToDate() override;
  HRESULT GetUserClassID(CLSID* clsid) override;
  HRESULT GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT Unadvise(DWORD connection) override;
  HRESULT EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT SetColorScheme(LOGPALETTE* palette) override;

  // --- IOleWindow, IOleInPlaceActiveObject -------------------------------------
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT TranslateAccelerator(LPMSG msg) override;
  HRESULT OnFrameWindowActivate(BOOL activate) override;
  HRESULT OnDocWindowActivate(BOOL activate) override;
  HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  HRESULT EnableModeless(BOOL enable) override;

  // --- IOleInPlaceObject, IOleInPlaceObjectWindowless ---------------------------
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override;
  HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  HRESULT GetDropTarget(IDropTarget** target) override;

  // --- IViewObject, IViewObject2, IViewObjectEx ----------------------------------
  HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice, HDC draw,
               LPCRECTL bounds, LPCRECTL windowBounds, BOOL (*proceed)(ULONG_PTR), ULONG_PTR proceedArgument) override;
  HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                      LOGPALETTE** colours) override;
  HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  HRESULT Unfreeze(DWORD freeze) override;
  HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  HRESULT GetRect(DWORD aspect, LPRECTL rect) override;
  HRESULT GetViewStatus(DWORD* status) override;
  HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint, DWORD* hit) override;
  HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint, DWORD* hit) override;
  HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice,
                           DVEXTENTINFO* extentInfo, LPSIZEL size) override;

  // --- IConnectionPointContainer -------------------------------------------------
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // --- what the engine window asks of its host -----------------------------------
  void windowCreated(tWindow window) override;
  void windowDestroyed(tWindow window) override;
  void popupDismiss(tWindow window) override;
  void command(tWindow window, uint16_t id) override;
  void activate(tWindow window) override;
  void focusGained(tWindow window) override;
  void focusLost(tWindow window) override;
  bool contextMenu(tWindow window, int32_t x, int32_t y) override;
  int32_t hostQuery(int32_t a, int32_t b) override;
  void hostNotify(int32_t a, int32_t b) override;
  void statusShow(tWindow window, const char* text) override;
  bool menuActive() override;

  // --- the control's window --------------------------------------------------------
  // The messages the control adds to its window's; false for those it
  // leaves to the standard handling.
  bool messageHandle(const cWindowMessage& message, intptr_t& result);
  // The frame: the window's place when the bounds changed, update, render,
  // then the rest of the frame's minimum time asleep. Always S_OK.
  HRESULT OnDraw(const RECT& bounds);
  // Its sleep, in whole milliseconds, after `elapsedMs` since the render
  // began.
  static int frameSleepMs(double elapsedMs);

  cWindow* window() const noexcept { return window_; }
  bool shown() const noexcept { return shown_; }
  bool orbitMarker() const noexcept { return orbitMarker_; }
  // The popup menu built last, until it is dismissed.
  const cMenu* popupMenu() const noexcept { return popup_.get(); }
  cWindow* statusLabel() const noexcept { return statusLabel_; }
  // Why the last load of a scene file (LoadSceneFromFile, URL) did not
  // load its scene; empty when it did, and while it waits for the frame's
  // end. A URL from a property bag that fails is told to the bag's error
  // log as well.
  const std::string& loadFailure() const noexcept { return *loadFailure_; }

 private:
  ~CTarnwickCtl() override;

  static intptr_t windowProc(cWindow& window, const cWindowMessage& message);
  // The persisted properties as they stand.
  tControlProperties properties() const;
  void OnShowWindow(bool show);
  void OnSize();
  void popupDestroy();
  void windowDestroy();
  // Asks the container for a repaint: the whole window, erased.
  void viewChange();
  HRESULT inPlaceActivate(HWND parent, LPCRECT position);
  // URL put, with the error log of the property bag that holds it (null
  // for the property itself).
  void urlSet(BSTR value, IErrorLog* log);
  // Loads a scene file and tells how it went, at once or, for a load that
  // waits, when it lands: loadFailure() and the error log, when there is
  // one.
  void fileLoad(const std::string& file, IErrorLog* log);

  BSTR url_;
  // Shared with the loads that wait for the frame's end: one that lands
  // after the control has gone tells nobody.
  std::shared_ptr<std::string> loadFailure_ = std::make_shared<std::string>();
  bool shown_ = false;
  RECT drawRect_{0, 0, 0, 0};
  // Shared with its tracking, which a dismissal meanwhile does not cut
  // short.
  std::shared_ptr<cMenu> popup_;
  bool orbitMarker_ = false;
  cWindow* statusLabel_ = nullptr;
  cWindow* statusDone_ = nullptr;
  cWindow* statusCancel_ = nullptr;

  SIZEL extent_{kExtentInitial, kExtentInitial};
  cComPtr<IOleClientSite> site_;
  cComPtr<IOleInPlaceSite> inPlaceSite_;
  cComPtr<IAdviseSink> viewSink_;
  DWORD viewSinkAspects_ = 0;
  cWindow* window_ = nullptr;
  RECT position_{0, 0, 0, 0};
  cConnectionPoint propertyNotify_;
  cConnectionPoint events_;
  cConnectionPoint* points_[2];
  // The log's debugger-output and alert handlers this control added: they
  // go with it, so that a host that makes control after control writes
  // each line once.
  Util::cLogManager::cHandler* logHandlers_[2] = {};
};

}  // namespace Tarnwick::Viewer
