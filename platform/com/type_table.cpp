/*
 * Serves COM automation from static description tables: late-bound calls, type information, type
 * libraries and record descriptions. dispatchInvoke finds a member by id and kind, converts the
 * arguments into an array and calls the member's thunk. The information objects hold plain
 * pointers into the tables, which must outlive them, and create further objects on demand, so a
 * type leads to its library, its referenced types and its record description. Function, variable
 * and attribute descriptions are heap blocks that go back through the matching Release method.
 */
#include "platform/com/type_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Tarnwick::Platform {

// Counts up the chain of bases starting from 2: an interface with no base gives 2, one whose base
// has a base of its own gives 4.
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
    // The test for the caller's terminator comes first, so a shorter caller's name ends the loop
    // there. The unsigned char cast keeps table bytes above 127 from being sign-extended.
    if (!name[i] || fold(name[i]) != fold(static_cast<char16_t>(static_cast<unsigned char>(table[i]))))
      return false;
  }
  return name[i] == 0;
}

bool kindMatches(eMemberKind kind, WORD flags) {
  // A put flag decides by itself: with DISPATCH_PROPERTYPUT set, a get or a method of the same id
  // does not match even when its own flag is set too. Without one, DISPATCH_METHOD |
  // DISPATCH_PROPERTYGET accepts either a method or a get.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return kind == eMemberKind::put;
  return (kind == eMemberKind::method && (flags & DISPATCH_METHOD)) ||
         (kind == eMemberKind::get && (flags & DISPATCH_PROPERTYGET));
}

// Looks in the interface itself before its bases, so a derived member hides a base member of the
// same id. Unlike dispatchFind it ignores the kind, so a property gives whichever accessor stands
// first in the table.
const tMember* findById(const tInterface& info, DISPID id) {
  for (const tInterface* i = &info; i; i = i->base)
    for (const tMember& m : i->members)
      if (m.dispid == id) return &m;
  return nullptr;
}

// Whether dispatchInvoke can carry a parameter or result of this type. A record also needs its
// tRecord, because recordArgument checks the argument against it.
bool travels(VARTYPE vt, const tTypeRef& ref) {
  if (vt == VT_RECORD || vt == (VT_BYREF | VT_RECORD)) return ref.record != nullptr;
  switch (vt) {
    case VT_I2: case VT_I4: case VT_UI4: case VT_R4: case VT_R8: case VT_BSTR: case VT_DISPATCH:
    case VT_UNKNOWN: case VT_BOOL: case VT_EMPTY:
      return true;
    default:
      return false;
  }
}

BSTR textOrNull(const char* text) { return text ? bstrFromUtf8(text) : nullptr; }

tTypeRef refAt(const tMember& m, int k) { return m.paramRefs ? m.paramRefs[k] : tTypeRef{}; }

// Whether a record description names the record type of the table.
bool sameRecord(IRecordInfo* info, const tRecord& record) {
  // Compares id and size: a description with the same id but another size is refused, since the
  // member would read the memory by the table's layout.
  GUID guid;
  ULONG size = 0;
  return info && succeeded(info->GetGuid(&guid)) && guid == record.guid && succeeded(info->GetSize(&size)) &&
         size == record.size;
}

