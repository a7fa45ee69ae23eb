#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace ov::ui {

/// Brings a top-level window to the person: out of the minimised state it was hidden in with the
/// rest of the program, shown, raised, and the window manager asked to give it the keyboard. Main
/// thread only.
void bringForward(QWidget& window);

/// Asks the window manager to give `window` the keyboard (activates it), unless it is a window that
/// takes none (`Qt::WindowDoesNotAcceptFocus`: the small picture-in-picture window), which
/// nothing activates. Main thread only.
void askForKeyboard(QWidget& window);

/// Brings `window` forward as `bringForward` does, but beneath `inFront`, another of the program's
/// windows that the person is working in: that one stays over it and keeps the keyboard. A window
/// not shown yet comes as `showBeneath` shows it; one shown already is stacked beneath without
/// being raised first. Main thread only.
void bringForwardBeneath(QWidget& window, QWidget& inFront);

/// Shows `window`, not shown yet, beneath `inFront` without giving it the keyboard: it is not
/// activated, the window manager is told not to focus it as it maps (a user time of 0) and to map it
/// in the layer below the ordinary windows, and it is stacked below `inFront`, which keeps the
/// keyboard; once mapped it is an ordinary window again, beneath `inFront`. It takes the keyboard as
/// any window does once the person gives it. Main thread only.
void showBeneath(QWidget& window, QWidget& inFront);

/// Shows `window`, not shown yet, beneath `inFront`, a window of another program that the person
/// works in (an X window), without the keyboard, as `showBeneath` does for one of the program's own.
/// Off X11: shown and lowered. Main thread only.
void showBeneath(QWidget& window, std::uint32_t inFront);

/// The window of another program that the person works in now: the window manager's active window
/// when it is an ordinary window of another program (not a panel, a dock or a notification), or,
/// without a window manager, the top-level window that holds the keyboard when it is not this
/// program's. None when the program's own window, the desktop or nobody has the keyboard, and off
/// X11. Main thread only.
std::optional<std::uint32_t> anotherProgramsWindowInUse();

/// Whether something places the program's windows as their states ask (full screen, say): a window
/// manager on X11, the platform itself elsewhere. False only on an X display no window manager
/// runs on, where a window is where and as large as the program puts it. Main thread only.
bool windowsArePlaced();

/// Whether the window manager may give `window` the keyboard (the input field of its WM_HINTS).
/// Off X11, or before the window exists: nothing. Main thread only.
void setTakesKeyboard(QWidget& window, bool takes);

/// How long after the person last typed, clicked or moved the pointer into one of the program's
/// windows that window is still in use: a window that only holds the keyboard is not.
inline constexpr int personsUseMilliseconds = 30'000;
/// How long after the person's last key into a window they still type into it.
inline constexpr int typingMilliseconds = 5'000;

/// Whether the person uses `window` now: typed, clicked or moved the pointer into it within the
/// last `personsUseMilliseconds`. Off X11: whether it is the active window. Main thread only.
bool isUsedByPerson(const QWidget& window);
/// Whether the person types into `window` now: a key within the last `typingMilliseconds`. Off
/// X11: never. Main thread only.
bool isTypedInto(const QWidget& window);

/// How long the program waits for the window manager's answer to a request for the keyboard.
inline constexpr int activationAnswerMilliseconds = 1000;

/// A computer's first picture invites `window`, a stage, to the front with the keyboard, over
/// another program's window too. The program does not raise it itself: the window manager is asked
/// to activate it (EWMH `_NET_ACTIVE_WINDOW` from an application, with the X server's time now,
/// the picture's arrival, as the time of the request), and raises the window it gives the
/// keyboard. `answered` is told, within `activationAnswerMilliseconds`, whether the window has the
/// keyboard; where it has not (the manager keeps it from windows that take the focus from
/// another program's), the window stays, or is put back, beneath the window that has it and asks
/// for the person's attention until it is brought forward. Without a window manager nothing
/// refuses: the window is raised and given the keyboard in one go. Main thread only.
void inviteForward(QWidget& window, std::function<void(bool tookKeyboard)> answered);

/// Asks for the person's attention for `window`, shown beneath the window they work in
/// (`_NET_WM_STATE_DEMANDS_ATTENTION` and the urgency hint), until it takes the keyboard or
/// `stopAskingForAttention`. Main thread only.
void askForAttention(QWidget& window);
/// Stops asking for attention for `window` (its computer left); nothing when it does not ask.
void stopAskingForAttention(QWidget& window);
/// Whether `window` asks for attention now.
bool asksForAttention(const QWidget& window);

/// `going`, one of the program's windows with the keyboard, gives it up (it becomes the small
/// window that takes none): the keyboard goes on to the top-most window the person sees once
/// `going` is gone, never to a window lying beneath another. Where a window manager runs that is
/// the highest window it shows on this desktop, the program's own or another program's, which it
/// raises and focuses; without one, only the program's own top-most window, or the other
/// program's window that had the keyboard before when that one is the top-most, else the keyboard
/// stays where it is; `going` is then taken off the screen in the same step (the server held
/// meanwhile), so no moment finds the keyboard nowhere or beneath. Main thread only.
void passKeyboardOn(QWidget* going);

