#pragma once

#include "app/ClaimWait.h"

#include <functional>
#include <memory>
#include <string>

class QMessageBox;

namespace ov::app::StartWindows {

/// The small windows of a start that does not run (yet), for a person who started the program from
/// the desktop's menu and has no terminal to read. Each carries the program's icon and ends at a
/// quit signal (SIGTERM, SIGINT, SIGHUP) as the program does. Main thread, with Qt started.

/// How a start's wait shown in a window ended: as `ClaimWait::Ended`, or the person closed it.
struct WaitEnded {
    ClaimWait::Ended ended;
    bool closed = false;
};
/// Shows `sentence` ("startWaiting") while `wait` goes on, until its decision, a quit signal, or
/// the person closes the window. Throws what the decision threw.
WaitEnded showWhileWaiting(ClaimWait& wait, const std::string& sentence);

/// Shows the refusal `sentence` ("startRefused") until the person presses OK or a quit signal comes.
void showRefusal(const std::string& sentence);

/// The refusal `sentence` in a window of a program that runs ("startRefused"), shown without
/// waiting; `closed` runs once the person pressed OK or closed it. The caller keeps the window.
std::unique_ptr<QMessageBox> openRefusal(const std::string& sentence, std::function<void()> closed);

} // namespace ov::app::StartWindows