// The records a record argument hands over: one, by value or by reference,
// or (for a counted pointer) a SAFEARRAY of them, which may be empty;
// nothing for a pointer given as empty or null. `out` borrows them as
// VT_BYREF | VT_RECORD; `handed` tells whether records (perhaps none) came.
HRESULT recordArgument(const VARIANT& given, const tRecord& record, bool pointer, bool counted, VARIANT& out,
                       ULONG& available, bool& handed) {
  VariantInit(&out);
  out.vt = VT_BYREF | VT_RECORD;
  available = 0;
  handed = false;
  const VARIANT* v = &given;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    if (!v->pvarVal) return DISP_E_TYPEMISMATCH;
    v = v->pvarVal;
  }
  const VARTYPE base = v->vt & ~VT_BYREF;
  // A record wanted by value (pointer false) does not get this way out; an empty argument for it
  // falls to the mismatch at the end.
  if (pointer && (v->vt == VT_EMPTY || v->vt == VT_NULL)) return S_OK;
  // With VT_BYREF masked off, both forms are taken: in either one the variant holds a pointer to
  // the record and its description.
  if (base == VT_RECORD) {
    if (!v->record.pvRecord || !sameRecord(v->record.pRecInfo, record)) return DISP_E_TYPEMISMATCH;
    out.record.pvRecord = v->record.pvRecord;
    available = 1;
    handed = true;
    return S_OK;
  }
  if (counted && base == (VT_ARRAY | VT_RECORD)) {
    // By reference the variant holds the address of the array pointer, one step further away.
    SAFEARRAY* array = v->vt & VT_BYREF ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    // A missing array leaves handed false, unlike an array of no elements, which sets it with 0
    // available. dispatchInvoke compares the count only when handed is true.
    if (!array) return S_OK;
    if (array->cDims != 1 || !(array->fFeatures & FADF_RECORD) || array->cbElements != record.size)
      return DISP_E_TYPEMISMATCH;
    cComPtr<IRecordInfo> info;
    if (failed(SafeArrayGetRecordInfo(array, info.out())) || !sameRecord(info.get(), record))
      return DISP_E_TYPEMISMATCH;
    out.record.pvRecord = array->rgsabound[0].cElements ? array->pvData : nullptr;
    available = array->rgsabound[0].cElements;
    handed = true;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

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
  // Ids are preset, so names that are not resolved read DISPID_UNKNOWN on return.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (const tInterface* i = &info; i; i = i->base)
    for (const tMember& m : i->members)
      if (sameName(names[0], m.name)) {
        ids[0] = m.dispid;
        // Parameter names are not looked up: with count 2 the member's id is still stored in
        // ids[0], ids[1] stays DISPID_UNKNOWN, and the call reports an unknown name.
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
  return DISP_E_UNKNOWNNAME;
}

// Checks the request, converts the arguments, calls the thunk and settles the result, in that
// order; the member does not run until its arguments have passed. Failures before the thunk return
// their own code, while a failure of the member that blames no argument becomes DISP_E_EXCEPTION,
// with the original code in the exception's scode.
HRESULT dispatchInvoke(const tInterface& info, IDispatch* self, DISPID id, REFIID riid, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError,
                       const tTypeLibrary* library) {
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
  // Types are refused before conversion starts, so nothing needs clearing on this return. It also
  // guarantees that the record reference taken from refAt in the loop below is not null.
  for (int k = 0; k < m->paramCount; ++k)
    if (!travels(m->params[k], refAt(*m, k))) return DISP_E_BADVARTYPE;
  if (!travels(m->result, m->resultRef)) return DISP_E_BADVARTYPE;

  // Arguments arrive last first.
  VARIANT args[kMaxParams];
  // These arrays run in parameter order and are sized by kMaxParams, which a table's paramCount
  // must not exceed. available and handed have meaning for record parameters; other parameters
  // keep 0 and false.
  ULONG available[kMaxParams] = {};
  bool handed[kMaxParams] = {};
  const int n = m->paramCount;
  HRESULT hr = S_OK;
  // After the loop this is the number of variants to clear; an argument that failed is not counted
  // in it.
  int converted = 0;
  for (; converted < n; ++converted) {
    // With n = 3, parameter 0 reads rgvarg[2] and parameter 2 reads rgvarg[0]. argError reports
    // this reversed index, which is the one the caller uses.
    const UINT at = static_cast<UINT>(n - 1 - converted);
    const VARTYPE vt = m->params[converted];
    if (vt == VT_RECORD || vt == (VT_BYREF | VT_RECORD)) {
      hr = recordArgument(params->rgvarg[at], *refAt(*m, converted).record, vt != VT_RECORD,
                          m->arrayParam == converted, args[converted], available[converted], handed[converted]);
    } else {
      VariantInit(&args[converted]);
      // Converts into a fresh variant, so the caller's argument stays as given; a number sent as
      // text, say, reaches the member as the number.
      hr = VariantChangeType(&args[converted], &params->rgvarg[at], 0, vt);
    }
    if (failed(hr)) {
      if (argError) *argError = at;
      break;
    }
  }
  // Records handed for a counted pointer are at least as many as their
  // count: an array shorter than it, an empty one too, is a bad index, never
  // a null pointer the member would take for a missing argument.
  if (succeeded(hr) && m->arrayParam >= 0) {
    // A count of 3 against an array of 2 fails here. A null pointer with a count goes on to the
    // member, since handed is false for it.
    if (handed[m->arrayParam] && args[m->countParam].ulVal > available[m->arrayParam]) {
      hr = DISP_E_BADINDEX;
      if (argError) *argError = static_cast<UINT>(n - 1 - m->arrayParam);
    }
  }
  if (succeeded(hr)) {
    VARIANT out;
    VariantInit(&out);
    // The thunk sets this to a parameter index to blame one argument; its code then goes back as
    // it is, with no exception record.
    int badArg = -1;
    hr = m->thunk(self, args, &out, badArg, library);
    if (badArg >= 0) {
      if (argError) *argError = static_cast<UINT>(n - 1 - badArg);
      VariantClear(&out);
    } else if (failed(hr)) {
      VariantClear(&out);
      if (exception) {
        std::memset(exception, 0, sizeof *exception);
        exception->scode = hr;
        exception->bstrSource = textOrNull(info.name);
      }
      hr = DISP_E_EXCEPTION;
    } else if (result) {
      // What out holds passes to the caller by plain assignment, so out is not cleared on this
      // path. The old content of result is released first.
      VariantClear(result);
      *result = out;
    } else {
      VariantClear(&out);
    }
  }
  // Frees the strings and interface references made by the conversions. Record arguments are
  // by-reference variants, so clearing them leaves the caller's record alone.
  for (int k = 0; k < converted && k < n; ++k) VariantClear(&args[k]);
  return hr;
}

namespace {

// How one of this layer's type information objects hands out the record
// description of the record type it describes.
struct IRecordSource : IUnknown {
  static constexpr IID iid = guid("5A0C2E61-7F3B-4D8E-A9C1-3B6E2D4F7A10");
  using tBase = IUnknown;
  // Called by GetRecordInfoFromTypeInfo once a query for this interface has shown that the type
  // information comes from this layer; foreign objects fail that query.
  virtual HRESULT RecordInfoGet(IRecordInfo** out) = 0;
};

// References (HREFTYPE) to the library's types: an implemented interface
// by its index (0, or 1 for a class's source), a library interface, record
// or enumeration by its place in the library's lists.
constexpr HREFTYPE kRefInterface = 0x40000000;
// The flag bit picks the list and the low bits hold the index: 0x80000002 is the library's third
// record. GetRefTypeInfo strips the flag and checks the index against the list.
constexpr HREFTYPE kRefRecord = 0x80000000;
constexpr HREFTYPE kRefEnum = 0x20000000;
// This value has the flag bits of the three lists set, so a reader must test for it before looking
// at a flag.
constexpr HREFTYPE kRefNone = 0xFFFFFFFF;
// The first field's MEMBERID.
constexpr MEMBERID kFieldId = 0x40000000;

HREFTYPE interfaceRef(const tTypeLibrary* library, const IID& iid) {
  if (library)
    for (size_t i = 0; i < library->interfaces.size(); ++i)
      if (library->interfaces[i]->iid == iid) return kRefInterface | HREFTYPE(i);
  return kRefNone;
}

// Compares addresses, not ids, so a parameter must refer to the very tRecord object the library
// lists.
HREFTYPE recordRef(const tTypeLibrary* library, const tRecord* record) {
  if (library)
    for (size_t i = 0; i < library->records.size(); ++i)
      if (library->records[i] == record) return kRefRecord | HREFTYPE(i);
  return kRefNone;
}

HREFTYPE enumRef(const tTypeLibrary* library, const tEnum* enumeration) {
  if (library && enumeration)
    for (size_t i = 0; i < library->enums.size(); ++i)
      if (library->enums[i] == enumeration) return kRefEnum | HREFTYPE(i);
  return kRefNone;
}

// A description block and the types its descriptions point into, freed as one.
struct tFuncDescBlock {
  // Must stay the first member: callers get a pointer to desc, and ReleaseFuncDesc casts it back
  // to the block to free it.
  FUNCDESC desc;
  ELEMDESC params[kMaxParams];
  // Targets of VT_PTR types, one for each parameter; the last, at kMaxParams, belongs to the
  // result.
  TYPEDESC pointed[kMaxParams + 1];
};
struct tVarDescBlock {
  // First for the same reason as in tFuncDescBlock: ReleaseVarDesc casts the VARDESC pointer back
  // to the block.
  VARDESC desc;
  TYPEDESC pointed;
  ARRAYDESC array;
  VARIANT value;  // a constant's
};

// The type a parameter or result of vt and ref has: a record by value is
// the user-defined record, by reference a pointer to it; an interface of
// the library a pointer to it; an enumeration of the library the
// user-defined enumeration.
void typeOf(VARTYPE vt, const tTypeRef& ref, const tTypeLibrary* library, TYPEDESC& out, TYPEDESC& pointed) {
  out = TYPEDESC{};
  // An enumeration is looked for first, because its vt is a plain type that the last branch would
  // otherwise describe as such.
  if (const HREFTYPE enumeration = enumRef(library, ref.enumeration); enumeration != kRefNone) {
    out.vt = VT_USERDEFINED;
    out.hreftype = enumeration;
  } else if (vt == VT_RECORD || vt == (VT_BYREF | VT_RECORD)) {
    // By value the record type goes straight into out; by reference it goes into pointed and out
    // becomes a VT_PTR to it. pointed must therefore live as long as out, which the description
    // blocks see to.
    TYPEDESC& user = vt == VT_RECORD ? out : pointed;
    user.vt = VT_USERDEFINED;
    user.hreftype = recordRef(library, ref.record);
    if (&user == &pointed) out.vt = VT_PTR, out.lptdesc = &pointed;
  } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && ref.iid && interfaceRef(library, *ref.iid) != kRefNone) {
    pointed.vt = VT_USERDEFINED;
    pointed.hreftype = interfaceRef(library, *ref.iid);
    out.vt = VT_PTR;
    out.lptdesc = &pointed;
  } else {
    out.vt = vt == VT_EMPTY ? VT_VOID : vt;
  }
}

// A record's IRecordInfo over its table.
class cRecordInfo final : public cObject<IRecordInfo> {
 public:
  cRecordInfo(const tRecord& record, const tTypeLibrary* library) : record_(record), library_(library) {}

  HRESULT RecordInit(void* record) override {
    if (!record) return E_INVALIDARG;
    // Meant for raw memory: an interface field's old pointer is overwritten without a Release, so
    // a record in use has to go through RecordClear.
    std::memset(record, 0, record_.size);
    return S_OK;
  }
  HRESULT RecordClear(void* record) override {
    if (!record) return E_INVALIDARG;
    // Releases interface fields and leaves null behind, so a second clear releases nothing twice.
    // Values, arrays and pointer fields keep their bytes; the record does not own what a pointer
    // field points to.
    for (const tField& f : record_.fields)
      if (f.kind == eFieldKind::interface)
        if (IUnknown* object = std::exchange(slot(record, f), nullptr)) object->Release();
    return S_OK;
  }
  HRESULT RecordCopy(void* from, void* to) override {
    if (!from || !to) return E_INVALIDARG;
    // Copying onto itself would clear the source before it is read.
    if (from == to) return S_OK;
    // The target must already be a valid record, zeroed at least, because its interface fields are
    // released before the bytes are overwritten.
    RecordClear(to);
    std::memcpy(to, from, record_.size);
    // The byte copy duplicated the interface pointers without counting them; this adds the
    // references the new record holds.
    for (const tField& f : record_.fields)
      if (f.kind == eFieldKind::interface)
        if (IUnknown* object = slot(to, f)) object->AddRef();
    return S_OK;
  }
  HRESULT GetGuid(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = record_.guid;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    if (!name) return E_INVALIDARG;
    *name = bstrFromUtf8(record_.name);
    return S_OK;
  }
  HRESULT GetSize(ULONG* size) override {
    if (!size) return E_INVALIDARG;
    *size = record_.size;
    return S_OK;
  }
  HRESULT GetTypeInfo(ITypeInfo** info) override { return typeInfoCreate(record_, library_, info); }

  HRESULT GetField(void* record, LPCOLESTR name, VARIANT* value) override {
    if (!record || !value) return E_INVALIDARG;
    const tField* f = find(name);
    if (!f) return TYPE_E_FIELDNOTFOUND;
    VARIANT out;
    VariantInit(&out);
    uint8_t* at = static_cast<uint8_t*>(record) + f->offset;
    switch (f->kind) {
      case eFieldKind::value:
        out.vt = f->vt;
        std::memcpy(&out.llVal, at, valueSize(f->vt));
        break;
      case eFieldKind::interface:
        out.vt = f->vt;
        out.punkVal = slot(record, *f);
        if (out.punkVal) out.punkVal->AddRef();
        break;
      case eFieldKind::pointer:
        out.vt = VT_BYREF | f->vt;
        std::memcpy(&out.byref, at, sizeof(void*));
        break;
      case eFieldKind::array: {
        // An array field comes back as a new one-dimensional SAFEARRAY with lower bound 0, holding
        // a byte copy of the elements.
        SAFEARRAY* array = SafeArrayCreateVector(f->vt, 0, f->count);
        if (!array) return E_OUTOFMEMORY;
        std::memcpy(array->pvData, at, size_t(f->count) * array->cbElements);
        out.vt = VT_ARRAY | f->vt;
        out.parray = array;
        break;
      }
    }
    // The caller's variant is replaced last, so the failures above leave it alone; if it cannot be
    // cleared, the new content is freed instead.
    if (HRESULT hr = VariantClear(value); failed(hr)) {
      VariantClear(&out);
      return hr;
    }
    *value = out;
    return S_OK;
  }
  // Points into the record instead of copying, so the variant is valid while the record stays
  // where it is, and writing through it changes the field.
  HRESULT GetFieldNoCopy(void* record, LPCOLESTR name, VARIANT* value, void** array) override {
    if (!record || !value || !array) return E_INVALIDARG;
    const tField* f = find(name);
    if (!f) return TYPE_E_FIELDNOTFOUND;
    uint8_t* at = static_cast<uint8_t*>(record) + f->offset;
    if (HRESULT hr = VariantClear(value); failed(hr)) return hr;
    *array = nullptr;
    value->vt = VT_BYREF | f->vt;
    // A pointer field gives the address stored in it, other kinds the address of the field itself;
    // array fields put that address in *array as well.
    if (f->kind == eFieldKind::pointer) {
      std::memcpy(&value->byref, at, sizeof(void*));
    } else {
      value->byref = at;
      if (f->kind == eFieldKind::array) *array = at;
    }
    return S_OK;
  }
  HRESULT PutField(ULONG flags, void* record, LPCOLESTR name, VARIANT* value) override {
    if (!record || !value) return E_INVALIDARG;
    if (!(flags & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF))) return E_INVALIDARG;
    const tField* f = find(name);
    if (!f) return TYPE_E_FIELDNOTFOUND;
    uint8_t* at = static_cast<uint8_t*>(record) + f->offset;
    switch (f->kind) {
      case eFieldKind::value: {
        cVariant converted;
        if (HRESULT hr = VariantChangeType(converted.ptr(), value, 0, f->vt); failed(hr)) return hr;
        std::memcpy(at, &converted.get().llVal, valueSize(f->vt));
        return S_OK;
      }
      case eFieldKind::interface: {
        IUnknown* object = nullptr;
        // Empty and null store a null pointer, which is how a caller clears the field.
        if (value->vt != VT_EMPTY && value->vt != VT_NULL) {
          cVariant given;
          // VariantCopyInd follows a by-reference variant, so a variable holding an object works
          // too. given owns its reference until the block ends, while object keeps the one from
          // QueryInterface.
          if (failed(VariantCopyInd(given.ptr(), value)) ||
              (given.get().vt != VT_DISPATCH && given.get().vt != VT_UNKNOWN))
            return DISP_E_TYPEMISMATCH;
          // Asks for the field's declared interface, so the slot holds a pointer of that type and
          // not merely the one passed in.
          if (given.get().punkVal && failed(given.get().punkVal->QueryInterface(*f->iid, reinterpret_cast<void**>(&object))))
            return DISP_E_TYPEMISMATCH;
        }
        // The new pointer is stored before the old one is released, because Release may run code
        // that looks at this record. The reference in object moves into the slot.
        if (IUnknown* old = std::exchange(slot(record, *f), object)) old->Release();
        return S_OK;
      }
      case eFieldKind::pointer: {
        void* pointer = nullptr;
        if (value->vt == (VT_BYREF | f->vt)) pointer = value->byref;
        else if (value->vt != VT_EMPTY && value->vt != VT_NULL) return DISP_E_TYPEMISMATCH;
        std::memcpy(at, &pointer, sizeof pointer);
        return S_OK;
      }
      case eFieldKind::array:
        return arrayPut(*f, at, *value);
    }
    return E_UNEXPECTED;
  }
  // The caller keeps its value, as with PutField.
  HRESULT PutFieldNoCopy(ULONG flags, void* record, LPCOLESTR name, VARIANT* value) override {
    return PutField(flags, record, name, value);
  }
  HRESULT GetFieldNames(ULONG* count, BSTR* names) override {
    if (!count) return E_INVALIDARG;
    const ULONG all = static_cast<ULONG>(record_.fields.size());
    // A call with no names array asks for the number needed; a second call can then pass an array
    // of that size.
    if (!names) {
      *count = all;
      return S_OK;
    }
    const ULONG given = std::min(*count, all);
    for (ULONG i = 0; i < given; ++i) names[i] = bstrFromUtf8(record_.fields[i].name);
    *count = given;
    return S_OK;
  }
  BOOL IsMatchingType(IRecordInfo* other) override {
    GUID guid;
    return other && succeeded(other->GetGuid(&guid)) && guid == record_.guid;
  }
  // Zeroed memory is an empty record with null interface fields, which RecordCopy relies on. The
  // maximum with 1 gives a record of size 0 a real allocation. RecordDestroy frees with the
  // matching free.
  void* RecordCreate() override { return std::calloc(1, std::max<size_t>(record_.size, 1)); }
  HRESULT RecordCreateCopy(void* from, void** to) override {
    if (!from || !to) return E_INVALIDARG;
    *to = RecordCreate();
    if (!*to) return E_OUTOFMEMORY;
    return RecordCopy(from, *to);
  }
  HRESULT RecordDestroy(void* record) override {
    if (!record) return S_OK;
    RecordClear(record);
    std::free(record);
    return S_OK;
  }

 private:
  // Bytes a value or an array element takes up in a record; types not named here, such as VT_I4
  // and VT_R4, take 4.
  static ULONG valueSize(VARTYPE vt) {
    switch (vt) {
      case VT_I1: case VT_UI1: return 1;
      case VT_I2: case VT_UI2: case VT_BOOL: return 2;
      case VT_I8: case VT_UI8: case VT_R8: return 8;
      default: return 4;
    }
  }
  const tField* find(LPCOLESTR name) const {
    if (!name) return nullptr;
    for (const tField& f : record_.fields)
      if (sameName(name, f.name)) return &f;
    return nullptr;
  }
  static IUnknown*& slot(void* record, const tField& f) {
    return *reinterpret_cast<IUnknown**>(static_cast<uint8_t*>(record) + f.offset);
  }
  // A fixed array's elements from a one-dimensional array of as many
  // numbers or variants, each converted; the field is untouched on failure.
  static HRESULT arrayPut(const tField& f, uint8_t* at, const VARIANT& value) {
    const VARIANT* v = &value;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (!(v->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    SAFEARRAY* array = v->vt & VT_BYREF ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    VARTYPE elements = VT_EMPTY;
    // The length must equal the field's: 3 or 5 elements for a field of 4 are refused. Strings,
    // records and interface pointers are refused as element types before conversion starts.
    if (!array || array->cDims != 1 || array->rgsabound[0].cElements != f.count ||
        failed(SafeArrayGetVartype(array, &elements)) || elements == VT_RECORD || elements == VT_BSTR ||
        elements == VT_DISPATCH || elements == VT_UNKNOWN)
      return DISP_E_TYPEMISMATCH;
    const ULONG size = valueSize(f.vt);
    // Conversions go here first and reach the field in one copy at the end, so a bad third element
    // does not leave the first two changed.
    std::vector<uint8_t> staged(size_t(f.count) * size);
    for (uint16_t i = 0; i < f.count; ++i) {
      // Steps by the array's own element size, which may differ from the field's: VT_I2 elements
      // for a VT_I4 field are read 2 bytes apart and stored 4 apart.
      const uint8_t* element = static_cast<const uint8_t*>(array->pvData) + size_t(i) * array->cbElements;
      VARIANT in;
      VariantInit(&in);
      if (elements == VT_VARIANT) {
        // A bitwise borrow of the array's element: in must not be cleared, since the array still
        // owns what it refers to.
        std::memcpy(&in, element, sizeof in);
      } else {
        in.vt = elements;
        std::memcpy(&in.llVal, element, array->cbElements);
      }
      cVariant converted;
      if (HRESULT hr = VariantChangeType(converted.ptr(), &in, 0, f.vt); failed(hr)) return hr;
      std::memcpy(staged.data() + size_t(i) * size, &converted.get().llVal, size);
    }
    std::memcpy(at, staged.data(), staged.size());
    return S_OK;
  }

  const tRecord& record_;
  const tTypeLibrary* library_;
};

class cTypeComp;

// Type information over one table entry: an interface, a class, a record or
// an enumeration.
class cTypeInfo final : public cObject<ITypeInfo, IRecordSource> {
 public:
  // Callers set exactly one of interface, coclass, record and enumeration. The methods pick their
  // branch by which pointer is not null, often with the class as the last case, so an object with
  // none of them would break there.
  cTypeInfo(const tInterface* interface, const tCoClass* coclass, const tRecord* record, const tTypeLibrary* library,
            const tEnum* enumeration = nullptr)
      : interface_(interface), coclass_(coclass), record_(record), library_(library), enum_(enumeration) {}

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
      a->cbSizeInstance = sizeof(void*);
      a->cFuncs = static_cast<WORD>(interface_->members.size());
      a->cImplTypes = 1;
      a->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
      if (interface_->kind == eInterfaceKind::dual) {
        a->wTypeFlags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
        // Table size in bytes: with no base and 3 members there are 7 + 3 = 10 slots, or 80 bytes
        // with 8-byte pointers.
        a->cbSizeVft = static_cast<WORD>((firstSlot(*interface_) + interface_->members.size()) * sizeof(void*));
      }
    } else if (record_) {
      a->guid = record_->guid;
      a->typekind = TKIND_RECORD;
      a->cbSizeInstance = record_->size;
      a->cbAlignment = static_cast<WORD>(record_->alignment);
      a->cVars = static_cast<WORD>(record_->fields.size());
    } else if (enum_) {
      a->guid = enum_->guid;
      a->typekind = TKIND_ENUM;
      a->cbSizeInstance = sizeof(int32_t);
      a->cbAlignment = alignof(int32_t);
      a->cVars = static_cast<WORD>(enum_->constants.size());
    } else {
      a->guid = coclass_->clsid;
      a->typekind = TKIND_COCLASS;
      // A class counts 2 with a default source and 1 otherwise; the source has index 1, as in
      // implemented.
      a->cImplTypes = coclass_->defaultSource ? 2 : 1;
      if (coclass_->creatable) a->wTypeFlags |= TYPEFLAG_FCANCREATE;
      if (coclass_->control) a->wTypeFlags |= TYPEFLAG_FCONTROL;
    }
    *attributes = a;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }

  // A member function of an interface, in table order: a property's get
  // and put are two functions of one DISPID.
  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    // The index covers the interface's own members; a base's functions are reached through the
    // base's type information.
    if (!interface_ || index >= interface_->members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const tMember& m = interface_->members[index];
    auto* block = new tFuncDescBlock{};
    FUNCDESC& d = block->desc;
    d.memid = m.dispid;
    d.funckind = FUNC_DISPATCH;
    d.invkind = m.kind == eMemberKind::get   ? INVOKE_PROPERTYGET
                : m.kind == eMemberKind::put ? INVOKE_PROPERTYPUT
                                             : INVOKE_FUNC;
    d.callconv = CC_STDCALL;
    d.cParams = m.paramCount;
    d.lprgelemdescParam = m.paramCount ? block->params : nullptr;
    // The slot's offset in bytes: member 2 of an interface whose one base has 5 members is slot 7
    // + 5 + 2 = 14, offset 112 with 8-byte pointers. Other kinds of interface leave it 0.
    if (interface_->kind == eInterfaceKind::dual)
      d.oVft = static_cast<int16_t>((firstSlot(*interface_) + index) * sizeof(void*));
    for (int k = 0; k < m.paramCount; ++k) {
      typeOf(m.params[k], refAt(m, k), library_, block->params[k].tdesc, block->pointed[k]);
      block->params[k].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    typeOf(m.result, m.resultRef, library_, d.elemdescFunc.tdesc, block->pointed[kMaxParams]);
    *desc = &d;
    return S_OK;
  }
  void ReleaseFuncDesc(FUNCDESC* desc) override { delete reinterpret_cast<tFuncDescBlock*>(desc); }

  // A field of a record, in layout order, or a constant of an enumeration.
  HRESULT GetVarDesc(UINT index, VARDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    // varCount is 0 for interfaces and classes, so past this line the object is a record or an
    // enumeration.
    if (index >= varCount()) return TYPE_E_ELEMENTNOTFOUND;
    auto* block = new tVarDescBlock{};
    VARDESC& d = block->desc;
    // Member ids are made from the position: the third field has kFieldId + 2. memberName,
    // GetIDsOfNames and namesVisit depend on the same rule.
    d.memid = kFieldId + MEMBERID(index);
    if (enum_) {
      // A constant's value lives in the block, because the VARDESC points to it and both are freed
      // together in ReleaseVarDesc.
      block->value.vt = VT_I4;
      block->value.lVal = enum_->constants[index].value;
      d.lpvarValue = &block->value;
      d.varkind = VAR_CONST;
      d.elemdescVar.tdesc.vt = VT_I4;
      *desc = &d;
      return S_OK;
    }
    const tField& f = record_->fields[index];
    d.oInst = f.offset;
    d.varkind = VAR_PERINSTANCE;
    TYPEDESC& t = d.elemdescVar.tdesc;
    switch (f.kind) {
      case eFieldKind::value:
        typeOf(f.vt, tTypeRef{nullptr, nullptr, f.enumeration}, library_, t, block->pointed);
        break;
      case eFieldKind::array:
        block->array.tdescElem.vt = f.vt;
        block->array.cDims = 1;
        block->array.rgbounds[0] = {f.count, 0};
        t.vt = VT_CARRAY;
        t.lpadesc = &block->array;
        break;
      case eFieldKind::pointer:
        block->pointed.vt = f.vt;
        t.vt = VT_PTR;
        t.lptdesc = &block->pointed;
        break;
      case eFieldKind::interface:
        typeOf(f.vt, tTypeRef{nullptr, f.iid}, library_, t, block->pointed);
        break;
    }
    *desc = &d;
    return S_OK;
  }
  void ReleaseVarDesc(VARDESC* desc) override { delete reinterpret_cast<tVarDescBlock*>(desc); }

  // A member's name, then its parameters' names where the table has them.
  HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    const char* name = memberName(id);
    if (!name) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames == 0) return S_OK;
    names[(*count)++] = bstrFromUtf8(name);
    const tMember* m = interface_ ? findById(*interface_, id) : nullptr;
    // The member's own name took the first place; parameter names fill what room remains, so
    // maxNames = 2 gives the name and the first parameter.
    for (int k = 0; m && m->paramNames && k < m->paramCount && *count < maxNames; ++k)
      names[(*count)++] = bstrFromUtf8(m->paramNames[k]);
    return S_OK;
  }

  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* type) override {
    if (!type) return E_INVALIDARG;
    // An implemented type's reference is its bare index, 0 or 1, which carries none of the list
    // flags; GetRefTypeInfo tells the two sorts apart by that.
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
    if (type != kRefNone && (type & kRefRecord) && library_ && (type & ~kRefRecord) < library_->records.size())
      return typeInfoCreate(*library_->records[type & ~kRefRecord], library_, info);
    if (type != kRefNone && (type & kRefInterface) && library_ &&
        (type & ~kRefInterface) < library_->interfaces.size())
      return typeInfoCreate(*library_->interfaces[type & ~kRefInterface], library_, info);
    if (type != kRefNone && (type & kRefEnum) && library_ && (type & ~kRefEnum) < library_->enums.size())
      return typeInfoCreate(*library_->enums[type & ~kRefEnum], library_, info);
    if (!implemented(type)) return TYPE_E_ELEMENTNOTFOUND;
    // Past implemented, the chosen pointer is not null. A class has its interface at 0 and its
    // source at 1; an interface has its base at 0.
    const tInterface* target = coclass_ ? (type == 0 ? coclass_->defaultInterface : coclass_->defaultSource)
                                        : interface_->base;
    return typeInfoCreate(*target, library_, info);
  }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (record_ || enum_) {
      if (!names || !ids || count == 0) return E_INVALIDARG;
      for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
      // As in dispatchIdsOfNames, only the first name is looked up, and further names make the
      // call report an unknown name even when the first was found.
      for (UINT i = 0; names[0] && i < varCount(); ++i)
        if (sameName(names[0], varName(i))) {
          ids[0] = kFieldId + MEMBERID(i);
          return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
      return DISP_E_UNKNOWNNAME;
    }
    if (!interface_) return DISP_E_UNKNOWNNAME;
    return dispatchIdsOfNames(*interface_, IID_NULL, names, count, ids);
  }
  HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    if (!interface_ || interface_->kind != eInterfaceKind::dual) return DISP_E_MEMBERNOTFOUND;
    // The instance is the interface pointer this information describes; a
    // dual interface begins with IDispatch.
    return dispatchInvoke(*interface_, static_cast<IDispatch*>(instance), id, IID_NULL, flags, params, result,
                          exception, argError, library_);
  }

  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
    const char* text = nullptr;
    const char* help = nullptr;
    if (id == MEMBERID_NIL) {
      text = interface_ ? interface_->name : record_ ? record_->name : enum_ ? enum_->name : coclass_->name;
      help = interface_ ? interface_->help : record_ ? record_->help : enum_ ? enum_->help : coclass_->help;
    } else {
      text = memberName(id);
      if (!text) return TYPE_E_ELEMENTNOTFOUND;
      if (interface_) help = findById(*interface_, id)->help;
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
    // The numbering must agree with cTypeLib::GetTypeInfo. With 3 interfaces and 2 classes, the
    // first record is 5. Entries are matched by address, not by id.
    if (index) {
      *index = 0;
      const UINT interfaces = static_cast<UINT>(library_->interfaces.size());
      const UINT classes = static_cast<UINT>(library_->classes.size());
      for (UINT i = 0; i < interfaces; ++i)
        if (library_->interfaces[i] == interface_) *index = i;
      for (UINT i = 0; i < classes; ++i)
        if (library_->classes[i] == coclass_) *index = interfaces + i;
      const UINT records = static_cast<UINT>(library_->records.size());
      for (UINT i = 0; i < records; ++i)
        if (library_->records[i] == record_) *index = interfaces + classes + i;
      for (UINT i = 0; i < library_->enums.size(); ++i)
        if (library_->enums[i] == enum_) *index = interfaces + classes + records + i;
    }
    return typeLibraryCreate(*library_, library);
  }

  HRESULT GetTypeComp(ITypeComp** comp) override;

  HRESULT RecordInfoGet(IRecordInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!record_) return E_INVALIDARG;
    return recordInfoCreate(*record_, library_, out);
  }

  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }

 private:
  friend class cTypeComp;

  // The slot of an interface's first own function: after IUnknown's and
  // IDispatch's seven and its bases' functions.
  static size_t firstSlot(const tInterface& info) {
    size_t slots = 7;
    // The bases' functions come before this interface's own: bases with 4 and 2 members put the
    // first own function at slot 13.
    for (const tInterface* b = info.base; b; b = b->base) slots += b->members.size();
    return slots;
  }
  const char* memberName(MEMBERID id) const {
    if (record_ || enum_) {
      // Widened to 64 bits before subtracting, so a large negative id gives a negative index
      // instead of overflowing.
      const int64_t i = int64_t(id) - kFieldId;
      return i >= 0 && i < int64_t(varCount()) ? varName(UINT(i)) : nullptr;
    }
    const tMember* m = interface_ ? findById(*interface_, id) : nullptr;
    return m ? m->name : nullptr;
  }
  // A record's fields or an enumeration's constants.
  UINT varCount() const {
    return UINT(record_ ? record_->fields.size() : enum_ ? enum_->constants.size() : 0);
  }
  const char* varName(UINT index) const {
    return record_ ? record_->fields[index].name : enum_->constants[index].name;
  }
  bool implemented(UINT index) const {
    // The two indices stand on their own: a class can have a source at 1 without a default
    // interface at 0.
    if (coclass_) return (index == 0 && coclass_->defaultInterface) || (index == 1 && coclass_->defaultSource);
    return interface_ && index == 0 && interface_->base;
  }

  const tInterface* interface_;
  const tCoClass* coclass_;
  const tRecord* record_;
  const tTypeLibrary* library_;
  const tEnum* enum_;
};

