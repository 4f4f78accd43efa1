// Alerts for the user. The engine never blocks on one: without a presenter
// installed by the host (one with a display), an alert goes to the debugger
// output as the line "<caption>: <text>".
#pragma once

namespace Tarnwick::Platform {

using tAlertPresenter = void (*)(const char* caption, const char* text, void* user);

// Shows an alert through the installed presenter; returns when it does.
void alertPresent(const char* caption, const char* text) noexcept;

// Installs the presenter of this module (null restores the default). The
// presenter must not block a frame loop or a headless run. Returns the
// previous presenter (null for the default).
tAlertPresenter alertPresenterSet(tAlertPresenter presenter, void* user = nullptr) noexcept;

}  // namespace Tarnwick::Platform
