/*
 * Holds the behaviour shade nodes share: neutral defaults for leaves, and for function nodes the
 * storing, typing, comparing, hashing and releasing of children. A fresh function node goes
 * through complete(), which derives type, frequency and flag from its children once; the accessors
 * then return the stored results. Loading and cloning copy those results and bypass complete().
 * isEqual and hash look one level deep and take children by address, so equal subtrees are
 * recognised only if their equal children are already the same objects.
 */
#include "scene/shader/shader.h"

#include <algorithm>
#include <functional>

#include "util/base/debug.h"
#include "util/base/format.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using Util::cStream;

char shadeFrequencyLetter(int frequency) {
  // Frequency 3 gives 'V'. The array has a seventh element, the terminator, so the bound of 6 must
  // follow the number of letters.
  static constexpr char kLetters[] = "ICUVTF";
  return frequency >= 0 && frequency < 6 ? kLetters[frequency] : '?';
}

std::string shadeTypeName(int id) {
  return id >= 0 && id < Util::kValueTypeCount ? Util::cValue::typeName(id) : "";
}

// ---- cShader ----

cShader::cShader(const char* name) : cSceneComponent(name) {}

cStream& cShader::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  return stream.serialize(number_);
}

bool cShader::isFunction(const char*) const { return false; }

// A Vector2f passes both this test and isLuminance; a Vector4f passes only this one, a Float only
// the other, a Vector3f neither.
bool cShader::hasAlpha() const {
  const int t = type();
  return t == Util::kValueVector4f || t == Util::kValueVector2f;
}

bool cShader::isLuminance() const {
  const int t = type();
  return t == Util::kValueFloat || t == Util::kValueVector2f;
}

cRefPtr<cShader> cShader::child(unsigned) const { return nullptr; }

void cShader::childSet(unsigned, const cRefPtr<cShader>&) {}

std::string cShader::describePrefix(const char* word) const {
  // Number 7, frequency 3 and the word "vadd" give " 7 V vadd". The word is appended after
  // formatting, so a percent sign in it stays plain text.
  return Util::formatString("%2d %c ", int(number_), shadeFrequencyLetter(frequency())) + word;
}

// ---- overload tables ----

void overloadInsert(tOverloadTable& table, const tShaderOverload& overload) {
  table.try_emplace(std::vector<int>(overload.arguments, overload.arguments + overload.count), overload.result);
}

// ---- cShaderFunction ----

namespace {

// Children are released one node at a time rather than by recursion, so
// that a long chain of nodes (a scene file can hold one) cannot exhaust the
// stack when it goes.
void childrenRelease(std::vector<cRefPtr<cShader>>& children) {
  // Points to the queue of the outermost call on this thread. Non-null means this call comes from
  // a destructor run by that call's loop, so it only hands its children over and returns, which
  // keeps the nesting constant however long the chain is.
  thread_local std::vector<cRefPtr<cShader>>* pending = nullptr;
  if (pending) {
    for (auto& c : children) pending->push_back(std::move(c));
    children.clear();
    return;
  }
  std::vector<cRefPtr<cShader>> queue = std::move(children);
  children.clear();
  pending = &queue;
  while (!queue.empty()) {
    // The reference leaves the queue before it is dropped, because the destructor it may trigger
    // pushes to the same vector and can reallocate it.
    cRefPtr<cShader> last = std::move(queue.back());
    queue.pop_back();
    last = nullptr;  // may append the children of the node it destroys
  }
  // Must be cleared before the local queue goes away, or the next node destroyed on this thread
  // would append to a dead vector.
  pending = nullptr;
}

}  // namespace

cShaderFunction::~cShaderFunction() { childrenRelease(children_); }

cStream& cShaderFunction::serialize(cStream& stream) {
  cShader::serialize(stream);
  stream.serialize(frequency_).serialize(type_).serialize(twoSided_);
  if (stream.isLoading()) {
    const int count = stream.countRead();
    children_.clear();
    children_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      cRefPtr<cShader> node;
      Util::serializeRef(stream, node);
      children_.push_back(std::move(node));
    }
  } else {
    stream.countWrite(int(children_.size()));
    // The members themselves: a trace may let go of one.
    for (cRefPtr<cShader>& node : children_) Util::serializeRef(stream, node);
  }
  stream.blockEnd();
  return stream;
}

bool cShaderFunction::isEqual(const cRefPtr<cShader>& other) const {
  // Each op class has its own description: equal descriptions mean the very
  // same class.
  if (!other || other->componentDescription() != componentDescription()) return false;
  // The cast is valid only after the description test above. number_ is not compared, so
  // renumbering a tree does not affect equality.
  const auto& f = static_cast<const cShaderFunction&>(*other);
  return frequency_ == f.frequency_ && type_ == f.type_ && twoSided_ == f.twoSided_ && children_ == f.children_;
}

