#include "platform/com/type_table.h"

#include <cstring>

namespace Tarnwick::Platform {

int interfaceDepth(const tInterface& info) {
  int depth = 2;
  for (const tInterface* b = info.base; b; b = b->base) ++depth;
  return depth;
}

namespace {

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// A caller's terminated name against a table name, ignoring ASCII case.
// Reads the caller's text no further than its terminator.
bool sameName(const OLECHAR* name, const char* table) {
  size_t i = 0;
  for (; table[i]; ++i) {
    if (!name[i] || fold(name[i]) != fold(static_cast<char16_t>(static_cast<unsigned char>(table[i]))))
      return false;
  }
  return name[i] == 0;
}

bool kindMatches(eMemberKind kind, WORD flags) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return kind == eMemberKind::put;
  return (kind == eMemberKind::method && (flags & DISPATCH_METHOD)) ||
         (kind == eMemberKind::get && (flags & DISPATCH_PROPERTYGET));
}

const tMember* findById(const tInterface& info, DISPID id) {
  for (const tInterface* i = &info; i; i = i->base)
    for (const tMember& m : i->members)
      if (m.dispid == id) return &m;
  return nullptr;
}

bool travels(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_I4: case VT_UI4: case VT_R4: case VT_R8: case VT_BSTR: case VT_DISPATCH:
    case VT_UNKNOWN: case VT_BOOL: case VT_EMPTY:
      return true;
    default:
      return false;
  }
}

BSTR textOrNull(const char* text) { return text ? bstrFromUtf8(text) : nullptr; }

}  // namespace

const tMember* dispatchFind(const tInterface& info, DISPID id, WORD flags) {
  for (const tInterface* i = &info; i; i = i->base)
    for (const tMember& m : i->members)
      if (m.dispid == id && kindMatches(m.kind, flags)) return &m;
  return nullptr;
}

