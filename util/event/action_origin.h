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
  explicit cActionOrigin(std::string folder, std::string file = {},
                         std::shared_ptr<const cActionOrigin> by = nullptr)
      : folder_(std::move(folder)), file_(std::move(file)), by_(std::move(by)) {}

  // The absolute folder of the file the actions were read from, ending in
  // '/'; empty when they came from memory or a stream of unknown source.
  const std::string& folder() const { return folder_; }
  // That file, by one name for all the names that lead to it; empty when
  // unknown.
  const std::string& file() const { return file_; }
  // The origin of the stored action that had the file read (a merge or a
  // node load it asked for); null when code, the host or the user did.
  const cActionOrigin* by() const { return by_.get(); }

  // The origin of the stored action running on this thread, innermost
  // first; null when none runs (code, the host, the user's console).
  static const cActionOrigin* current();
  // The same, held: for work that a stored action leaves for later.
  static std::shared_ptr<const cActionOrigin> currentHeld();

  // What a load stream reads is marked with this origin. Every load stream
  // has one: a stream whose reader named no file gives one without folder.
  static std::shared_ptr<const cActionOrigin> ofStream(cStream& stream);
  // The origin of what a load stream reads (null: one without folder).
  static void streamOriginSet(cStream& stream, std::shared_ptr<const cActionOrigin> origin);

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
  std::string file_;
  std::shared_ptr<const cActionOrigin> by_;
};

using tActionOriginPtr = std::shared_ptr<const cActionOrigin>;

}  // namespace Tarnwick::Util
