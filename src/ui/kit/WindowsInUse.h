#pragma once

// The record of the windows a person works in, for the files of `WindowFront` alone: focus and
// activation write it as the keyboard moves, stacking and the ways back read it.

#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace ov::ui::windowfront {

/// The program's windows in the order the person last worked in them, the most recent last, with
/// the window the program hid from and another program's window that lent it the keyboard. One per
/// application, parented to it; made the first time it is asked for, which also starts following
/// the keyboard (`followKeyboard`). Main thread only.
class WindowsInUse final : public QObject {
public:
    static WindowsInUse& instance();

    /// `window` took the keyboard: it is the one used last.
    void used(QWidget& window);
    /// `window` came beneath `inFront` without the keyboard: it is the one used before it, and the
    /// one the keyboard goes back to when `inFront` closes.
    void usedBeneath(QWidget& window, const QWidget& inFront);
    /// The most recent window still shown; `shownNow` also leaves out the minimised ones.
    QWidget* last(bool shownNow) const;

    /// The person's own input arrived at the X window `at` (one of the program's, or a window
    /// inside one): a key typed, a button pressed or the pointer moved into it.
    void touched(xcb_window_t at, bool typed);
    /// Whether the person typed, clicked or moved the pointer into `window` within the last
    /// `personsUseMilliseconds` (WindowFront.h): holding the keyboard alone does not count.
    bool isUsedByPerson(const QWidget& window) const;
    /// Whether the person typed into `window` within the last `typingMilliseconds`.
    bool isTypedInto(const QWidget& window) const;

    /// The window the person worked in when the program hid: it comes in front again when the
    /// program comes back, whichever window the desktop brought back first.
    QPointer<QWidget> hiddenFrom;
    /// Another program's window that had the keyboard before the program took it.
    std::optional<xcb_window_t> lentBy;

private:
    WindowsInUse();
    /// The last of the person's input at any X window inside `window`, of keys alone or of all.
    std::optional<std::chrono::steady_clock::time_point> lastInput(const QWidget& window, bool typed) const;

    struct Input {
        std::chrono::steady_clock::time_point any;
        std::optional<std::chrono::steady_clock::time_point> typed;
    };
    std::vector<QPointer<QWidget>> order_;
    /// By the X window the input arrived at; entries older than the use's span are dropped as new
    /// ones come, so it holds a few windows at most.
    std::map<xcb_window_t, Input> inputs_;
};

/// Starts following which of the program's windows takes the keyboard, into `record`, and giving
/// the keyboard back as dialogs close (WindowFront.cpp). Called once, as `record` is made.
void followKeyboard(WindowsInUse& record);

} // namespace ov::ui::windowfront
