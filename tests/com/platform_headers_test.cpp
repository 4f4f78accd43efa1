// Our constants and interface layouts against the platform's own header
// text, as shipped by Debian's mingw-w64-common: result codes, variant
// tags, OLEMISC bits, window messages and styles, interface IDs, and the
// virtual slot of every method of every interface. The headers are read as
// text; nothing of them is compiled.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/ole.h"
#include "platform/com/type_table.h"

using namespace Tarnwick::Platform;

namespace {

// The files are joined into one text in this order, which matters because the first definition of
// a macro wins: a name defined in two of them takes the value from the one listed earlier.
const char* const kHeaders[] = {"_mingw_mac.h", "winerror.h", "wtypes.h", "oleidl.h", "olectl.h", "winuser.h", "unknwn.h",
                                "objidl.h",  "oaidl.h",  "ocidl.h",   "oleauto.h", "ole2.h"};

// Fixture holding the joined headers and the lookups over them. The text is loaded once for the
// suite and then only read, so the tests do not depend on each other's order. value() resolves
// constants, iidOf() interface IDs and vtable() method order, each by searching the text for the
// form the headers use.
class PlatformHeaders : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : kHeaders) {
      std::ifstream in(std::filesystem::path(TW_MINGW_INCLUDE) / name);
      std::stringstream s;
      // A header that cannot be opened adds nothing here and raises no error of its own; SetUp's
      // size check notices when the bulk of the text is absent.
      s << in.rdbuf();
      // The added newline keeps the last line of one header from running into the first line of
      // the next, since the parsing below works line by line.
      text_ += s.str() + "\n";
    }
    // Has to come after the loop: the index is built from the complete text, and value() and
    // evaluate() look macros up only there.
    indexDefines();
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so missing headers give this one
  // message and not a failure for every constant.
  void SetUp() override { ASSERT_GT(text_.size(), 100000u) << "mingw-w64-common headers missing: run scripts/setup"; }

  // --- a small evaluator of the headers' constant expressions --------------
  struct tDefine {
    std::vector<std::string> params;
    std::string body;
    // Kept apart from params because a macro written with empty parentheses is still
    // function-like; its params then hold a single empty name.
    bool function = false;
  };

  // The first definition of a macro in the headers.
  static const tDefine* define(const std::string& name) {
    auto found = defines_.find(name);
    return found == defines_.end() ? nullptr : &found->second;
  }

  // Reads every "#define NAME body" and "#define NAME(params) body" once.
  static void indexDefines() {
    // Preprocessor conditionals are not followed, so definitions from all branches are seen and
    // the first with a body is kept. A body is whatever stands on the #define's own line; a
    // trailing comment stays in it and makes evaluate() fail.
    std::istringstream lines(text_);
    auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::string line; std::getline(lines, line);) {
      size_t i = line.find_first_not_of(" \t");
      if (i == std::string::npos || line[i] != '#') continue;
      i = line.find_first_not_of(" \t", i + 1);
      if (i == std::string::npos || line.compare(i, 6, "define") != 0) continue;
      i = line.find_first_not_of(" \t", i + 6);
      if (i == std::string::npos) continue;
      size_t nameEnd = i;
      while (nameEnd < line.size() && identifier(line[nameEnd])) ++nameEnd;
      std::string name = line.substr(i, nameEnd - i);
      // Keeps the first definition, so a later redefinition in another branch or header has no
      // effect.
      if (name.empty() || defines_.count(name)) continue;
      tDefine d;
      i = nameEnd;
      // As in the preprocessor, only a parenthesis directly after the name makes the macro
      // function-like. "#define A(x) x" takes a parameter, while "#define A (1)" has a blank there
      // and becomes a plain macro with the body "(1)".
      if (i < line.size() && line[i] == '(') {
        d.function = true;
        size_t close = line.find(')', i);
        if (close == std::string::npos) continue;
        std::string param;
        for (char c : line.substr(i + 1, close - i - 1)) {
          if (c == ',') d.params.push_back(param), param.clear();
          else if (c != ' ' && c != '\t') param += c;
        }
        d.params.push_back(param);
        i = close + 1;
      }
      size_t body = line.find_first_not_of(" \t", i);
      // Macros without a body, such as include guards, are not stored, so a later definition that
      // has one can still claim the name.
      if (body == std::string::npos) continue;
      d.body = line.substr(body);
      defines_[name] = d;
    }
  }

  // The value of an enumerator "NAME = value," or of a macro.
  static bool value(const std::string& name, uint64_t& out) {
    // A plain macro decides the result alone, even if its body cannot be evaluated; the enumerator
    // search runs only when there is no such macro.
    if (const tDefine* d = define(name); d && !d->function) return evaluate(d->body, out);
    // An enumerator: "    NAME = value," on a line of its own.
    for (size_t at = text_.find(name); at != std::string::npos; at = text_.find(name, at + 1)) {
      // Requires a blank before the name, so that a hit in the tail of a longer identifier is
      // skipped before a regex is built for it.
      if (at == 0 || (text_[at - 1] != ' ' && text_[at - 1] != '\t')) continue;
      size_t end = text_.find('\n', at);
      std::smatch m;
      std::string line = text_.substr(at, end - at);
      // The whole rest of the line must match, which rules out uses of the name and longer names
      // that begin with it. "NAME = 0x4," yields "0x4"; an enumerator without an explicit value is
      // not found.
      if (std::regex_match(line, m, std::regex(name + "\\s*=\\s*([^,]+),?\\s*")))
        return evaluate(m[1], out);
    }
    return false;
  }

  // Names that evaluate() must leave unexpanded. If LONG were replaced by "(long)", the cast
  // "(LONG)" would become "((long))", and removing the inner cast would leave "()", which does not
  // parse.
  static inline const std::set<std::string> kTypeNames = {"HRESULT", "SCODE", "__LONG32", "LONG", "ULONG",
                                                           "DWORD", "UINT", "unsigned", "long", "int"};

  // Expands macros (object- and function-like, with ##) and evaluates
  // integer expressions of | << + - and parentheses, skipping casts.
  static bool evaluate(std::string text, uint64_t& out, int depth = 0) {
    // Works on the text alone: expand, strip casts and suffixes, then parse. With A defined as
    // (B|2) and B as 0x1L, "A" becomes "((B|2))", then "(((0x1L)|2))", then "(((0x1)|2))", and the
    // result is 3. The value in out counts only when the function returns true.
    if (depth > 20) return false;
    // The arguments may not contain parentheses, so in nested calls the innermost one matches
    // first.
    std::regex call("\\b([A-Za-z_]\\w*)\\s*\\(([^()]*)\\)");
    std::regex word("\\b([A-Za-z_]\\w*)\\b");
    // Each round makes one replacement. The limit ends the expansion of a macro that names itself,
    // which would otherwise go on for ever; a name still left in the text then makes the parse
    // fail.
    for (int round = 0; round < 40; ++round) {
      std::smatch m;
      bool changed = false;
      std::string::const_iterator from = text.begin();
      while (std::regex_search(from, text.cend(), m, call)) {
        const tDefine* d = define(m[1]);
        if (d && d->function) {
          std::vector<std::string> args;
          std::stringstream a(m[2].str());
          for (std::string p; std::getline(a, p, ',');) args.push_back(p);
          std::string body = d->body;
          // Parameters are replaced as whole words and before ## is removed. For the body "x##L"
          // and the argument 5 this gives "5##L" and then "5L"; pasting first would give "xL", in
          // which x is no longer a word of its own.
          for (size_t i = 0; i < d->params.size() && i < args.size(); ++i)
            body = std::regex_replace(body, std::regex("\\b" + d->params[i] + "\\b"), args[i]);
          body = std::regex_replace(body, std::regex("\\s*##\\s*"), "");
          // The match position is relative to where the search began, so the distance from the
          // start of the text is added to get an index for replace().
          size_t at = static_cast<size_t>(m.position(0) + (from - text.cbegin()));
          text.replace(at, static_cast<size_t>(m.length(0)), "(" + body + ")");
          changed = true;
          // The replacement invalidates the iterators into the text, so the search has to start
          // afresh in the next round.
          break;
        }
        from = m[0].second;
      }
      // Plain names wait until no call can be expanded. If A in F(A) became "(5)" first, the text
      // would read "F((5))", and the call pattern would no longer match it.
      if (changed) continue;
      from = text.begin();
      while (std::regex_search(from, text.cend(), m, word)) {
        const tDefine* d = kTypeNames.count(m[1]) ? nullptr : define(m[1]);
        if (d && !d->function) {
          size_t at = static_cast<size_t>(m.position(0) + (from - text.cbegin()));
          text.replace(at, static_cast<size_t>(m.length(0)), "(" + d->body + ")");
          changed = true;
          break;
        }
        from = m[0].second;
      }
      if (!changed) break;
    }
    // Casts and integer suffixes go; what is left is arithmetic.
    text = std::regex_replace(text, std::regex("\\(\\s*(unsigned|signed|long|int|__LONG32|HRESULT|SCODE|ULONG|LONG|DWORD|UINT|\\s)+\\)"), "");
    // std::stoull stops at a suffix, and the leftover letter would make the parse fail:
    // "0x80000000L" has to become "0x80000000".
    text = std::regex_replace(text, std::regex("\\b(0[xX][0-9a-fA-F]+|\\d+)[uUlL]+\\b"), "$1");
    size_t i = 0;
    bool ok = true;
    out = orExpr(text, i, ok);
    while (i < text.size() && text[i] == ' ') ++i;
    // Text left after the expression means an operator or name the parser does not handle, so the
    // partial result is refused.
    return ok && i == text.size();
  }
  static void blanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // Innermost level of a recursive descent parser: orExpr calls shift, shift calls sum and sum
  // calls primary, which gives the operators their C precedence. Each function moves i past what
  // it has read and clears ok on an error.
  static uint64_t primary(const std::string& s, size_t& i, bool& ok) {
    blanks(s, i);
    if (i < s.size() && s[i] == '(') {
      ++i;
      uint64_t v = orExpr(s, i, ok);
      blanks(s, i);
      if (i >= s.size() || s[i] != ')') ok = false;
      ++i;
      return v;
    }
    // Negation wraps in 64 unsigned bits: -3 becomes 0xFFFFFFFFFFFFFFFD, whose low 32 bits,
    // 0xFFFFFFFD, are what the tests compare.
    if (i < s.size() && s[i] == '-') return ++i, 0 - primary(s, i, ok);
    size_t used = 0;
    try {
      // Base 0 reads the prefix as C does: 0x for hexadecimal, a leading 0 for octal, decimal
      // otherwise. A name or the end of the text throws, which the handler turns into ok = false.
      uint64_t v = std::stoull(s.substr(i), &used, 0);
      i += used;
      return v;
    } catch (...) {
      ok = false;
      return 0;
    }
  }
  static uint64_t sum(const std::string& s, size_t& i, bool& ok) {
    uint64_t v = primary(s, i, ok);
    // Applies the operators from left to right, so 7 - 2 - 1 gives 4. A minus after an operator is
    // left to primary() as a sign.
    for (blanks(s, i); ok && i < s.size() && (s[i] == '+' || (s[i] == '-')); blanks(s, i)) {
      char op = s[i++];
      uint64_t r = primary(s, i, ok);
      v = op == '+' ? v + r : v - r;
    }
    return v;
  }
  static uint64_t shift(const std::string& s, size_t& i, bool& ok) {
    uint64_t v = sum(s, i, ok);
    // ok must be tested first: after a missing closing parenthesis i may lie beyond the end of the
    // string, where compare() would throw.
    for (blanks(s, i); ok && s.compare(i, 2, "<<") == 0; blanks(s, i)) {
      i += 2;
      // The shift count is a whole sum, because + and - bind tighter than << in C: 1 << 2 + 1 is
      // 8.
      v <<= sum(s, i, ok);
    }
    return v;
  }
  static uint64_t orExpr(const std::string& s, size_t& i, bool& ok) {
    uint64_t v = shift(s, i, ok);
    // A logical || is not consumed, so it remains as leftover text and evaluate() returns false.
    // For (1<<31)|(4<<16)|2 the loop gathers 0x80000000, 0x40000 and 2 into 0x80040002.
    for (blanks(s, i); ok && i < s.size() && s[i] == '|' && s.compare(i, 2, "||") != 0; blanks(s, i)) {
      ++i;
      v |= shift(s, i, ok);
    }
    return v;
  }

  // Reads the interface ID from its DEFINE_GUID line, which must hold all eleven hexadecimal
  // numbers. The comma after the name keeps IViewObject from matching IViewObject2.
  static bool iidOf(const std::string& name, GUID& out) {
    std::smatch m;
    std::string hex = "\\s*(0x[0-9a-fA-F]+)\\s*";
    std::string pattern = "DEFINE_GUID\\(IID_" + name + ",";
    for (int k = 0; k < 11; ++k) pattern += hex + (k < 10 ? "," : "\\)");
    size_t at = text_.find("DEFINE_GUID(IID_" + name + ",");
    if (at == std::string::npos) return false;
    std::string line = text_.substr(at, text_.find('\n', at) - at);
    if (!std::regex_search(line, m, std::regex(pattern))) return false;
    // Group 0 is the whole match, so the numbers start at 1: groups 1 to 3 fill Data1 to Data3,
    // and 4 to 11 the eight bytes of Data4.
    auto n = [&](int k) { return std::stoul(m[k].str(), nullptr, 16); };
    out.Data1 = static_cast<uint32_t>(n(1));
    out.Data2 = static_cast<uint16_t>(n(2));
    out.Data3 = static_cast<uint16_t>(n(3));
    for (int k = 0; k < 8; ++k) out.Data4[k] = static_cast<uint8_t>(n(4 + k));
    return true;
  }

  // The methods of an interface's C vtable, in slot order.
  static std::vector<std::string> vtable(const std::string& name) {
    std::vector<std::string> methods;
    size_t begin = text_.find("typedef struct " + name + "Vtbl {");
    size_t end = text_.find("} " + name + "Vtbl;", begin);
    // An interface without a C vtable gives an empty list, which the caller has to treat as a
    // failure.
    if (begin == std::string::npos || end == std::string::npos) return methods;
    std::istringstream lines(text_.substr(begin, end - begin));
    // Slot lines are indented by four spaces; parameters by more.
    const std::string marker = "(STDMETHODCALLTYPE *";
    for (std::string line; std::getline(lines, line);) {
      size_t at = line.find(marker);
      if (at == std::string::npos || line.compare(0, 4, "    ") != 0 || line[4] == ' ') continue;
      size_t from = at + marker.size();
      // Takes the text up to the next parenthesis: "    HRESULT (STDMETHODCALLTYPE *Next)(" yields
      // "Next". The position in the result is the slot number.
      methods.push_back(line.substr(from, line.find(')', from) - from));
    }
    return methods;
  }

  static inline std::string text_;
  static inline std::map<std::string, tDefine> defines_;
};

