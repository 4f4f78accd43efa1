// Keys from arbitrary bytes typed into the command console, whose lines and
// completion requests reach listeners as events, and command arguments of
// every value type read back as text. The edit line never outgrows its
// limit, the caret stays inside it, and a listener always finds the line it
// was given.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/console/console_view_memory.h"
#include "util/console/command_console.h"
#include "util/console/console_hooks.h"
#include "util/event/builtin.h"
#include "util/event/member_action.h"
#include "util/store/file_memory.h"
#include "util/value/value.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Platform::eConsoleKey;

namespace {

class cListener {
 public:
  void input(cRefPtr<cContext>& context, cEvent*) {
    tArgument argument(context.get(), kConsoleCommandArgument);
    std::string line = "-";
    argument >> line;
    if (argument.failed || line.size() > cTextConsole::kMaxEditLine) std::abort();
  }
  // Offers the text followed by as many letters as the count asks, so that
  // completions also run past the longest line.
  void complete(cRefPtr<cContext>& context, cEvent*) {
    std::string text;
    tArgument(context.get(), kConsoleCommandArgument) >> text;
    cRefPtr<cValue> count = context->argument(kConsoleCountArgument);
    int32_t n = 0;
    if (!count->get(n)) std::abort();
    context->resultSet(cValueOf<kValueString>::create(text + std::string(size_t(n % 7) * 50, 'x')));
  }
};

// Made on the first input, once the module's own registrations have made
// the console's events.
void listen() {
  static cListener listener;
  static cActionMember<cListener> onInput(kConsoleInputEvent, &listener, &cListener::input);
  static cActionMember<cListener> onComplete(kConsoleCompleteEvent, &listener, &cListener::complete);
}

const eConsoleKey kSpecial[] = {eConsoleKey::Enter, eConsoleKey::Tab,  eConsoleKey::Up,        eConsoleKey::Down,
                                eConsoleKey::Left,  eConsoleKey::Right, eConsoleKey::Home,     eConsoleKey::End,
                                eConsoleKey::Backspace, eConsoleKey::Delete, eConsoleKey::Close};

// Arguments made from bytes: a type id, a name up to a zero byte, then the
// value's file form.
cRefPtr<cContext> contextRead(const uint8_t* data, size_t size) {
  cContext::tArguments arguments;
  cRefPtr<cFile> file(new cFileMemory(data, unsigned(size)));
  try {
    while (!file->eof() && arguments.size() < 8) {
      uint8_t id = 0;
      file->read(id);
      const std::string name = file->lineRead();
      switch (id % 57) {
#define TW_FUZZ_ARGUMENT(typeId, typeName, type)                           \
  case typeId: {                                                           \
    type payload{};                                                        \
    file->read(payload);                                                   \
    arguments.push_back(cValueOf<typeId, cValueNamed>::create(name.c_str(), payload)); \
    break;                                                                 \
  }
        TW_FILE_VALUE_TYPES(TW_FUZZ_ARGUMENT)
#undef TW_FUZZ_ARGUMENT
        default: arguments.push_back(cValueOf<kValueVoid, cValueNamed>::create(name.c_str()));
      }
    }
  } catch (const cFileException&) {
  }
  return cRefPtr<cContext>(new cContext(std::move(arguments)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  listen();
  // Typed keys: bytes below 0x20 pick the editing keys (0x10 adds Shift).
  {
    auto owned = std::make_unique<Platform::cConsoleViewMemory>();
    Platform::cConsoleViewMemory* view = owned.get();
    cCommandConsole console(std::move(owned));
    console.show();
    console.flush();
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = data[i];
      const bool pushed = b < 0x20 ? view->keyPush(kSpecial[b % 11], (b & 0x10) != 0)
                                   : view->keyPush({eConsoleKey::Character, char(b), false});
      if (!pushed) {
        console.show();
        console.flush();
      }
    }
    view->waitIdle();
    console.flush();
    if (view->editLine().size() > cTextConsole::kMaxEditLine || view->caret() > view->editLine().size())
      std::abort();
  }
  // The same bytes as command arguments, each name read back as text.
  cRefPtr<cContext> context = contextRead(data, size);
  for (int i = 0; i < context->argumentCount(); ++i) {
    const std::string name = context->argument(i)->name();
    std::string text = "unchanged";
    tArgument argument(context.get(), name.c_str());
    argument >> text;
    if (argument.failed && text != "unchanged") std::abort();
  }
  return 0;
}