HRESULT dispatchIdsOfNames(const tInterface& info, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (const tInterface* i = &info; i; i = i->base)
    for (const tMember& m : i->members)
      if (sameName(names[0], m.name)) {
        ids[0] = m.dispid;
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
  return DISP_E_UNKNOWNNAME;
}

HRESULT dispatchInvoke(const tInterface& info, IDispatch* self, DISPID id, REFIID riid, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!self || !params) return E_INVALIDARG;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
  if (params->cNamedArgs > 0 && !params->rgdispidNamedArgs) return E_INVALIDARG;
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
    return E_INVALIDARG;

  const tMember* m = dispatchFind(info, id, flags);
  if (!m || !m->thunk) return DISP_E_MEMBERNOTFOUND;

  // A property's new value may come as the named argument DISPID_PROPERTYPUT;
  // no other argument may be named.
  const bool put = m->kind == eMemberKind::put;
  if (params->cNamedArgs > 1 || (params->cNamedArgs == 1 && (!put || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
    return DISP_E_NONAMEDARGS;
  if (params->cArgs != m->paramCount) return DISP_E_BADPARAMCOUNT;
  for (int k = 0; k < m->paramCount; ++k)
    if (!travels(m->params[k])) return DISP_E_BADVARTYPE;
  if (!travels(m->result)) return DISP_E_BADVARTYPE;

  // Arguments arrive last first.
  VARIANT args[kMaxParams];
  const int n = m->paramCount;
  HRESULT hr = S_OK;
  int converted = 0;
  for (; converted < n; ++converted) {
    VariantInit(&args[converted]);
    const UINT at = static_cast<UINT>(n - 1 - converted);
    hr = VariantChangeType(&args[converted], &params->rgvarg[at], 0, m->params[converted]);
    if (failed(hr)) {
      if (argError) *argError = at;
      break;
    }
  }
  if (succeeded(hr)) {
    VARIANT out;
    VariantInit(&out);
    int badArg = -1;
    hr = m->thunk(self, args, &out, badArg);
    if (badArg >= 0) {
      if (argError) *argError = static_cast<UINT>(n - 1 - badArg);
    } else if (failed(hr)) {
      if (exception) {
        std::memset(exception, 0, sizeof *exception);
        exception->scode = hr;
        exception->bstrSource = textOrNull(info.name);
      }
      hr = DISP_E_EXCEPTION;
    } else if (result) {
      VariantClear(result);
      *result = out;
    } else {
      VariantClear(&out);
    }
  }
  for (int k = 0; k < converted && k < n; ++k) VariantClear(&args[k]);
  return hr;
}

namespace {

// Type information over one table entry: an interface or a class.
class cTypeInfo final : public cObject<ITypeInfo> {
 public:
  cTypeInfo(const tInterface* interface, const tCoClass* coclass, const tTypeLibrary* library)
      : interface_(interface), coclass_(coclass), library_(library) {}

  HRESULT GetTypeAttr(TYPEATTR** attributes) override {
    if (!attributes) return E_INVALIDARG;
    auto* a = new TYPEATTR{};
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbAlignment = sizeof(void*);
    if (library_) {
      a->lcid = library_->lcid;
      a->wMajorVerNum = library_->major;
      a->wMinorVerNum = library_->minor;
    }
    if (interface_) {
      a->guid = interface_->iid;
      a->typekind = TKIND_DISPATCH;
      a->cFuncs = static_cast<WORD>(interface_->members.size());
      a->cImplTypes = 1;
      a->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
      if (interface_->kind == eInterfaceKind::dual) {
        a->wTypeFlags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
        size_t slots = 7;
        for (const tInterface* i = interface_; i; i = i->base) slots += i->members.size();
        a->cbSizeVft = static_cast<WORD>(slots * sizeof(void*));
      }
    } else {
      a->guid = coclass_->clsid;
      a->typekind = TKIND_COCLASS;
      a->cImplTypes = coclass_->defaultSource ? 2 : 1;
      if (coclass_->creatable) a->wTypeFlags |= TYPEFLAG_FCANCREATE;
      if (coclass_->control) a->wTypeFlags |= TYPEFLAG_FCONTROL;
    }
    *attributes = a;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }

  HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    const tMember* m = interface_ ? findById(*interface_, id) : nullptr;
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames > 0) {
      names[0] = bstrFromUtf8(m->name);
      *count = 1;
    }
    return S_OK;
  }

  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* type) override {
    if (!type) return E_INVALIDARG;
    if (!implemented(index)) return TYPE_E_ELEMENTNOTFOUND;
    *type = index;
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_INVALIDARG;
    if (!implemented(index)) return TYPE_E_ELEMENTNOTFOUND;
    *flags = coclass_ ? (index == 0 ? IMPLTYPEFLAG_FDEFAULT : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) : 0;
    return S_OK;
  }
  HRESULT GetRefTypeInfo(HREFTYPE type, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (!implemented(type)) return TYPE_E_ELEMENTNOTFOUND;
    const tInterface* target = coclass_ ? (type == 0 ? coclass_->defaultInterface : coclass_->defaultSource)
                                        : interface_->base;
    return typeInfoCreate(*target, library_, info);
  }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (!interface_) return DISP_E_UNKNOWNNAME;
    return dispatchIdsOfNames(*interface_, IID_NULL, names, count, ids);
  }
  HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    if (!interface_ || interface_->kind != eInterfaceKind::dual) return DISP_E_MEMBERNOTFOUND;
    // The instance is the interface pointer this information describes; a
    // dual interface begins with IDispatch.
    return dispatchInvoke(*interface_, static_cast<IDispatch*>(instance), id, IID_NULL, flags, params, result,
                          exception, argError);
  }

  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
    const char* text = nullptr;
    const char* help = nullptr;
    if (id == MEMBERID_NIL) {
      text = interface_ ? interface_->name : coclass_->name;
      help = interface_ ? interface_->help : coclass_->help;
    } else {
      const tMember* m = interface_ ? findById(*interface_, id) : nullptr;
      if (!m) return TYPE_E_ELEMENTNOTFOUND;
      text = m->name;
      help = m->help;
    }
    if (name) *name = textOrNull(text);
    if (doc) *doc = textOrNull(help);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }

  HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override {
    if (!library) return E_INVALIDARG;
    *library = nullptr;
    if (!library_) return E_NOTIMPL;
    if (index) {
      *index = 0;
      for (UINT i = 0; i < library_->interfaces.size(); ++i)
        if (library_->interfaces[i] == interface_) *index = i;
      for (UINT i = 0; i < library_->classes.size(); ++i)
        if (library_->classes[i] == coclass_) *index = static_cast<UINT>(library_->interfaces.size()) + i;
    }
    return typeLibraryCreate(*library_, library);
  }

  HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
  HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  void ReleaseFuncDesc(FUNCDESC*) override {}
  void ReleaseVarDesc(VARDESC*) override {}

 private:
  bool implemented(UINT index) const {
    if (coclass_) return (index == 0 && coclass_->defaultInterface) || (index == 1 && coclass_->defaultSource);
    return index == 0 && interface_->base;
  }

  const tInterface* interface_;
  const tCoClass* coclass_;
  const tTypeLibrary* library_;
};

