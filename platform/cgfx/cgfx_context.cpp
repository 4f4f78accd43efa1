// The context: registered states, effect creation and destruction, errors
// and listings.
#include <algorithm>

#include "platform/cgfx/cgfx_gl.h"
#include "platform/cgfx/cgfx_parser.h"
#include "platform/system/ascii.h"

namespace Tarnwick::Platform {

namespace {

// One accepted spelling and the value it stands for. A value may appear under several names, and
// where it does, the order of the rows decides which name a reverse lookup gives.
struct tEnumerant {
  const char* name;
  int value;  // the GL enumerant the runtime passes on
};

// 0x0203 and 0x0206 each have two spellings. cCgState::enumerantName returns the first match, so
// 0x0203 reads back as LEqual although LessEqual is also accepted. Reordering the rows changes
// what is reported.
constexpr tEnumerant kCompareFuncs[] = {
    {"Never", 0x0200}, {"Less", 0x0201},  {"Equal", 0x0202},    {"LEqual", 0x0203},       {"LessEqual", 0x0203},
    {"Greater", 0x0204}, {"NotEqual", 0x0205}, {"GEqual", 0x0206}, {"GreaterEqual", 0x0206}, {"Always", 0x0207},
};
constexpr tEnumerant kFaces[] = {{"Front", 0x0404}, {"Back", 0x0405}, {"FrontAndBack", 0x0408}};
constexpr tEnumerant kWindings[] = {{"CW", 0x0900}, {"CCW", 0x0901}};
constexpr tEnumerant kBlendFactors[] = {
    {"Zero", 0},
    {"One", 1},
    {"SrcColor", 0x0300},
    {"OneMinusSrcColor", 0x0301},
    {"SrcAlpha", 0x0302},
    {"OneMinusSrcAlpha", 0x0303},
    {"DstAlpha", 0x0304},
    {"DestAlpha", 0x0304},
    {"OneMinusDstAlpha", 0x0305},
    {"OneMinusDestAlpha", 0x0305},
    {"DstColor", 0x0306},
    {"DestColor", 0x0306},
    {"OneMinusDstColor", 0x0307},
    {"OneMinusDestColor", 0x0307},
    {"SrcAlphaSaturate", 0x0308},
    {"ConstantColor", 0x8001},
    {"OneMinusConstantColor", 0x8002},
    {"ConstantAlpha", 0x8003},
    {"OneMinusConstantAlpha", 0x8004},
};
constexpr tEnumerant kWraps[] = {
    {"Repeat", 0x2901},        {"Clamp", 0x2900},          {"ClampToEdge", 0x812F},
    {"ClampToBorder", 0x812D}, {"MirroredRepeat", 0x8370},
};
constexpr tEnumerant kFilters[] = {
    {"Nearest", 0x2600},
    {"Linear", 0x2601},
    {"NearestMipMapNearest", 0x2700},
    {"LinearMipMapNearest", 0x2701},
    {"NearestMipMapLinear", 0x2702},
    {"LinearMipMapLinear", 0x2703},
};

// A view of one of the static tables above, which it does not own. A row written with {} has a
// null pointer and a count of zero, so the registration loop adds nothing for it.
struct tEnumerantList {
  const tEnumerant* items;
  size_t count;
};
// Takes the array by reference so that N is deduced from the table itself. A row added to a table
// needs no count updated elsewhere.
template <size_t N>
constexpr tEnumerantList list(const tEnumerant (&items)[N]) {
  return {items, N};
}

enum class eStateKind : uint8_t { pass, sampler };

struct tStateRow {
  const char* name;
  const char* type;  // a type name, or "program"
  eStateKind kind;
  // Zero for a plain state, otherwise the number of elements, as with the 6 of ClipPlaneEnable.
  int arraySize;
  tEnumerantList enumerants;
};

// The render states of the GL runtime and the sampler states of
// sampler_state blocks, with the enumerants each accepts.
const tStateRow kGlStates[] = {
    {"VertexProgram", "program", eStateKind::pass, 0, {}},
    {"FragmentProgram", "program", eStateKind::pass, 0, {}},
    {"DepthTestEnable", "bool", eStateKind::pass, 0, {}},
    {"DepthFunc", "int", eStateKind::pass, 0, list(kCompareFuncs)},
    {"DepthMask", "bool", eStateKind::pass, 0, {}},
    {"CullFaceEnable", "bool", eStateKind::pass, 0, {}},
    {"CullFace", "int", eStateKind::pass, 0, list(kFaces)},
    {"FrontFace", "int", eStateKind::pass, 0, list(kWindings)},
    {"BlendEnable", "bool", eStateKind::pass, 0, {}},
    {"BlendFunc", "int2", eStateKind::pass, 0, list(kBlendFactors)},
    {"AlphaTestEnable", "bool", eStateKind::pass, 0, {}},
    {"AlphaFunc", "float2", eStateKind::pass, 0, list(kCompareFuncs)},
    {"ColorMask", "bool4", eStateKind::pass, 0, {}},
    {"ClipPlaneEnable", "bool", eStateKind::pass, 6, {}},
    {"WrapS", "int", eStateKind::sampler, 0, list(kWraps)},
    {"WrapT", "int", eStateKind::sampler, 0, list(kWraps)},
    {"WrapR", "int", eStateKind::sampler, 0, list(kWraps)},
    {"MinFilter", "int", eStateKind::sampler, 0, list(kFilters)},
    {"MagFilter", "int", eStateKind::sampler, 0, list(kFilters)},
    {"Texture", "texture", eStateKind::sampler, 0, {}},
};

}  // namespace

// ---------------------------------------------------------------- states

void cCgState::enumerantAdd(std::string name, int value) { enumerants_.emplace_back(std::move(name), value); }

// Ignores case and takes the first match. On failure value is left as the caller set it, so the
// result must be tested before value is used.
bool cCgState::enumerantFind(std::string_view name, int& value) const {
  for (const auto& [n, v] : enumerants_)
    if (asciiEqualNoCase(n, name)) {
      value = v;
      return true;
    }
  return false;
}

// The text returned belongs to the stored enumerant, not to the caller. An unknown value gives
// null.
const char* cCgState::enumerantName(int value) const {
  for (const auto& [n, v] : enumerants_)
    if (v == value) return n.c_str();
  return nullptr;
}

// Replaces all three callbacks together, so an empty one passed here drops the one set before.
void cCgState::callbacksSet(tCallback set, tCallback reset, tCallback validate) {
  set_ = std::move(set);
  reset_ = std::move(reset);
  validate_ = std::move(validate);
}

// An index out of range, negative ones included, gives null, so a caller can count up from 0 until
// null comes back.
cCgParameter* cCgStateAssignment::dependentParameter(int i) const {
  return i >= 0 && size_t(i) < dependents_.size() ? dependents_[size_t(i)] : nullptr;
}

// --------------------------------------------------------------- context

cCgContext::cCgContext() = default;
cCgContext::~cCgContext() {
  // GL programs go while the effects that made them still exist.
  if (gl_) gl_->release(nullptr);
  effects_.clear();
}

// Made on first use. The destructor and effectDestroy test gl_ first, so a context that never
// asked for GL has nothing to release.
cCgGL& cCgContext::gl() {
  if (!gl_) gl_.reset(new cCgGL(*this));
  return *gl_;
}

// All state creation ends here. Pass states and sampler states have separate name spaces, so one
// name may exist in both. Within one space the lookup ignores case: once DepthFunc exists,
// depthfunc is refused with invalidValue.
cCgState* cCgContext::stateMake(std::string_view name, const tCgType& type, bool sampler, int count) {
  if (name.empty() || (sampler ? samplerStateFind(name) : stateFind(name))) {
    error_ = eCgError::invalidValue;
    return nullptr;
  }
  // Each state has its own allocation, so the pointers handed out stay good while states_ grows.
  auto s = std::make_unique<cCgState>();
  s->name_ = std::string(name);
  s->type_ = type;
  s->sampler_ = sampler;
  s->arraySize_ = count;
  states_.push_back(std::move(s));
  return states_.back().get();
}

cCgState* cCgContext::stateCreate(std::string_view name, const tCgType& type) { return stateMake(name, type, false, 0); }
cCgState* cCgContext::samplerStateCreate(std::string_view name, const tCgType& type) {
  return stateMake(name, type, true, 0);
}
cCgState* cCgContext::arrayStateCreate(std::string_view name, const tCgType& type, int count) {
  return count > 0 ? stateMake(name, type, false, count) : nullptr;
}

// Two passes, so an exact spelling wins over one that differs only in case, whatever the order of
// registration.
cCgState* cCgContext::stateFind(std::string_view name) const {
  for (const auto& s : states_)
    if (!s->sampler_ && s->name_ == name) return s.get();
  for (const auto& s : states_)
    if (!s->sampler_ && asciiEqualNoCase(s->name_, name)) return s.get();
  return nullptr;
}

cCgState* cCgContext::samplerStateFind(std::string_view name) const {
  for (const auto& s : states_)
    if (s->sampler_ && s->name_ == name) return s.get();
  for (const auto& s : states_)
    if (s->sampler_ && asciiEqualNoCase(s->name_, name)) return s.get();
  return nullptr;
}

void cCgContext::glStatesRegister() {
  for (const auto& row : kGlStates) {
    std::string_view typeName = row.type;
    tCgType type = typeName == "program" ? tCgType::of(eCgBase::program) : tCgType::named(typeName);
    bool sampler = row.kind == eStateKind::sampler;
    // A name already registered is passed over with its type and enumerants untouched. This makes
    // a second call harmless and keeps stateMake from setting an error for it.
    if (sampler ? samplerStateFind(row.name) : stateFind(row.name)) continue;
    cCgState* s = stateMake(row.name, type, sampler, row.arraySize);
    for (size_t i = 0; i < row.enumerants.count; ++i)
      s->enumerantAdd(row.enumerants.items[i].name, row.enumerants.items[i].value);
  }
}

// Reading clears the error. Only the latest is held, since each new one overwrites the one before.
eCgError cCgContext::lastError() {
  eCgError e = error_;
  error_ = eCgError::none;
  return e;
}

// Parses the text into a new effect and, in immediate mode, compiles all its programs. The effect
// joins effects_ only once everything has succeeded; on any earlier return the unique_ptr destroys
// it, and the listing and the error are what remains.
cCgEffect* cCgContext::effectCreate(std::string_view text, const char* const* arguments) {
  (void)arguments;
  listing_.clear();
  std::unique_ptr<cCgEffect> effect(new cCgEffect());
  effect->context_ = this;
  cCgParser parser(*this, *effect, listing_);
  if (!parser.run(text)) {
    error_ = eCgError::compiler;
    return nullptr;
  }
  if (compileMode_ == eCgCompileMode::immediate) {
    // compile() clears the context's listing each time, so the pieces are gathered here. If the
    // first program writes A and the second fails with B, the caller still sees A followed by B.
    std::string listing;
    for (auto& p : effect->programs_) {
      if (!p->compile()) {
        listing += listing_;
        listing_ = std::move(listing);
        error_ = eCgError::compiler;
        return nullptr;
      }
      listing += listing_;
    }
    listing_ = std::move(listing);
  }
  effects_.push_back(std::move(effect));
  return effects_.back().get();
}

// The handle is only compared, not followed, until it is found in effects_, so an unknown or null
// one ends as invalidHandle.
void cCgContext::effectDestroy(cCgEffect* effect) {
  auto it = std::find_if(effects_.begin(), effects_.end(), [&](const auto& e) { return e.get() == effect; });
  if (it == effects_.end()) {
    error_ = eCgError::invalidHandle;
    return;
  }
  // GL objects made for the effect are released while it still exists, as in the destructor.
  if (gl_) gl_->release(effect);
  effects_.erase(it);
}

}  // namespace Tarnwick::Platform
