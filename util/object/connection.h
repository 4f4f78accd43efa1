// Connections: attribute values that follow others without code in either
// component.
//
// A connection lives in the connection list of the component it attaches to
// and runs from that component's connectionsUpdate, so data flows by pull:
// before copying, a connection brings the source's component up to date for
// the current frame.
//
//   cConnectionCopy        endpoint 0 takes endpoint 1's value
//   cConnectionCopyNewer   the same, then endpoint 1 takes endpoint 0's back
//   cConnectionAction      endpoint 0 takes the result of an action run over
//                          endpoints 1..n
//   cConnectionReference   holds its endpoints and components; does nothing
//
// Endpoint 0 is the destination. Bound values among the endpoints are
// stored as references to their component and attribute, so a loaded
// connection feeds the same attributes of the loaded components.
#pragma once

#include <string>
#include <vector>

#include "util/event/action.h"
#include "util/event/action_origin.h"
#include "util/object/component.h"

namespace Tarnwick::Util {

class cEvent;

class cConnection : public cSerializable {
  TW_SERIALIZABLE(cConnection)

 public:
  using tValues = std::vector<cRefPtr<cValue>>;

  // Its values and action may name it in turn.
  cConnection() { loopsMayClose(); }
  cConnection(const cRefPtr<cValue>& destination, const cRefPtr<cValue>& source);

  // The values, then what the subclass adds.
  cStream& serialize(cStream& stream) override;
  virtual void update() = 0;
  // Leaves the endpoints' components; their lists keep the connection.
  virtual void detach();
  virtual std::string toString() const;
  // Whether the connection is entered in endpoint i's component's list.
  virtual bool endpointAttaches(int i) const = 0;

  // Adds the connection to (or removes it from) the component of every
  // attaching endpoint that is a bound value.
  void attach(bool on);
  tValues& values() { return values_; }
  const tValues& values() const { return values_; }

 protected:
  // "<NULL>", "component.attribute" for a bound value, else the value's name.
  std::string endpointText(size_t i) const;

  tValues values_;
};

// Assigns src to dst (converting on src's side), after bringing src's
// component up to date for this frame.
bool connectionCopyValue(const cRefPtr<cValue>& src, const cRefPtr<cValue>& dst);

// The event that action connections pass as the firing event.
cEvent* connectionActionEvent();

class cConnectionCopy final : public cConnection {
  TW_SERIALIZABLE(cConnectionCopy)

 public:
  cConnectionCopy() = default;
  // Attaches to the destination's component at once.
  cConnectionCopy(const cRefPtr<cValue>& destination, const cRefPtr<cValue>& source);
  ~cConnectionCopy() override;

  void update() override;
  std::string toString() const override;
  bool endpointAttaches(int i) const override { return i == 0; }
};

class cConnectionCopyNewer final : public cConnection {
  TW_SERIALIZABLE(cConnectionCopyNewer)

 public:
  cConnectionCopyNewer() = default;
  ~cConnectionCopyNewer() override;

  void update() override;
  std::string toString() const override;
  bool endpointAttaches(int) const override { return true; }
};

class cConnectionAction final : public cConnection {
  TW_SERIALIZABLE(cConnectionAction)

 public:
  cConnectionAction() = default;
  ~cConnectionAction() override;

  cStream& serialize(cStream& stream) override;
  void update() override;
  std::string toString() const override;
  bool endpointAttaches(int i) const override { return i == 0; }

  const cRefPtr<cAction>& action() const { return action_; }
  void actionSet(const cRefPtr<cAction>& action) { action_ = action; }

 private:
  cRefPtr<cAction> action_;
  // Set when the connection was read from a file: its action runs with the
  // file's origin.
  tActionOriginPtr origin_;
};

class cConnectionReference final : public cConnection {
  TW_SERIALIZABLE(cConnectionReference)

 public:
  cConnectionReference() = default;

  cStream& serialize(cStream& stream) override;
  void update() override;
  void detach() override;
  std::string toString() const override;
  bool endpointAttaches(int) const override { return false; }

  cRefPtr<cComponent>& owner() { return owner_; }
  std::vector<cRefPtr<cComponent>>& components() { return components_; }

 private:
  cRefPtr<cComponent> owner_;
  std::vector<cRefPtr<cComponent>> components_;
};

}  // namespace Tarnwick::Util