class cTypeLib final : public cObject<ITypeLib> {
 public:
  explicit cTypeLib(const tTypeLibrary& library) : library_(library) {}

  UINT GetTypeInfoCount() override {
    return static_cast<UINT>(library_.interfaces.size() + library_.classes.size());
  }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index < library_.interfaces.size()) return typeInfoCreate(*library_.interfaces[index], &library_, info);
    index -= static_cast<UINT>(library_.interfaces.size());
    if (index < library_.classes.size()) return typeInfoCreate(*library_.classes[index], &library_, info);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = index < library_.interfaces.size() ? TKIND_DISPATCH : TKIND_COCLASS;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (const tInterface* i = typeLibraryInterface(library_, guid)) return typeInfoCreate(*i, &library_, info);
    if (const tCoClass* c = typeLibraryClass(library_, guid)) return typeInfoCreate(*c, &library_, info);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(TLIBATTR** attributes) override {
    if (!attributes) return E_INVALIDARG;
    *attributes = new TLIBATTR{library_.libid, library_.lcid, SYS_WIN64, library_.major, library_.minor, 0};
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* attributes) override { delete attributes; }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
    if (index == -1) {
      if (name) *name = textOrNull(library_.name);
      if (doc) *doc = textOrNull(library_.help);
      if (helpContext) *helpContext = 0;
      if (helpFile) *helpFile = nullptr;
      return S_OK;
    }
    if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
    cComPtr<ITypeInfo> info;
    if (HRESULT hr = GetTypeInfo(static_cast<UINT>(index), info.out()); failed(hr)) return hr;
    return info->GetDocumentation(MEMBERID_NIL, name, doc, helpContext, helpFile);
  }
  HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }

 private:
  const tTypeLibrary& library_;
};

}  // namespace

HRESULT typeInfoCreate(const tInterface& info, const tTypeLibrary* library, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = new cTypeInfo(&info, nullptr, library);
  return S_OK;
}

HRESULT typeInfoCreate(const tCoClass& info, const tTypeLibrary* library, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = new cTypeInfo(nullptr, &info, library);
  return S_OK;
}

HRESULT typeLibraryCreate(const tTypeLibrary& library, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = new cTypeLib(library);
  return S_OK;
}

const tInterface* typeLibraryInterface(const tTypeLibrary& library, REFGUID iid) {
  for (const tInterface* i : library.interfaces)
    if (i->iid == iid) return i;
  return nullptr;
}

const tCoClass* typeLibraryClass(const tTypeLibrary& library, REFCLSID clsid) {
  for (const tCoClass* c : library.classes)
    if (c->clsid == clsid) return c;
  return nullptr;
}

}  // namespace Tarnwick::Platform
