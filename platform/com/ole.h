// The interfaces between a container and an embedded control: the object
// and its site, in-place activation, drawing, persistence, connection
// points, and the window messages a control's window sees. Declared in the
// platform's method order; a side implements what its partner calls and
// answers E_NOTIMPL for the rest.
#pragma once

#include "platform/com/dispatch.h"

namespace Tarnwick::Platform {

// The methods below use these types through pointers alone, so incomplete declarations are enough.
// An implementation that looks inside one needs its definition from elsewhere.
struct IMoniker;
struct IBindCtx;
struct IDataObject;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct IEnumUnknown;
struct IDropTarget;
struct LOGPALETTE;
struct DVTARGETDEVICE;
struct FORMATETC;
struct STGMEDIUM;
struct STATSTG;
struct DVEXTENTINFO;

// RECTL and BORDERWIDTHS are aliases of this one type, so the compiler does not tell them apart.
// As BORDERWIDTHS the four members are thicknesses along each edge, not coordinates.
struct RECT {
  LONG left, top, right, bottom;
};
using RECTL = RECT;
using BORDERWIDTHS = RECT;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPRECTL = RECTL*;
using LPCRECTL = const RECTL*;
using LPCBORDERWIDTHS = const BORDERWIDTHS*;
struct POINT {
  LONG x, y;
};
using POINTL = POINT;
struct POINTF {
  float x, y;
};
// The unit depends on the call: IOleObject extents are in HIMETRIC, hundredths of a millimetre,
// while IOleInPlaceSite::Scroll takes pixels. The shared type hides a mix-up.
struct SIZE {
  LONG cx, cy;
};
using SIZEL = SIZE;
using LPSIZEL = SIZEL*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Signed, because Seek takes it as a distance that may run backwards. Sizes, offsets and resulting
// positions use the unsigned ULARGE_INTEGER.
struct LARGE_INTEGER {
  int64_t QuadPart;
};
struct ULARGE_INTEGER {
  uint64_t QuadPart;
};

// The caller of GetWindowContext sets cb to the structure's size before the call, and the
// container fills in the rest. cAccelEntries is the number of entries in haccel.
struct OLEINPLACEFRAMEINFO {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

// Menu counts for six alternating groups: the container fills elements 0, 2 and 4 in InsertMenus,
// and the object fills 1, 3 and 5 as it adds its own menus.
struct OLEMENUGROUPWIDTHS {
  LONG width[6];
};
using LPOLEMENUGROUPWIDTHS = OLEMENUGROUPWIDTHS*;

struct CONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
};

// A record returned by IEnumConnections::Next carries a reference on pUnk, which the caller must
// release. dwCookie is the value to hand to Unadvise.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

// --- values ------------------------------------------------------------------

#define TW_COM_OLEMISC(X)                  \
  X(OLEMISC_RECOMPOSEONRESIZE, 0x00000001) \
  X(OLEMISC_ONLYICONIC, 0x00000002)        \
  X(OLEMISC_INSERTNOTREPLACE, 0x00000004)  \
  X(OLEMISC_STATIC, 0x00000008)            \
  X(OLEMISC_CANTLINKINSIDE, 0x00000010)    \
  X(OLEMISC_CANLINKBYOLE1, 0x00000020)     \
  X(OLEMISC_ISLINKOBJECT, 0x00000040)      \
  X(OLEMISC_INSIDEOUT, 0x00000080)         \
  X(OLEMISC_ACTIVATEWHENVISIBLE, 0x00000100) \
  X(OLEMISC_RENDERINGISDEVICEINDEPENDENT, 0x00000200) \
  X(OLEMISC_INVISIBLEATRUNTIME, 0x00000400) \
  X(OLEMISC_ALWAYSRUN, 0x00000800)         \
  X(OLEMISC_ACTSLIKEBUTTON, 0x00001000)    \
  X(OLEMISC_ACTSLIKELABEL, 0x00002000)     \
  X(OLEMISC_NOUIACTIVATE, 0x00004000)      \
  X(OLEMISC_ALIGNABLE, 0x00008000)         \
  X(OLEMISC_SIMPLEFRAME, 0x00010000)       \
  X(OLEMISC_SETCLIENTSITEFIRST, 0x00020000) \
  X(OLEMISC_IMEMODE, 0x00040000)

// Window messages and styles of a control's window.
#define TW_COM_WINDOW_VALUES(X)        \
  X(WM_CREATE, 0x0001)                 \
  X(WM_DESTROY, 0x0002)                \
  X(WM_MOVE, 0x0003)                   \
  X(WM_SIZE, 0x0005)                   \
  X(WM_ACTIVATE, 0x0006)               \
  X(WM_SETFOCUS, 0x0007)               \
  X(WM_KILLFOCUS, 0x0008)              \
  X(WM_PAINT, 0x000F)                  \
  X(WM_CLOSE, 0x0010)                  \
  X(WM_QUIT, 0x0012)                   \
  X(WM_ERASEBKGND, 0x0014)             \
  X(WM_SHOWWINDOW, 0x0018)             \
  X(WM_SETCURSOR, 0x0020)              \
  X(WM_GETDLGCODE, 0x0087)             \
  X(WM_KEYDOWN, 0x0100)                \
  X(WM_KEYUP, 0x0101)                  \
  X(WM_CHAR, 0x0102)                   \
  X(WM_SYSKEYDOWN, 0x0104)             \
  X(WM_SYSKEYUP, 0x0105)               \
  X(WM_INITDIALOG, 0x0110)             \
  X(WM_COMMAND, 0x0111)                \
  X(WM_TIMER, 0x0113)                  \
  X(WM_MOUSEMOVE, 0x0200)              \
  X(WM_LBUTTONDOWN, 0x0201)            \
  X(WM_LBUTTONUP, 0x0202)              \
  X(WM_RBUTTONDOWN, 0x0204)            \
  X(WM_RBUTTONUP, 0x0205)              \
  X(WM_MBUTTONDOWN, 0x0207)            \
  X(WM_MBUTTONUP, 0x0208)              \
  X(WM_MOUSEWHEEL, 0x020A)             \
  X(WM_DROPFILES, 0x0233)              \
  X(WS_POPUP, 0x80000000)              \
  X(WS_CHILD, 0x40000000)              \
  X(WS_VISIBLE, 0x10000000)            \
  X(WS_CLIPSIBLINGS, 0x04000000)       \
  X(WS_CLIPCHILDREN, 0x02000000)       \
  X(WS_BORDER, 0x00800000)             \
  X(WS_OVERLAPPEDWINDOW, 0x00CF0000)   \
  X(SS_CENTER, 0x00000001)

// Pasting u onto the literal makes it unsigned: X(WS_POPUP, 0x80000000) becomes constexpr DWORD
// WS_POPUP = 0x80000000u. List entries must therefore be plain integer literals; a parenthesised
// expression would not paste.
#define TW_COM_VALUE_CONSTANT(name, value) constexpr DWORD name = value##u;
// Messages and styles share one list but are separate number spaces: WM_CREATE and SS_CENTER are
// both 1. Styles can also overlap, as WS_OVERLAPPEDWINDOW (0x00CF0000) contains the WS_BORDER bit
// (0x00800000), so a test for the border matches both.
TW_COM_OLEMISC(TW_COM_VALUE_CONSTANT)
TW_COM_WINDOW_VALUES(TW_COM_VALUE_CONSTANT)
#undef TW_COM_VALUE_CONSTANT

constexpr DWORD DVASPECT_CONTENT = 1;
// Verbs for IOleObject::DoVerb. The predefined actions below are negative, which leaves positive
// numbers to verbs an object defines for itself.
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_OPEN = -2;
constexpr LONG OLEIVERB_HIDE = -3;
// UI activation goes further than in-place activation: the object also takes the focus and may
// show its menus and tools, whereas OLEIVERB_INPLACEACTIVATE just makes it live in its site.
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
// Values for the saveOption of IOleObject::Close.
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;
// Origins for IStream::Seek. In a 100-byte stream, a move of -4 from STREAM_SEEK_END gives
// position 96.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// --- persistence -------------------------------------------------------------

struct ISequentialStream : IUnknown {
  // Each interface here declares its own iid and tBase, hiding the inherited ones. tBase must name
  // the direct base, so that following it from IStream passes ISequentialStream and then IUnknown.
  // A derived interface that left out iid would silently answer with its base's.
  static constexpr IID iid = guid("0C733A30-2A1C-11CE-ADE5-00AA0044773D");
  using tBase = IUnknown;
  // Fewer bytes than asked for can arrive at the end of the stream without a failure code, so
  // callers need to check the count in read.
  virtual HRESULT Read(void* data, ULONG bytes, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG bytes, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
  static constexpr IID iid = guid("0000000C-0000-0000-C000-000000000046");
  using tBase = ISequentialStream;
  // A move of 0 from STREAM_SEEK_CUR reports the current position without changing it.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  // Copies from this stream's current position to the current position of the target, and advances
  // both.
  virtual HRESULT CopyTo(IStream* to, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  // The clone shares the stream's bytes but has its own seek position, starting where this one
  // stands.
  virtual HRESULT Clone(IStream** clone) = 0;
};

struct IErrorLog : IUnknown {
  static constexpr IID iid = guid("3127CA40-446E-11CE-8135-00AA004BB851");
  using tBase = IUnknown;
  virtual HRESULT AddError(LPCOLESTR property, EXCEPINFO* error) = 0;
};

struct IPropertyBag : IUnknown {
  static constexpr IID iid = guid("55272A00-42CB-11CE-8135-00AA004BB851");
  using tBase = IUnknown;
  // The type in value on entry tells the bag which type is wanted, so the caller must initialise
  // the VARIANT first; VT_EMPTY accepts whatever type is stored.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};

struct IPersist : IUnknown {
  static constexpr IID iid = guid("0000010C-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStreamInit : IPersist {
  static constexpr IID iid = guid("7FD52380-4E07-101B-AE2D-08002B2EC713");
  using tBase = IPersist;
  // S_OK means changed and S_FALSE means unchanged. Both are success codes, so a SUCCEEDED test
  // cannot tell them apart.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  // clearDirty is FALSE when a copy is saved: the object must then still count as changed with
  // respect to its own storage.
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  // Starts a new object with defaults, in place of Load; an object gets one or the other.
  virtual HRESULT InitNew() = 0;
};

struct IPersistPropertyBag : IPersist {
  static constexpr IID iid = guid("37D84F60-42CB-11CE-8135-00AA004BB851");
  using tBase = IPersist;
  // Comes first here but last in IPersistStreamInit: counting QueryInterface as slot 0, it is slot
  // 4 here and slot 8 there. The signatures match, so one InitNew in a class that derives from
  // both overrides both.
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
  // With saveAll TRUE the object writes its properties even where they still have default values;
  // otherwise it may leave those out.
  virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;
};

// --- connection points -------------------------------------------------------

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = guid("B196B286-BAB4-101A-B69C-00AA00341D07");
  using tBase = IUnknown;
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // The point keeps a reference to the sink. If the sink's owner also holds the object, the two
  // keep each other alive until Unadvise is called with this cookie.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  // The struct keyword declares IEnumConnections in the enclosing namespace, as its definition
  // follows further down.
  virtual HRESULT EnumConnections(struct IEnumConnections** connections) = 0;
};

struct IEnumConnections : IUnknown {
  static constexpr IID iid = guid("B196B287-BAB4-101A-B69C-00AA00341D07");
  using tBase = IUnknown;
  // S_FALSE reports fewer items than count and is still a success code. With three connections and
  // a count of 2, the first call gives S_OK and two records, the second S_FALSE and one.
  virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  // The copy starts at the current position of this enumerator and then advances on its own.
  virtual HRESULT Clone(IEnumConnections** clone) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID iid = guid("B196B285-BAB4-101A-B69C-00AA00341D07");
  using tBase = IUnknown;
  // Each returned point carries a reference for the caller to release.
  virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** clone) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = guid("B196B284-BAB4-101A-B69C-00AA00341D07");
  using tBase = IUnknown;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

struct IPropertyNotifySink : IUnknown {
  static constexpr IID iid = guid("9BFBBC02-EFF1-101A-84ED-00AA00341D07");
  using tBase = IUnknown;
  // DISPID_UNKNOWN stands for a change to several properties at once, so a sink should then reread
  // whatever it shows.
  virtual HRESULT OnChanged(DISPID id) = 0;
  // Asked before the change is made. S_FALSE refuses it, so the object must compare against S_OK
  // rather than test for success.
  virtual HRESULT OnRequestEdit(DISPID id) = 0;
};

// --- the object and its site -------------------------------------------------

struct IAdviseSink : IUnknown {
  static constexpr IID iid = guid("0000010F-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  // The notifications of this interface return nothing, so a sink has no way to report a failure
  // to the object.
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IMoniker* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};

struct IParseDisplayName : IUnknown {
  static constexpr IID iid = guid("0000011A-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  virtual HRESULT ParseDisplayName(IBindCtx* context, LPOLESTR name, ULONG* eaten, IMoniker** moniker) = 0;
};

struct IOleContainer : IParseDisplayName {
  static constexpr IID iid = guid("0000011B-0000-0000-C000-000000000046");
  using tBase = IParseDisplayName;
  // Follows the inherited ParseDisplayName, which takes slot 3, so this is slot 4 of the table.
  virtual HRESULT EnumObjects(DWORD flags, IEnumUnknown** objects) = 0;
  // TRUE and FALSE calls must balance, since a lock left over keeps the container running.
  virtual HRESULT LockContainer(BOOL lock) = 0;
};

struct IOleClientSite : IUnknown {
  static constexpr IID iid = guid("00000118-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};

struct IOleObject : IUnknown {
  static constexpr IID iid = guid("00000112-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  // The object holds a reference to its site, and a null site makes it let go, which breaks the
  // cycle between container and object. A control reporting OLEMISC_SETCLIENTSITEFIRST needs this
  // call before Load or InitNew, so that it can read ambient properties while loading.
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR application, LPCOLESTR object) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT SetMoniker(DWORD which, IMoniker* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** data) = 0;
  // parent and position give the window and the rectangle in its client coordinates for in-place
  // activation. activeSite is the site in which the verb takes place.
  virtual HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                         LPCRECT position) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB** verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  // The string is allocated by the object with the COM task allocator, and the caller frees it.
  virtual HRESULT GetUserType(DWORD form, LPOLESTR* userType) = 0;
  // In HIMETRIC units, 2540 to the inch: a width of 96 pixels at 96 pixels per inch is passed as
  // 2540.
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advise) = 0;
  // Combines OLEMISC_ bits: OLEMISC_INSIDEOUT, OLEMISC_ACTIVATEWHENVISIBLE and
  // OLEMISC_SETCLIENTSITEFIRST together give 0x00020180.
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;
};

struct IOleWindow : IUnknown {
  static constexpr IID iid = guid("00000114-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  static constexpr IID iid = guid("00000113-0000-0000-C000-000000000046");
  using tBase = IOleWindow;
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  // position is the object's full rectangle and clip the part of the parent it may draw in; the
  // visible area is their intersection. Position 10,10,110,60 with clip 0,0,80,200 shows
  // 10,10,80,60. The object must not scale itself to the clipped size.
  virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  static constexpr IID iid = guid("1C2056CC-5EF4-101B-8BC8-00AA003E3B29");
  using tBase = IOleInPlaceObject;
  // S_FALSE means the control did not handle the message, and the container then does the default
  // processing. result has meaning when S_OK is returned.
  virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual HRESULT GetDropTarget(IDropTarget** target) = 0;
};

// Declared ahead because the two interfaces refer to each other: ResizeBorder takes this type, and
// its SetActiveObject takes an IOleInPlaceActiveObject.
struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : IOleWindow {
  static constexpr IID iid = guid("00000117-0000-0000-C000-000000000046");
  using tBase = IOleWindow;
  // S_OK means the key was consumed. After S_FALSE the caller goes on to translate and dispatch
  // the message itself.
  virtual HRESULT TranslateAccelerator(LPMSG msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};

struct IOleInPlaceUIWindow : IOleWindow {
  static constexpr IID iid = guid("00000115-0000-0000-C000-000000000046");
  using tBase = IOleWindow;
  virtual HRESULT GetBorder(LPRECT border) = 0;
  // Asks whether the space is available without taking it; SetBorderSpace then claims it.
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
  // A null object clears the active object, which an object does on UI deactivation so that the
  // frame stops sending it keystrokes.
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  static constexpr IID iid = guid("00000116-0000-0000-C000-000000000046");
  using tBase = IOleInPlaceUIWindow;
  virtual HRESULT InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) = 0;
  // Gives the container the chance to take its own menus out of the shared menu before the object
  // destroys it.
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG msg, WORD id) = 0;
};

struct IOleInPlaceSite : IOleWindow {
  static constexpr IID iid = guid("00000119-0000-0000-C000-000000000046");
  using tBase = IOleWindow;
  // S_FALSE refuses activation. When it is granted, the object calls OnInPlaceActivate and then
  // OnUIActivate if it wants the user interface; it leaves in reverse, OnUIDeactivate before
  // OnInPlaceDeactivate.
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // The returned frame and document carry references for the object to release. document is null
  // when the document window is also the frame window.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                   LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  // A request, not a notice: the container decides on the rectangle and answers through
  // IOleInPlaceObject::SetObjectRects, possibly before this call returns.
  virtual HRESULT OnPosRectChange(LPCRECT position) = 0;
};

struct IOleControl : IUnknown {
  static constexpr IID iid = guid("B196B288-BAB4-101A-B69C-00AA00341D07");
  using tBase = IUnknown;
  virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT OnMnemonic(MSG* msg) = 0;
  // DISPID_UNKNOWN says that several ambient properties may have changed, so the control should
  // reread those it uses.
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  // Freezes nest: after two TRUE calls, events stay frozen until the second FALSE.
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;
};

struct IOleControlSite : IUnknown {
  static constexpr IID iid = guid("B196B289-BAB4-101A-B69C-00AA00341D07");
  using tBase = IUnknown;
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
  // Either point can be the input: flags choose the direction, and whether the value is a position
  // or a size.
  virtual HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg, DWORD modifiers) = 0;
  virtual HRESULT OnFocus(BOOL gotFocus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;
};

// --- drawing -----------------------------------------------------------------

struct IViewObject : IUnknown {
  static constexpr IID iid = guid("0000010D-0000-0000-C000-000000000046");
  using tBase = IUnknown;
  // proceed may be null. Otherwise a long drawing calls it with proceedArgument from time to time
  // and stops when it returns FALSE. windowBounds matters when draw is a metafile context.
  virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                       HDC draw, LPCRECTL bounds, LPCRECTL windowBounds, BOOL (*proceed)(ULONG_PTR),
                       ULONG_PTR proceedArgument) = 0;
  virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                              HDC targetDevice, LOGPALETTE** colours) = 0;
  // Returns a token in freeze that the matching Unfreeze call needs.
  virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
  virtual HRESULT Unfreeze(DWORD freeze) = 0;
  // Holds a single sink and gives no cookie, unlike IOleObject::Advise: a new sink replaces the
  // old one, and null ends the notifications.
  virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;
};

struct IViewObject2 : IViewObject {
  static constexpr IID iid = guid("00000127-0000-0000-C000-000000000046");
  using tBase = IViewObject;
  // Takes more parameters than IOleObject::GetExtent, so a class that implements both interfaces
  // must override the two as overloads.
  virtual HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) = 0;
};

struct IViewObjectEx : IViewObject2 {
  static constexpr IID iid = guid("3AF24292-0C96-11CE-A0CF-00AA00600AB8");
  using tBase = IViewObject2;
  virtual HRESULT GetRect(DWORD aspect, LPRECTL rect) = 0;
  virtual HRESULT GetViewStatus(DWORD* status) = 0;
  // The return value reports whether the test ran; the outcome itself is in hit, so S_OK alone
  // does not mean the point was hit.
  virtual HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint, DWORD* hit) = 0;
  virtual HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint, DWORD* hit) = 0;
  virtual HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice,
                                   DVEXTENTINFO* extentInfo, LPSIZEL size) = 0;
};

}  // namespace Tarnwick::Platform
