// Connection points: the sinks a container connects to one outgoing
// interface of an object. A cConnectionPoint lives inside the object that
// offers it and shares that object's reference count, so holding the point
// keeps the object alive; the object answers IConnectionPointContainer with
// connectionPointFind and connectionPointsEnum over its points.
#pragma once

#include <span>
#include <vector>

#include "platform/com/ole.h"

namespace Tarnwick::Platform {

class cConnectionPoint final : public IConnectionPoint {
 public:
  cConnectionPoint(IConnectionPointContainer& container, REFIID iid) : container_(container), iid_(iid) {}
  ~cConnectionPoint();
  cConnectionPoint(const cConnectionPoint&) = delete;
  cConnectionPoint& operator=(const cConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return container_.AddRef(); }
  ULONG Release() override { return container_.Release(); }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer the point's interface (CONNECT_E_CANNOTCONNECT
  // otherwise); it is held until Unadvise or the point's end.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  REFIID iid() const noexcept { return iid_; }
  // The connected sinks, as the point's interface, in order of connection.
  std::vector<IUnknown*> sinks() const;

 private:
  IConnectionPointContainer& container_;
  IID iid_;
  std::vector<CONNECTDATA> connections_;
  DWORD nextCookie_ = 1;
};

// IConnectionPointContainer::FindConnectionPoint over an object's points.
HRESULT connectionPointFind(std::span<cConnectionPoint* const> points, REFIID riid, IConnectionPoint** point);
// IConnectionPointContainer::EnumConnectionPoints over them.
HRESULT connectionPointsEnum(std::span<cConnectionPoint* const> points, IEnumConnectionPoints** out);

}  // namespace Tarnwick::Platform
