// Test components: a three-level hierarchy with value, enumeration,
// reference, read-only, action and event attributes, and a serializable
// action that adds its two arguments.
//
//   TestRoot   (2)  0 show, 1 label
//   TestMiddle (5)  2 size, 3 scale, 4 colour, 5 mode, 6 target
//   TestLeaf   (3)  7 size (read-only, hides TestMiddle's), 8 reset, 9 changed
#pragma once

#include <string>

#include "util/object/object.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {

using Util::cRefPtr;

class cTestRoot : public Util::cComponent {
  TW_COMPONENT(cTestRoot)

 public:
  explicit cTestRoot(std::string name = {}) : name_(std::move(name)) {}

  const char* name() const override { return name_.c_str(); }
  Util::cStream& serialize(Util::cStream& stream) override {
    cComponent::serialize(stream);
    stream.serialize(name_);
    return stream.serialize(show_);
  }
  void updateSelf(Base::tTime previous) override {
    ++updates;
    previousTime = previous;
  }

  bool show() const { return show_; }
  void showSet(bool v) {
    ++setterCalls;
    show_ = v;
  }
  std::string label() const { return label_; }
  void labelSet(const std::string& v) {
    ++setterCalls;
    labelArgument = &v;
    label_ = v;
  }

  static Util::tAttributeTable attributeTable();

  int updates = 0;
  Base::tTime previousTime;
  int setterCalls = 0;
  const std::string* labelArgument = nullptr;

 private:
  std::string name_;
  bool show_ = false;
  std::string label_;
};

class cTestMiddle : public cTestRoot {
  TW_COMPONENT(cTestMiddle)

 public:
  using cTestRoot::cTestRoot;

  Util::cStream& serialize(Util::cStream& stream) override {
    cTestRoot::serialize(stream);
    return stream.serialize(size_);
  }

  int size() const { return size_; }
  // Clamps to 0..100, as setters with side effects do.
  void sizeSet(int v) {
    ++setterCalls;
    size_ = v < 0 ? 0 : v > 100 ? 100 : v;
  }
  float scale() const { return scale_; }
  void scaleSet(float v) {
    ++setterCalls;
    scale_ = v;
    if (hasAttributeObservers()) attributeNotify(&description_, 1, 0);
  }
  Base::cColour colour() const { return colour_; }
  void colourSet(const Base::cColour& v) {
    ++setterCalls;
    colour_ = v;
  }
  Util::eNavigationMode mode() const { return mode_; }
  void modeSet(Util::eNavigationMode v) {
    ++setterCalls;
    mode_ = v;
  }
  cRefPtr<cTestRoot> target() const { return target_; }
  void targetSet(cRefPtr<cTestRoot> v) {
    ++setterCalls;
    target_ = v;
  }

  static Util::tAttributeTable attributeTable();

 private:
  int size_ = 0;
  float scale_ = 1.0f;
  Base::cColour colour_;
  Util::eNavigationMode mode_ = Util::eNavigationMode::Walk;
  cRefPtr<cTestRoot> target_;
};

class cTestLeaf : public cTestMiddle {
  TW_COMPONENT(cTestLeaf)

 public:
  using cTestMiddle::cTestMiddle;

  // The leaf's own "size": twice the middle one, read-only.
  unsigned int doubleSize() const { return static_cast<unsigned int>(size() * 2); }
  void reset() { ++resets; }
  Util::cEventNamed* changed() { return &changed_; }

  static Util::tAttributeTable attributeTable();

  int resets = 0;

 private:
  Util::cEventNamed changed_;
};

// Sets the sum of its two Int arguments as the result; remembers what it saw.
class cTestSumAction : public Util::cAction {
  TW_SERIALIZABLE(cTestSumAction)

 public:
  void execute(cRefPtr<Util::cContext>& context, Util::cEvent* from) override {
    ++runs;
    lastFrom = from;
    lastArgumentCount = context->argumentCount();
    int32_t a = 0, b = 0;
    context->argument(0)->get(a);
    context->argument(1)->get(b);
    context->resultSet(Util::cValueOf<Util::kValueInt>::create(a + b));
  }

  int runs = 0;
  int lastArgumentCount = -1;
  Util::cEvent* lastFrom = nullptr;
};

}  // namespace Tarnwick::Test
