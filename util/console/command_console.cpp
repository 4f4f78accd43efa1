/*
 * Ties the text console to the log and to the event hooks. Log lines come in through the handler
 * and are queued by textAppend, while typed lines and completion requests leave on the console
 * thread through whatever hooks are installed at that moment. The hooks and the view factory are
 * atomics, as they can be exchanged meanwhile; a new factory affects only consoles built after it
 * is set.
 */
#include "util/console/command_console.h"

#include <atomic>
#include <cstring>

#include "util/system/process_pointers.h"

namespace Tarnwick::Util {

namespace {

std::atomic<cConsoleHooks*> gHooks{nullptr};

std::unique_ptr<Platform::cConsoleView> terminalView() { return Platform::consoleViewTerminalCreate(0, 1); }

std::atomic<cCommandConsole::tViewFactory> gViewFactory{&terminalView};

void consoleOpen() {
  if (cCommandConsole* console = cCommandConsole::instance()) console->show();
}

void consoleClose() {
  if (cCommandConsole* console = cCommandConsole::instance()) console->hide();
}

const cConsoleCommand kCommands[] = {
    {"consoleopen", "Shows the debug/script console", &consoleOpen},
    {"consoleclose", "Hides the debug/script console", &consoleClose},
};

}  // namespace

cConsoleHooks* consoleHooksSet(cConsoleHooks* hooks) { return gHooks.exchange(hooks); }
cConsoleHooks* consoleHooks() { return gHooks.load(); }
std::span<const cConsoleCommand> consoleCommands() { return kCommands; }

// ---------------------------------------------------------------- handler

Base::cColour cLogHandlerConsole::colourFor(int level) noexcept {
  // Levels are bits and errors are tested first: 5 (1 | 4) gets the error colour, 12 the note
  // colour, 16 the default.
  if (level & (1 | 2)) return kErrorColour;
  if (level & (4 | 8)) return kNoteColour;
  return cTextConsole::kDefaultColour;
}

void cLogHandlerConsole::write(int, int level, const char* text) {
  if (console_) console_->textAppend(text, colourFor(level));
}

// ---------------------------------------------------------------- console

cCommandConsole::cCommandConsole() : cCommandConsole(gViewFactory.load()()) {}

cCommandConsole::cCommandConsole(std::unique_ptr<Platform::cConsoleView> view)
    : cTextConsole("Console", "", "", "", kHistoryLines, std::move(view)) {
  handler_ = new cLogHandlerConsole(kLogMask, kLogMask, this);
  if (cLogManager* log = cLogManager::instance()) handlerInstalled_ = log->handlerAdd(handler_);
  // An installed handler belongs to the log; one that was refused, or met no log, still belongs to
  // this object.
  if (!handlerInstalled_) {
    delete handler_;
    handler_ = nullptr;
  }
}

cCommandConsole::~cCommandConsole() {
  if (handlerInstalled_) {
    // The log's gate makes removal wait for a write in progress. A manager
    // already going away has deleted its handlers itself.
    cLogManager* log = cLogManager::instance();
    if (log && log->handlerRemove(handler_)) delete handler_;
    handler_ = nullptr;
  }
  // The console thread calls this class's commandEntered and commandComplete, so it has to end
  // here; the base destructor runs after these overrides are gone.
  stop();
}

cCommandConsole* cCommandConsole::instance() {
  static tProcessPointer<cCommandConsole> holder;
  return holder.get("CommandConsole");
}

cCommandConsole::tViewFactory cCommandConsole::viewFactorySet(tViewFactory factory) {
  // Null selects the terminal again, so gViewFactory never holds null and the constructor can call
  // it untested.
  return gViewFactory.exchange(factory ? factory : &terminalView);
}

void cCommandConsole::commandEntered(const char* line) {
  if (cConsoleHooks* hooks = consoleHooks()) hooks->inputFire(line);
}

bool cCommandConsole::commandComplete(const char* text, std::string& completion, int count) {
  cConsoleHooks* hooks = consoleHooks();
  return hooks ? hooks->completeFire(text, count, completion) : false;
}

}  // namespace Tarnwick::Util