// Binds names to the members of an interface (and its bases), to the
// fields of a record or to the constants of an enumeration.
class cTypeComp final : public cObject<ITypeComp> {
 public:
  cTypeComp(const tInterface* interface, const tRecord* record, const tEnum* enumeration,
            const tTypeLibrary* library)
      : interface_(interface), record_(record), enum_(enumeration), library_(library) {}

  // Answers a name with a type information object and a description made by it. An unknown name is
  // not an error: the result is S_OK with DESCKIND_NONE. On a match the caller gives the
  // description back through the object, then releases the object.
  HRESULT Bind(LPOLESTR name, ULONG, WORD flags, ITypeInfo** info, DESCKIND* kind, BINDPTR* bound) override {
    if (!name || !info || !kind || !bound) return E_INVALIDARG;
    *info = nullptr;
    *kind = DESCKIND_NONE;
    bound->lpfuncdesc = nullptr;
    if (record_ || enum_) {
      auto* holder = new cTypeInfo(nullptr, nullptr, record_, library_, enum_);
      for (UINT i = 0; i < holder->varCount(); ++i) {
        if (!sameName(name, holder->varName(i))) continue;
        if (HRESULT hr = holder->GetVarDesc(i, &bound->lpvardesc); failed(hr)) {
          holder->Release();
          return hr;
        }
        *info = holder;
        *kind = DESCKIND_VARDESC;
        return S_OK;
      }
      holder->Release();
      return S_OK;
    }
    bool named = false;
    for (const tInterface* i = interface_; i; i = i->base) {
      for (size_t k = 0; k < i->members.size(); ++k) {
        const tMember& m = i->members[k];
        if (!sameName(name, m.name)) continue;
        // Remembers a name that exists with the wrong kind, so that the end can report
        // TYPE_E_TYPEMISMATCH instead of an unknown name.
        named = true;
        const WORD invoke = m.kind == eMemberKind::get   ? INVOKE_PROPERTYGET
                            : m.kind == eMemberKind::put ? (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)
                                                         : INVOKE_FUNC;
        // With flags 0 the first accessor found by that name is taken; otherwise the search goes
        // on, so a put listed after its get is still found.
        if (flags && !(flags & invoke)) continue;
        // Built over i, the interface that declares the member, because GetFuncDesc takes an index
        // into that interface's own members.
        auto* holder = new cTypeInfo(i, nullptr, nullptr, library_);
        if (HRESULT hr = holder->GetFuncDesc(UINT(k), &bound->lpfuncdesc); failed(hr)) {
          holder->Release();
          return hr;
        }
        *info = holder;
        *kind = DESCKIND_FUNCDESC;
        return S_OK;
      }
    }
    return named ? TYPE_E_TYPEMISMATCH : S_OK;
  }
  // A type's members hold no types of their own.
  HRESULT BindType(LPOLESTR name, ULONG, ITypeInfo** info, ITypeComp** comp) override {
    if (!name || !info || !comp) return E_INVALIDARG;
    *info = nullptr;
    *comp = nullptr;
    return S_OK;
  }

