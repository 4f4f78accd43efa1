// The call frame of everything invoked by name: events hand one to their
// listeners, actions and commands read their arguments from it and leave a
// result and an error in it.
#pragma once

#include <string>
#include <vector>

#include "util/base/serializable.h"
#include "util/value/value.h"

namespace Tarnwick::Util {

class cContext : public cSerializable {
 public:
  using tArguments = std::vector<cRefPtr<cValue>>;

  cContext() = default;
  explicit cContext(tArguments arguments) : arguments_(std::move(arguments)) {}
  explicit cContext(const cRefPtr<cValue>& a) : arguments_{a} {}
  cContext(const cRefPtr<cValue>& a, const cRefPtr<cValue>& b, const cRefPtr<cValue>& c,
           const cRefPtr<cValue>& d, const cRefPtr<cValue>& e)
      : arguments_{a, b, c, d, e} {}
  cContext(const cRefPtr<cValue>& a, const cRefPtr<cValue>& b, const cRefPtr<cValue>& c,
           const cRefPtr<cValue>& d, const cRefPtr<cValue>& e, const cRefPtr<cValue>& f)
      : arguments_{a, b, c, d, e, f} {}

  int argumentCount() const { return static_cast<int>(arguments_.size()); }
  // Argument i as stored (possibly null); a new Void value past the end or
  // for a negative index.
  cRefPtr<cValue> argument(int i) const;
  // The first argument whose name is exactly `name`; a new Void value when
  // none is.
  cRefPtr<cValue> argument(const char* name) const;
  tArguments& arguments() { return arguments_; }
  const tArguments& arguments() const { return arguments_; }

  const cRefPtr<cValue>& result() const { return result_; }
  void resultSet(const cRefPtr<cValue>& value) { result_ = value; }

  bool error() const { return error_; }
  const std::string& errorText() const { return errorText_; }
  // Sets the error flag and replaces the text (at most 1023 characters).
  void errorSet(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // "Arguments[a,b] Result[r] Error[text]".
  std::string toString() const;

 private:
  tArguments arguments_;
  cRefPtr<cValue> result_;
  bool error_ = false;
  std::string errorText_;
};

}  // namespace Tarnwick::Util
