/*
 * Keeps the sinks connected for one outgoing interface and lets clients enumerate both connections
 * and connection points. Advise stores a counted sink pointer under a cookie, Unadvise takes the
 * cookie back, and the destructor releases what is still connected. Enumerators work on their own
 * copy of the list with their own references, so later connects and disconnects do not disturb
 * them. Two free functions search or enumerate the points of a container.
 */
#include "platform/com/connection_point.h"

namespace Tarnwick::Platform {

namespace {

// An enumerator over a snapshot of referenced items.
template <class IEnum, class T>
class cEnum final : public cObject<IEnum> {
 public:
  // Takes one reference per item, which the destructor gives back; the vector itself copies plain
  // pointers.
  explicit cEnum(std::vector<T> items) : items_(std::move(items)) {
    for (T& item : items_) unknownOf(item)->AddRef();
  }
  ~cEnum() override {
    for (T& item : items_) unknownOf(item)->Release();
  }

  // Hands out up to count items, each with a reference the caller must release. With 3 items and
  // the position at 2, asking for 2 yields one item, fetched = 1 and S_FALSE. fetched may be null
  // for a count of at most 1.
  HRESULT Next(ULONG count, T* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && next_ < items_.size(); ++n, ++next_) {
      out[n] = items_[next_];
      unknownOf(out[n])->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // The position stays within the size, so this cannot wrap; a longer skip stops at the end.
    size_t left = items_.size() - next_;
    next_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnum** clone) override {
    if (!clone) return E_POINTER;
    // The constructor takes fresh references, so the clone can outlive this enumerator.
    auto* copy = new cEnum(items_);
    copy->next_ = next_;
    *clone = copy;
    return S_OK;
  }

 private:
  // Overloads let the template reach the counted pointer in either item type; no reference is
  // added.
  static IUnknown* unknownOf(const CONNECTDATA& c) { return c.pUnk; }
  static IUnknown* unknownOf(IConnectionPoint* p) { return p; }

  std::vector<T> items_;
  size_t next_ = 0;
};

}  // namespace

cConnectionPoint::~cConnectionPoint() {
  for (CONNECTDATA& c : connections_) c.pUnk->Release();
}

HRESULT cConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IUnknown::iid && riid != IConnectionPoint::iid) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  // The returned pointer carries a reference that the caller releases.
  AddRef();
  return S_OK;
}

HRESULT cConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT cConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

// Asks the sink for iid_ and keeps that answer, not the pointer passed in. The reference from
// QueryInterface is the one held until Unadvise or destruction. On failure the cookie is 0.
HRESULT cConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  IUnknown* held = nullptr;
  if (failed(sink->QueryInterface(iid_, reinterpret_cast<void**>(&held))) || !held) return CONNECT_E_CANNOTCONNECT;
  connections_.push_back(CONNECTDATA{held, nextCookie_});
  *cookie = nextCookie_++;
  return S_OK;
}

HRESULT cConnectionPoint::Unadvise(DWORD cookie) {
  for (size_t i = 0; i < connections_.size(); ++i)
    if (connections_[i].dwCookie == cookie) {
      IUnknown* sink = connections_[i].pUnk;
      connections_.erase(connections_.begin() + static_cast<long>(i));
      // Released after the erase, because the release may destroy the sink and run code that comes
      // back to this list.
      sink->Release();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

HRESULT cConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  *connections = new cEnum<IEnumConnections, CONNECTDATA>(connections_);
  return S_OK;
}

// The copy lets a caller loop while connections change, but it adds no references: a pointer is
// covered just while its sink stays connected.
std::vector<IUnknown*> cConnectionPoint::sinks() const {
  std::vector<IUnknown*> out;
  for (const CONNECTDATA& c : connections_) out.push_back(c.pUnk);
  return out;
}

// The first point for the interface wins and is returned with a reference for the caller.
HRESULT connectionPointFind(std::span<cConnectionPoint* const> points, REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  for (cConnectionPoint* p : points)
    if (p->iid() == riid) {
      p->AddRef();
      *point = p;
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

HRESULT connectionPointsEnum(std::span<cConnectionPoint* const> points, IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = new cEnum<IEnumConnectionPoints, IConnectionPoint*>(std::vector<IConnectionPoint*>(points.begin(), points.end()));
  return S_OK;
}

}  // namespace Tarnwick::Platform
