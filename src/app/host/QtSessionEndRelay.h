#pragma once

#include <functional>
#include <memory>

class QObject;

namespace ov::app {

/// Relays the desktop's end of the session to the program, through Qt's session management (the
/// X session management protocol under X11):
/// - the session manager's request to save the program's work before the session ends (Qt's
///   `commitDataRequest`, which a desktop sends at log-out) runs `sessionEnds`;
/// - the quit Qt then sends the application (its Quit event, when the session manager says the
///   program is to end) runs `quitAsked` instead of leaving the event loop at once, so the program
///   ends in order, after its goodbyes.
/// Made and released on the GUI thread, after the QGuiApplication. Under Wayland, or with no session
/// manager, neither comes.
class QtSessionEndRelay {
public:
    QtSessionEndRelay(std::function<void()> sessionEnds, std::function<void()> quitAsked);
    ~QtSessionEndRelay();
    QtSessionEndRelay(const QtSessionEndRelay&) = delete;
    QtSessionEndRelay& operator=(const QtSessionEndRelay&) = delete;

    /// What the session manager's save request does (Qt hands out no session manager of its own).
    void commitDataRequested();

private:
    class QuitFilter;
    std::function<void()> sessionEnds_;
    /// The signal's context and the application's event filter: both end with it.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QuitFilter> filter_;
};

} // namespace ov::app
