// Shared pieces of the event tests: a recording action and stream helpers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {

// Runs a callback; records every call as {tag, event it came from, context}.
struct tCall {
  std::string tag;
  Util::cEvent* from;
  Util::cContext* context;
};

class cRecordAction : public Util::cAction {
 public:
  cRecordAction(std::vector<tCall>* log, std::string tag, std::function<void()> also = {})
      : log_(log), tag_(std::move(tag)), also_(std::move(also)) {}
  void execute(Util::cRefPtr<Util::cContext>& context, Util::cEvent* from) override {
    if (log_) log_->push_back({tag_, from, context.get()});
    if (also_) also_();
  }

 private:
  std::vector<tCall>* log_;
  std::string tag_;
  std::function<void()> also_;
};

inline std::vector<std::string> tags(const std::vector<tCall>& calls) {
  std::vector<std::string> out;
  for (const tCall& c : calls) out.push_back(c.tag);
  return out;
}

// Saves with `save`, then loads the same bytes with `load`.
inline void roundTrip(const std::function<void(Util::cStream&)>& save,
                      const std::function<void(Util::cStream&)>& load) {
  cTestFileVector file;
  {
    Util::cStream* out = Util::cStream::create(Util::cStream::eSave, &file);
    save(*out);
    delete out;
  }
  file.position_ = 0;
  Util::cStream* in = Util::cStream::create(Util::cStream::eLoad, &file);
  load(*in);
  delete in;
}

}  // namespace Tarnwick::Test