// The vtable slot of a virtual method: the Itanium C++ ABI stores
// 1 + the byte offset of the slot in a pointer to a virtual member.
template <class M>
long slotOf(M method) {
  // The ABI makes a pointer to member two words, the function part and an adjustment of this. Only
  // the first is used below; another size would mean another layout.
  static_assert(sizeof(M) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t raw[2];
  std::memcpy(raw, &method, sizeof raw);
  EXPECT_EQ(raw[0] % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual method";
  // With 8-byte pointers, slot 2 lies at byte offset 16 and is stored as 17, so (17 - 1) / 8 gives
  // 2 again.
  return static_cast<long>((raw[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

// The name is the search key for both the ID and the vtable in the headers. Each slot number is
// measured from our compiled class, so the order of the entries carries no meaning.
struct tInterfaceLayout {
  const char* name;
  IID iid;
  std::vector<std::pair<std::string, long>> slots;
};

#define TW_PARENS ()
// Every nested call makes the preprocessor scan its arguments again, and each scan lets
// TW_FOR_EACH take one more step. The 64 innermost calls alone are ample for the longest list
// here, the 24 methods of IOleObject; a list beyond the number of scans would be left partly
// unexpanded.
#define TW_EXPAND(...) TW_EXPAND3(TW_EXPAND3(TW_EXPAND3(TW_EXPAND3(__VA_ARGS__))))
#define TW_EXPAND3(...) TW_EXPAND2(TW_EXPAND2(TW_EXPAND2(TW_EXPAND2(__VA_ARGS__))))
#define TW_EXPAND2(...) TW_EXPAND1(TW_EXPAND1(TW_EXPAND1(TW_EXPAND1(__VA_ARGS__))))
#define TW_EXPAND1(...) __VA_ARGS__
#define TW_FOR_EACH(macro, I, ...) __VA_OPT__(TW_EXPAND(TW_FOR_EACH_STEP(macro, I, __VA_ARGS__)))
// A macro is not expanded inside its own expansion, so the step leaves TW_FOR_EACH_AGAIN and its
// parentheses apart, to be joined only in the next scan. __VA_OPT__ drops the tail after the last
// name and so ends the recursion.
#define TW_FOR_EACH_STEP(macro, I, a, ...) macro(I, a) __VA_OPT__(TW_FOR_EACH_AGAIN TW_PARENS(macro, I, __VA_ARGS__))
#define TW_FOR_EACH_AGAIN() TW_FOR_EACH_STEP
// Uses the method's name twice, as text to look up in the header list and as the member whose slot
// is measured, so the two cannot drift apart.
#define TW_SLOT(I, m) {#m, slotOf(&I::m)},
// Adds the three IUnknown methods to each list. The comma comes through __VA_OPT__ so that
// IUnknown itself, with no further methods, leaves no empty entry.
#define TW_LAYOUT(I, ...) \
  tInterfaceLayout{#I, I::iid, {TW_FOR_EACH(TW_SLOT, I, QueryInterface, AddRef, Release __VA_OPT__(,) __VA_ARGS__)}}

// Every entry lists all methods beyond IUnknown's, including those inherited from other
// interfaces, such as GetClassID in IPersistStreamInit, because the test compares the count with
// the full C vtable. An interface is checked only if it is entered here.
std::vector<tInterfaceLayout> layouts() {
  return {
      TW_LAYOUT(IUnknown),
      TW_LAYOUT(IClassFactory, CreateInstance, LockServer),
      TW_LAYOUT(IDispatch, GetTypeInfoCount, GetTypeInfo, GetIDsOfNames, Invoke),
      TW_LAYOUT(ITypeInfo, GetTypeAttr, GetTypeComp, GetFuncDesc, GetVarDesc, GetNames, GetRefTypeOfImplType,
                GetImplTypeFlags, GetIDsOfNames, Invoke, GetDocumentation, GetDllEntry, GetRefTypeInfo,
                AddressOfMember, CreateInstance, GetMops, GetContainingTypeLib, ReleaseTypeAttr, ReleaseFuncDesc,
                ReleaseVarDesc),
      TW_LAYOUT(ITypeComp, Bind, BindType),
      TW_LAYOUT(IRecordInfo, RecordInit, RecordClear, RecordCopy, GetGuid, GetName, GetSize, GetTypeInfo, GetField,
                GetFieldNoCopy, PutField, PutFieldNoCopy, GetFieldNames, IsMatchingType, RecordCreate,
                RecordCreateCopy, RecordDestroy),
      TW_LAYOUT(ITypeLib, GetTypeInfoCount, GetTypeInfo, GetTypeInfoType, GetTypeInfoOfGuid, GetLibAttr,
                GetTypeComp, GetDocumentation, IsName, FindName, ReleaseTLibAttr),
      TW_LAYOUT(IProvideClassInfo, GetClassInfo),
      TW_LAYOUT(IProvideClassInfo2, GetClassInfo, GetGUID),
      TW_LAYOUT(ISupportErrorInfo, InterfaceSupportsErrorInfo),
      TW_LAYOUT(ISequentialStream, Read, Write),
      TW_LAYOUT(IStream, Read, Write, Seek, SetSize, CopyTo, Commit, Revert, LockRegion, UnlockRegion, Stat, Clone),
      TW_LAYOUT(IErrorLog, AddError),
      TW_LAYOUT(IPropertyBag, Read, Write),
      TW_LAYOUT(IPersist, GetClassID),
      TW_LAYOUT(IPersistStreamInit, GetClassID, IsDirty, Load, Save, GetSizeMax, InitNew),
      TW_LAYOUT(IPersistPropertyBag, GetClassID, InitNew, Load, Save),
      TW_LAYOUT(IConnectionPoint, GetConnectionInterface, GetConnectionPointContainer, Advise, Unadvise,
                EnumConnections),
      TW_LAYOUT(IEnumConnections, Next, Skip, Reset, Clone),
      TW_LAYOUT(IEnumConnectionPoints, Next, Skip, Reset, Clone),
      TW_LAYOUT(IConnectionPointContainer, EnumConnectionPoints, FindConnectionPoint),
      TW_LAYOUT(IPropertyNotifySink, OnChanged, OnRequestEdit),
      TW_LAYOUT(IAdviseSink, OnDataChange, OnViewChange, OnRename, OnSave, OnClose),
      TW_LAYOUT(IParseDisplayName, ParseDisplayName),
      TW_LAYOUT(IOleContainer, ParseDisplayName, EnumObjects, LockContainer),
      TW_LAYOUT(IOleClientSite, SaveObject, GetMoniker, GetContainer, ShowObject, OnShowWindow,
                RequestNewObjectLayout),
      TW_LAYOUT(IOleObject, SetClientSite, GetClientSite, SetHostNames, Close, SetMoniker, GetMoniker, InitFromData,
                GetClipboardData, DoVerb, EnumVerbs, Update, IsUpToDate, GetUserClassID, GetUserType, SetExtent,
                GetExtent, Advise, Unadvise, EnumAdvise, GetMiscStatus, SetColorScheme),
      TW_LAYOUT(IOleWindow, GetWindow, ContextSensitiveHelp),
      TW_LAYOUT(IOleInPlaceObject, GetWindow, ContextSensitiveHelp, InPlaceDeactivate, UIDeactivate, SetObjectRects,
                ReactivateAndUndo),
      TW_LAYOUT(IOleInPlaceObjectWindowless, GetWindow, ContextSensitiveHelp, InPlaceDeactivate, UIDeactivate,
                SetObjectRects, ReactivateAndUndo, OnWindowMessage, GetDropTarget),
      TW_LAYOUT(IOleInPlaceActiveObject, GetWindow, ContextSensitiveHelp, TranslateAccelerator,
                OnFrameWindowActivate, OnDocWindowActivate, ResizeBorder, EnableModeless),
      TW_LAYOUT(IOleInPlaceUIWindow, GetWindow, ContextSensitiveHelp, GetBorder, RequestBorderSpace, SetBorderSpace,
                SetActiveObject),
      TW_LAYOUT(IOleInPlaceFrame, GetWindow, ContextSensitiveHelp, GetBorder, RequestBorderSpace, SetBorderSpace,
                SetActiveObject, InsertMenus, SetMenu, RemoveMenus, SetStatusText, EnableModeless,
                TranslateAccelerator),
      TW_LAYOUT(IOleInPlaceSite, GetWindow, ContextSensitiveHelp, CanInPlaceActivate, OnInPlaceActivate,
                OnUIActivate, GetWindowContext, Scroll, OnUIDeactivate, OnInPlaceDeactivate, DiscardUndoState,
                DeactivateAndUndo, OnPosRectChange),
      TW_LAYOUT(IOleControl, GetControlInfo, OnMnemonic, OnAmbientPropertyChange, FreezeEvents),
      TW_LAYOUT(IOleControlSite, OnControlInfoChanged, LockInPlaceActive, GetExtendedControl, TransformCoords,
                TranslateAccelerator, OnFocus, ShowPropertyFrame),
      TW_LAYOUT(IViewObject, Draw, GetColorSet, Freeze, Unfreeze, SetAdvise, GetAdvise),
      TW_LAYOUT(IViewObject2, Draw, GetColorSet, Freeze, Unfreeze, SetAdvise, GetAdvise, GetExtent),
      TW_LAYOUT(IViewObjectEx, Draw, GetColorSet, Freeze, Unfreeze, SetAdvise, GetAdvise, GetExtent, GetRect,
                GetViewStatus, QueryHitPoint, QueryHitRect, GetNaturalExtent),
  };
}

TEST_F(PlatformHeaders, ResultCodesMatch) {
  struct tCode {
    const char* name;
    HRESULT ours;
  };
// Uses only the name and ignores the list's value, so what is compared is the constant as
// compiled.
#define TW_CODE(name, value) {#name, name},
  const tCode codes[] = {TW_COM_RESULTS(TW_CODE)};
#undef TW_CODE
  for (const tCode& c : codes) {
    uint64_t theirs;
    ASSERT_TRUE(value(c.name, theirs)) << c.name;
    // Compared as 32 bits because an HRESULT is signed: a code such as 0x80004005 is negative on
    // our side but a positive 64-bit number from the evaluator.
    EXPECT_EQ(static_cast<uint32_t>(c.ours), static_cast<uint32_t>(theirs)) << c.name;
  }
}

TEST_F(PlatformHeaders, VariantTagsOlemiscAndWindowValuesMatch) {
  struct tValue {
    const char* name;
    uint64_t ours;
  };
#define TW_VALUE(name, value) {#name, name},
  const tValue values[] = {TW_COM_VARTYPES(TW_VALUE) TW_COM_OLEMISC(TW_VALUE) TW_COM_WINDOW_VALUES(TW_VALUE)
                               TW_COM_SAFEARRAY_FLAGS(TW_VALUE)};
#undef TW_VALUE
  for (const tValue& v : values) {
    uint64_t theirs;
    ASSERT_TRUE(value(v.name, theirs)) << v.name;
    // Only the header's value is cut to 32 bits. Ours is unsigned from the start, as brace
    // initialization refuses a negative constant for a uint64_t; negative constants belong in the
    // signed map below.
    EXPECT_EQ(v.ours, theirs & 0xFFFFFFFFu) << v.name;
  }
  // The control's MiscStatus: 131473.
  EXPECT_EQ(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                OLEMISC_SETCLIENTSITEFIRST,
            131473u);
  // Constants written out one by one, each name beside its value, because they do not come from
  // the lists used above. The type is signed so that negative dispatch IDs fit.
  const std::map<std::string, int64_t> ours = {
      {"DISPATCH_METHOD", DISPATCH_METHOD},     {"DISPATCH_PROPERTYGET", DISPATCH_PROPERTYGET},
      {"DISPATCH_PROPERTYPUT", DISPATCH_PROPERTYPUT}, {"DISPATCH_PROPERTYPUTREF", DISPATCH_PROPERTYPUTREF},
      {"DISPID_PROPERTYPUT", DISPID_PROPERTYPUT}, {"DISPID_UNKNOWN", DISPID_UNKNOWN},
      {"GUIDKIND_DEFAULT_SOURCE_DISP_IID", GUIDKIND_DEFAULT_SOURCE_DISP_IID},
      {"OLEIVERB_INPLACEACTIVATE", OLEIVERB_INPLACEACTIVATE}, {"DVASPECT_CONTENT", DVASPECT_CONTENT},
      {"PARAMFLAG_FIN", PARAMFLAG_FIN}, {"PARAMFLAG_FOUT", PARAMFLAG_FOUT}, {"PARAMFLAG_FRETVAL", PARAMFLAG_FRETVAL},
      {"PARAMFLAG_FOPT", PARAMFLAG_FOPT}, {"FUNC_DISPATCH", FUNC_DISPATCH}, {"FUNC_PUREVIRTUAL", FUNC_PUREVIRTUAL},
      {"CC_STDCALL", CC_STDCALL}, {"VAR_PERINSTANCE", VAR_PERINSTANCE}, {"VAR_DISPATCH", VAR_DISPATCH},
      {"DESCKIND_FUNCDESC", DESCKIND_FUNCDESC}, {"DESCKIND_VARDESC", DESCKIND_VARDESC},
      {"DESCKIND_IMPLICITAPPOBJ", DESCKIND_IMPLICITAPPOBJ}, {"INVOKE_PROPERTYPUTREF", INVOKE_PROPERTYPUTREF},
      {"TKIND_RECORD", TKIND_RECORD}, {"TKIND_DISPATCH", TKIND_DISPATCH}};
  for (const auto& [name, mine] : ours) {
    uint64_t theirs;
    ASSERT_TRUE(value(name, theirs)) << name;
    // Both sides are cut to 32 bits, so -3 held as int64_t and the evaluator's wrapped 64-bit -3
    // both become 0xFFFFFFFD.
    EXPECT_EQ(static_cast<uint32_t>(mine), static_cast<uint32_t>(theirs)) << name;
  }
}

TEST_F(PlatformHeaders, InterfaceIdsAndMethodSlotsMatch) {
  for (const tInterfaceLayout& layout : layouts()) {
    // Adds the interface name to every failure in this pass, as the messages below give only the
    // method or nothing.
    SCOPED_TRACE(layout.name);
    GUID theirs;
    ASSERT_TRUE(iidOf(layout.name, theirs));
    // The IDs are compared as text so that a mismatch prints both in readable form.
    EXPECT_EQ(guidText(layout.iid), guidText(theirs));

    std::vector<std::string> methods = vtable(layout.name);
    ASSERT_FALSE(methods.empty());
    // With equal counts and each header method found by name below, a method that we declare in
    // excess cannot go unnoticed. It also ends the test before slots are compared between lists of
    // different length.
    ASSERT_EQ(methods.size(), layout.slots.size()) << "methods declared";
    for (size_t i = 0; i < methods.size(); ++i) {
      auto ours = std::find_if(layout.slots.begin(), layout.slots.end(),
                               [&](const auto& s) { return s.first == methods[i]; });
      ASSERT_NE(ours, layout.slots.end()) << methods[i] << " is not declared";
      // The index in the header's list is the expected slot: Read of IPropertyBag follows the
      // three IUnknown methods, so it must be in slot 3 of our class too. A mismatch here does not
      // stop the loop, so all misplaced methods are reported together.
      EXPECT_EQ(ours->second, static_cast<long>(i)) << methods[i];
    }
  }
}

}  // namespace