 private:
  const tInterface* interface_;
  const tRecord* record_;
  const tEnum* enum_;
  const tTypeLibrary* library_;
};

// Defined after cTypeComp, whose constructor it needs. Classes have no members to bind and are
// refused.
HRESULT cTypeInfo::GetTypeComp(ITypeComp** comp) {
  if (!comp) return E_INVALIDARG;
  *comp = nullptr;
  if (!interface_ && !record_ && !enum_) return TYPE_E_ELEMENTNOTFOUND;
  *comp = new cTypeComp(interface_, record_, enum_, library_);
  return S_OK;
}

class cTypeLib final : public cObject<ITypeLib> {
 public:
  explicit cTypeLib(const tTypeLibrary& library) : library_(library) {}

  UINT GetTypeInfoCount() override {
    return static_cast<UINT>(library_.interfaces.size() + library_.classes.size() + library_.records.size() +
                             library_.enums.size());
  }
  // Interfaces, then classes, then records, then enumerations.
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // The index is reduced by a list's length as it passes that list, so 6 with 3 interfaces and 2
    // classes ends as record 1. GetTypeInfoType and namesVisit count in the same order and must
    // change along with this.
    if (index < library_.interfaces.size()) return typeInfoCreate(*library_.interfaces[index], &library_, info);
    index -= static_cast<UINT>(library_.interfaces.size());
    if (index < library_.classes.size()) return typeInfoCreate(*library_.classes[index], &library_, info);
    index -= static_cast<UINT>(library_.classes.size());
    if (index < library_.records.size()) return typeInfoCreate(*library_.records[index], &library_, info);
    index -= static_cast<UINT>(library_.records.size());
    if (index < library_.enums.size()) return typeInfoCreate(*library_.enums[index], &library_, info);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    const size_t interfaces = library_.interfaces.size(), classes = library_.classes.size();
    const size_t records = library_.records.size();
    *kind = index < interfaces                     ? TKIND_DISPATCH
            : index < interfaces + classes           ? TKIND_COCLASS
            : index < interfaces + classes + records ? TKIND_RECORD
                                                     : TKIND_ENUM;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (const tInterface* i = typeLibraryInterface(library_, guid)) return typeInfoCreate(*i, &library_, info);
    if (const tCoClass* c = typeLibraryClass(library_, guid)) return typeInfoCreate(*c, &library_, info);
    if (const tRecord* r = typeLibraryRecord(library_, guid)) return typeInfoCreate(*r, &library_, info);
    if (guid != GUID{})
      for (const tEnum* e : library_.enums)
        if (e->guid == guid) return typeInfoCreate(*e, &library_, info);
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

