// Member actions: one method of one object as an action, so that engine
// objects can listen to events with their own methods. They belong to live
// objects: never saved, never deleted through their count.
#pragma once

#include "util/event/dispatcher.h"
#include "util/event/event.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace Detail {
// Shared by both forms: subscription, removal on destruction, no stream.
template <class C, class Method>
class cActionMemberBase : public cAction {
 public:
  void destroy() override {}
  cSerializableDescription* serializableDescription() const override { return &cAction::description_; }
  bool stored() const override { return false; }
  cEvent* event() const { return event_; }

 protected:
  // Unbound: the owner adds the action to events itself.
  cActionMemberBase(C* object, Method method) : object_(object), method_(method) {}
  // Subscribes to the event of that full name (the dummy event when there
  // is none, so it never runs).
  cActionMemberBase(const char* eventName, cActionDispatcher* dispatcher, C* object, Method method)
      : event_(cEvent::find(eventName)), object_(object), method_(method) {
    cRefPtr<cAction> self(this);
    event_->add(self, dispatcher);
    self.detach()->releaseNoDestroy();
  }
  ~cActionMemberBase() override {
    if (!event_) return;
    cRefPtr<cAction> self(this);
    event_->remove(self);
    self.detach()->releaseNoDestroy();
  }

  cEvent* event_ = nullptr;
  C* object_;
  Method method_;
};
}  // namespace Detail

template <class C>
class cActionMember final : public Detail::cActionMemberBase<C, void (C::*)(cRefPtr<cContext>&, cEvent*)> {
  using Base = Detail::cActionMemberBase<C, void (C::*)(cRefPtr<cContext>&, cEvent*)>;

 public:
  using tMethod = void (C::*)(cRefPtr<cContext>& context, cEvent* from);
  cActionMember(C* object, tMethod method) : Base(object, method) {}
  cActionMember(const char* eventName, C* object, tMethod method) : Base(eventName, nullptr, object, method) {}
  cActionMember(const char* eventName, cActionDispatcher* dispatcher, C* object, tMethod method)
      : Base(eventName, dispatcher, object, method) {}

  cStream& serialize(cStream& stream) override {
    // Followed for what it holds, it holds nothing stored.
    if (!stream.tracer()) logError("Cannot serialize cActionMember\n");
    return stream;
  }
  void execute(cRefPtr<cContext>& context, cEvent* from) override { (this->object_->*this->method_)(context, from); }
};

template <class C>
class cActionMemberVoid final : public Detail::cActionMemberBase<C, void (C::*)()> {
  using Base = Detail::cActionMemberBase<C, void (C::*)()>;

 public:
  using tMethod = void (C::*)();
  cActionMemberVoid(C* object, tMethod method) : Base(object, method) {}
  cActionMemberVoid(const char* eventName, cActionDispatcher* dispatcher, C* object, tMethod method)
      : Base(eventName, dispatcher, object, method) {}

  cStream& serialize(cStream& stream) override {
    // Followed for what it holds, it holds nothing stored.
    if (!stream.tracer()) logError("Cannot serialize cActionMemberVoid\n");
    return stream;
  }
  void execute(cRefPtr<cContext>&, cEvent*) override { (this->object_->*this->method_)(); }
};

}  // namespace Tarnwick::Util
