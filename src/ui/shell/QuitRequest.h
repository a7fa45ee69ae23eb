#pragma once

#include <functional>

namespace ov::ui {

/// Asking the program to quit from the interface: every open question window is ended first (no
/// sheet or modal dialog is left waiting on a program that goes away), then the program's own
/// quit path runs, at once or on the next turn of the event loop so that the caller returns first.
namespace QuitRequest {

/// Ends every open dialog of the program, answering it as cancelled.
void endSheets();
/// Ends the dialogs, then runs `terminate` now.
void send(const std::function<void()>& terminate);
/// Ends the dialogs, then runs `terminate` on the next turn of the event loop.
void sendFromRunLoop(std::function<void()> terminate);

} // namespace QuitRequest

} // namespace ov::ui