/// Whether the X server gives `window` (a top-level window) the keyboard, as of the last change of
/// the focus the program saw: read from the X server at each change of the focus to or from one of
/// the program's windows, so that asking costs nothing. Off X11: whether Qt says it is active.
/// Main thread only.
bool hasXFocus(const QWidget& window);

/// Calls `changed` after each change of the X focus to or from one of the program's windows, for
/// as long as `context` lives. Main thread only.
void followXFocus(QObject& context, std::function<void()> changed);

/// Stacks `window` below `inFront`, both shown. Where `inFront` stands in a higher layer
/// (`WindowLayers.h`: the settings or a question over a stage) `window` comes to the top of its own
/// layer, right beneath the higher ones. In the same layer: directly below it without a window
/// manager, at the bottom of the layer with one (which is how a window manager answers a request
/// to go below). Main thread only.
void stackBeneath(QWidget& window, QWidget& inFront);
/// The same beneath another program's window (an X window).
void stackBeneath(QWidget& window, std::uint32_t inFront);

/// Whether the person sees `window` now as the window in front: the X server maps it (not hidden,
/// not minimised) and no window stands above it on the screen it is on, by the server's stacking
/// (the window manager's list where one runs; menus and the program's small floating windows
/// aside). Qt's own word (`isVisible`) holds for a window covered, hidden or minimised too. Off X11:
/// shown and not minimised. Main thread only.
bool isSeenOnTop(const QWidget& window);

/// The program's top-level window that has the keyboard, unless it is minimised, hidden or a popup;
/// none when the program has no such window. Main thread only.
QWidget* windowInUse();

/// Gives the keyboard back to the window a dialog stood over once the dialog has closed. Without a
/// window manager nothing else does: X would leave the focus nowhere, and the window's shortcuts
/// would wait for a click. None, or a window no longer shown: nothing.
void returnKeyboardTo(QWidget* window);

/// `window`, an ordinary window that stands over the others for a while as a dialog does (the
/// settings), gives the keyboard and the top back when it closes, as every dialog of the program
/// does, when the closing window had the keyboard itself: where one of the program's windows had
/// it when it opened, to the program's window used last (that one, or a stage that came beneath
/// it since); else to the window of another program that had it, while that one is still shown.
/// Main thread only.
void returnKeyboardOnClose(QWidget& window);

/// The program is about to take the keyboard (a picture arrives): the window of another program
/// that has it now, if any, is the one the keyboard goes back to when the program gives it away
/// again while that window is on top (see `passKeyboardOn`). Main thread only.
void rememberAnotherProgramsKeyboard();

/// `window`, which the person closed, comes back with the windows the program hid: a way back to
/// the program (a second start, Show All, the settings opened) shows it again as it was. Showing it
/// in any other way forgets that. Main thread only.
void returnWithProgram(QWidget& window);
/// Whether `window` is one the person closed that waits for a way back (see `returnWithProgram`).
bool isClosedByPerson(const QWidget& window);

/// Minimises `window` as a panel's button does: the window manager is asked to iconify it and
/// keeps its full-screen or maximised state for when it comes back. (Qt's own minimise takes those
/// states off and puts them back around the request, and a stage that follows its window's state
/// would take that for the person leaving full screen.) A window no window manager manages (the
/// small window) is hidden instead, and returns with the program (`returnWithProgram`). Without a
/// window manager nothing hides a window. Main thread only.
void minimise(QWidget& window);

/// Brings a minimised window back as it was: mapped again, which the window manager answers by
/// restoring it in the state it had. A window that is not minimised: nothing. Main thread only.
void unminimise(QWidget& window);

/// Starts following which of the program's windows the person works in: the last ordinary window
/// or dialog to take the keyboard. Without a window manager it also gives the keyboard to that
/// window, of those still shown, when a window that had it closes and leaves the focus nowhere (X
/// would leave it on the root window, and every shortcut would wait for a click). Again: nothing.
/// Main thread only, once the application exists.
void followWindowsInUse();

/// The window the person last worked in (see `followWindowsInUse`) while it is still shown,
/// minimised or not; none otherwise. Main thread only.
QWidget* windowLastUsed();

/// Hide: every shown window of the program minimised. Main thread only.
void hideProgram();

/// Every window the program hid comes back at the size and in the state it had, the one the person
/// last used last of all; the caller then brings the window that was asked for forward, over them.
/// Main thread only.
void restoreProgram();

/// The ways back to the program: every window the program hid comes back as `restoreProgram`
/// brings it, and `front` (none: the window the person last used) comes in front of them with the
/// keyboard. Main thread only.
void bringProgramBack(QWidget* front);

} // namespace ov::ui