  // Whether the name is a type's or a type's member's (a function, a field,
  // a constant); when it is, the caller's text takes the library's case.
  HRESULT IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = 0;
    namesVisit([&](const char* text, UINT, MEMBERID) {
      if (!sameName(name, text)) return true;
      caseTake(name, text);
      *found = 1;
      return false;
    });
    return S_OK;
  }
  // The types, and the types holding the members, of that name: at most
  // *found of them, each with MEMBERID_NIL for a type or the member's id;
  // *found becomes how many were given.
  HRESULT FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (!name || !infos || !ids || !found) return E_INVALIDARG;
    const USHORT room = *found;
    USHORT given = 0;
    HRESULT hr = S_OK;
    namesVisit([&](const char* text, UINT type, MEMBERID id) {
      // Checked before the name, so infos and ids are not written past the caller's room; with
      // room 0 the first visit ends the search.
      if (given >= room) return false;
      if (!sameName(name, text)) return true;
      if (hr = GetTypeInfo(type, &infos[given]); failed(hr)) return false;
      caseTake(name, text);
      ids[given++] = id;
      return true;
    });
    // On failure the objects gathered so far are released and their places set to null, and given
    // falls to 0, so the caller has nothing to free.
    if (failed(hr))
      while (given > 0) std::exchange(infos[--given], nullptr)->Release();
    *found = given;
    return hr;
  }

 private:
  // Calls visit(name, type index, member id) for each type (MEMBERID_NIL)
  // and each member of a type, in the library's order, until it answers
  // false. A property's get and put are one member.
  template <class F>
  void namesVisit(F&& visit) {
    UINT type = 0;
    for (const tInterface* i : library_.interfaces) {
      if (!visit(i->name, type, MEMBERID_NIL)) return;
      for (size_t k = 0; k < i->members.size(); ++k) {
        const tMember& m = i->members[k];
        // Looks back through the earlier members for the same id, so a put listed after its get is
        // passed over and FindName gives the property once.
        const bool seen = std::any_of(i->members.begin(), i->members.begin() + ptrdiff_t(k),
                                      [&m](const tMember& before) { return before.dispid == m.dispid; });
        if (!seen && !visit(m.name, type, m.dispid)) return;
      }
      ++type;
    }
    for (const tCoClass* c : library_.classes)
      if (!visit(c->name, type++, MEMBERID_NIL)) return;
    for (const tRecord* r : library_.records) {
      if (!visit(r->name, type, MEMBERID_NIL)) return;
      for (size_t k = 0; k < r->fields.size(); ++k)
        if (!visit(r->fields[k].name, type, kFieldId + MEMBERID(k))) return;
      ++type;
    }
    for (const tEnum* e : library_.enums) {
      if (!visit(e->name, type, MEMBERID_NIL)) return;
      for (size_t k = 0; k < e->constants.size(); ++k)
        if (!visit(e->constants[k].name, type, kFieldId + MEMBERID(k))) return;
      ++type;
    }
  }
  // The library's spelling of a name that matched without regard to case.
  static void caseTake(LPOLESTR name, const char* text) {
    // Needs a prior match by sameName: the two texts are then equally long, so the write stays
    // inside the caller's name and leaves its terminator in place.
    for (size_t i = 0; text[i]; ++i) name[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }

  const tTypeLibrary& library_;
};

}  // namespace

