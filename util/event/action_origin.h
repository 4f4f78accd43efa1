// Where the actions that run now came from.
//
// An action read from a file (an event's listener, a connection's action)
// runs with the origin of the file that held it, and so does everything it
// runs in turn, on this thread, until it returns. Commands that write files
// or widen the search path ask for it: a scene file is data, and what its
// actions do is kept within the viewer's own folder.
#pragma once

#include <memory>
#include <string>

namespace Tarnwick::Util {

class cStream;

class cActionOrigin {
 public:
  explicit cActionOrigin(std::string folder) : folder_(std::move(folder)) {}

  // The absolute folder of the file the actions were read from, ending in
  // '/'; empty when they came from memory or a stream of unknown source.
  const std::string& folder() const { return folder_; }

  // The origin of the stored action running on this thread, innermost
  // first; null when none runs (code, the host, the user's console).
  static const cActionOrigin* current();
  // The same, held: for work that a stored action leaves for later.
  static std::shared_ptr<const cActionOrigin> currentHeld();

  // What a load stream reads is marked with this origin. Every load stream
  // has one: a stream whose reader named no file gives one without folder.
  static std::shared_ptr<const cActionOrigin> ofStream(cStream& stream);
  // The folder of the file a load stream reads (absolute, ending in '/').
  static void streamFolderSet(cStream& stream, std::string folder);

  // Runs the scope with `origin` current (nothing changes for null).
  class cScope {
   public:
    explicit cScope(std::shared_ptr<const cActionOrigin> origin);
    ~cScope();
    cScope(const cScope&) = delete;
    cScope& operator=(const cScope&) = delete;

   private:
    std::shared_ptr<const cActionOrigin> origin_;
    const std::shared_ptr<const cActionOrigin>* previous_;
  };

 private:
  std::string folder_;
};

using tActionOriginPtr = std::shared_ptr<const cActionOrigin>;

}  // namespace Tarnwick::Util