size_t cShaderFunction::hash() const {
  size_t h = std::hash<const void*>()(componentDescription());
  h = hashCombine(h, size_t(frequency_));
  // The flag takes the low bit: type 5 gives 10 when one-sided and 11 when two-sided. Any state
  // added here must also be compared in isEqual, or equal nodes could hash apart.
  h = hashCombine(h, size_t(type_) * 2 + twoSided_);
  for (const auto& c : children_) h = hashCombine(h, std::hash<const void*>()(c.get()));
  return h;
}

bool cShaderFunction::isFunction(const char* op) const {
  // Compares the registered type name, so an unknown-op node does not answer to the op name it
  // keeps in functionName_.
  return op && std::string_view(componentDescription()->name()) == op;
}

std::string cShaderFunction::describe() const {
  return describePrefix(functionName().c_str()) + " : " + shadeTypeName(type()) + " " + (isTwoSided() ? '2' : ' ');
}

cRefPtr<cShader> cShaderFunction::child(unsigned index) const {
  return index < children_.size() ? children_[index] : nullptr;
}

// Only the pointer changes. Type, frequency and flag stay as computed for the former child, while
// hash() follows the new one at once.
void cShaderFunction::childSet(unsigned index, const cRefPtr<cShader>& node) {
  if (index < children_.size()) children_[index] = node;
}

std::string cShaderFunction::functionName() const { return componentDescription()->name(); }

int cShaderFunction::typeResolve() const {
  std::vector<int> key;
  key.reserve(children_.size());
  for (const auto& c : children_) key.push_back(c ? c->type() : Util::kValueVoid);
  const tOverloadTable& table = overloads();
  const auto found = table.find(key);
  if (found != table.end()) return found->second;
  std::string types;
  for (int t : key) types += shadeTypeName(t) + ", ";
  // A failed lookup is traced and yields Void, which then enters the key of the parent's own
  // lookup.
  Util::debugTrace("Could not resolve type for %s [%s]\n", functionName().c_str(), types.c_str());
  return Util::kValueVoid;
}

// During complete() frequency_ still holds the request. With none, children of 2 and 5 give 5; a
// request of 3 gives 3 whatever the children have.
int cShaderFunction::frequencyCompute() const {
  if (frequency_ != kShadeFrequencyUnset) return frequency_;
  int f = kShadeFrequencyConstant;
  for (const auto& c : children_)
    if (c) f = std::max(f, c->frequency());
  return f;
}

bool cShaderFunction::twoSidedCompute() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c && c->isTwoSided(); });
}

const tOverloadTable& cShaderFunction::overloads() const {
  static const tOverloadTable empty;
  return empty;
}

// The order matters: typeResolve reads children_, and frequencyCompute reads the request from
// frequency_ before its result overwrites it.
void cShaderFunction::complete(int frequency, std::vector<cRefPtr<cShader>> children) {
  frequency_ = frequency;
  children_ = std::move(children);
  type_ = typeResolve();
  frequency_ = frequencyCompute();
  twoSided_ = twoSidedCompute();
}

cRefPtr<cShader> cShaderFunction::cloneInto(cShaderFunction* fresh) const {
  cRefPtr<cShader> held(fresh);
  fresh->frequency_ = frequency_;
  fresh->type_ = type_;
  fresh->twoSided_ = twoSided_;
  // The clone shares the child objects; only the list of references is copied.
  fresh->children_ = children_;
  return held;
}

// ---- cShaderFunctionUnknown ----

size_t cShaderFunctionUnknown::hash() const {
  // All unknown ops share one component description, so the name has to tell them apart here and
  // in isEqual.
  return hashCombine(cShaderFunction::hash(), std::hash<std::string>()(functionName_));
}

cStream& cShaderFunctionUnknown::serialize(cStream& stream) {
  cShaderFunction::serialize(stream);
  return stream.serialize(functionName_);
}

cRefPtr<cShader> cShaderFunctionUnknown::clone() const {
  auto* fresh = new cShaderFunctionUnknown;
  fresh->functionName_ = functionName_;
  return cloneInto(fresh);
}

bool cShaderFunctionUnknown::isEqual(const cRefPtr<cShader>& other) const {
  // The base test comes first: it rejects null and other classes, which the cast relies on.
  return cShaderFunction::isEqual(other) &&
         static_cast<const cShaderFunctionUnknown&>(*other).functionName_ == functionName_;
}

}  // namespace Tarnwick::Scene