// Gives the caller the new object's reference. The table entry and the library are kept by
// pointer, so both must stay alive as long as the object; library may be null.
HRESULT typeInfoCreate(const tInterface& info, const tTypeLibrary* library, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = new cTypeInfo(&info, nullptr, nullptr, library);
  return S_OK;
}

HRESULT typeInfoCreate(const tCoClass& info, const tTypeLibrary* library, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = new cTypeInfo(nullptr, &info, nullptr, library);
  return S_OK;
}

HRESULT typeInfoCreate(const tRecord& info, const tTypeLibrary* library, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = new cTypeInfo(nullptr, nullptr, &info, library);
  return S_OK;
}

HRESULT typeInfoCreate(const tEnum& info, const tTypeLibrary* library, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = new cTypeInfo(nullptr, nullptr, nullptr, library, &info);
  return S_OK;
}

HRESULT typeLibraryCreate(const tTypeLibrary& library, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = new cTypeLib(library);
  return S_OK;
}

HRESULT recordInfoCreate(const tRecord& record, const tTypeLibrary* library, IRecordInfo** out) {
  if (!out) return E_POINTER;
  *out = new cRecordInfo(record, library);
  return S_OK;
}

// Works for type information made by this layer: the query for IRecordSource fails on other
// objects, and RecordInfoGet refuses types that are not records. Both cases end as E_INVALIDARG.
HRESULT GetRecordInfoFromTypeInfo(ITypeInfo* info, IRecordInfo** record) {
  if (!record) return E_INVALIDARG;
  *record = nullptr;
  if (!info) return E_INVALIDARG;
  cComPtr<IRecordSource> source;
  if (failed(info->QueryInterface(IRecordSource::iid, source.outVoid()))) return E_INVALIDARG;
  return source->RecordInfoGet(record);
}

// Gives the first match in the library's order, or null when the id is not listed; the class and
// record lookups after it work the same way. The result points into the table and is not the
// caller's to free.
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

const tRecord* typeLibraryRecord(const tTypeLibrary& library, REFGUID guid) {
  for (const tRecord* r : library.records)
    if (r->guid == guid) return r;
  return nullptr;
}

}  // namespace Tarnwick::Platform
