/*
 * Tracks the origin of running actions through a thread-local pointer to the innermost scope's own
 * member. Scopes save and restore that pointer, so they must end in reverse order on the thread
 * that began them. Load streams carry their origin in a helper instead.
 */
#include "util/event/action_origin.h"

#include "util/stream/stream.h"

namespace Tarnwick::Util {

namespace {

// The innermost scope's origin.
thread_local const tActionOriginPtr* current_ = nullptr;

// Holds a load stream's origin at kStreamHelperOrigin.
class cOriginHelper final : public cStreamHelper {
 public:
  explicit cOriginHelper(tActionOriginPtr origin) : origin(std::move(origin)) {}
  tActionOriginPtr origin;
};

}  // namespace

const cActionOrigin* cActionOrigin::current() { return current_ ? current_->get() : nullptr; }

// Copies the shared pointer, so the origin outlives the scope; the plain pointer from current()
// need not.
tActionOriginPtr cActionOrigin::currentHeld() { return current_ ? *current_ : nullptr; }

tActionOriginPtr cActionOrigin::ofStream(cStream& stream) {
  if (auto* helper = static_cast<cOriginHelper*>(stream.helper(kStreamHelperOrigin))) return helper->origin;
  // Stored on first request, so later requests get the same origin object.
  auto* helper = new cOriginHelper(std::make_shared<const cActionOrigin>(std::string()));
  stream.helperSet(kStreamHelperOrigin, helper);
  return helper->origin;
}

void cActionOrigin::streamOriginSet(cStream& stream, tActionOriginPtr origin) {
  if (!origin) origin = std::make_shared<const cActionOrigin>(std::string());
  stream.helperSet(kStreamHelperOrigin, new cOriginHelper(std::move(origin)));
}

cActionOrigin::cScope::cScope(tActionOriginPtr origin) : origin_(std::move(origin)), previous_(current_) {
  // For null the pointer keeps its value, and the destructor restores that same value.
  if (origin_) current_ = &origin_;
}

cActionOrigin::cScope::~cScope() { current_ = previous_; }

}  // namespace Tarnwick::Util
