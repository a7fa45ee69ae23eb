#pragma once

class QWidget;

namespace ov::ui {

/// The layers the program's windows stand in, lowest first. Every window of the program belongs to
/// one: a stage window to `stage` (in picture in picture to `pictureInPicture`, read from its
/// flags), a dialog (a question, a prompt, an alert) to `question`, any other ordinary window (the
/// settings, the first run, the diagnostics windows) to `window`.
enum class WindowLayer { stage, window, pictureInPicture, question };

/// Marks `window` as a stage window: in `WindowLayer::stage`, or `pictureInPicture` while it takes
/// no keyboard (the small floating window).
void markAsStage(QWidget& window);

/// The layer `window` stands in now.
WindowLayer layerOf(const QWidget& window);

/// `window` is minimised because the program hides all its windows (Hide): it stays hidden until
/// it is shown again, whichever of the program's windows the person brings back first.
void markHiddenWithProgram(QWidget& window);

/// The one place that decides how the program's windows stand and which has the keyboard, with a
/// window manager and without one:
/// - the shown windows are stacked by layer (a stage that comes forward goes beneath the settings
///   and the questions; a picture-in-picture window stays above every stage, full screen or not,
///   and beneath the questions), each layer keeping the order its windows were raised in;
/// - while a window above the stages is shown (the settings, a question, the first run), the
///   program's keyboard stays with the highest of them: a stage that takes it without the person
///   clicking it gives it back;
/// - a window above the stages lies wholly on its screen's usable area when it shows or grows
///   (moved, and made smaller only where it is larger than the area).
/// With a window manager the questions are marked as belonging over the program's others (transient
/// for its group), and no other window is marked: a window manager hides a window's transients
/// with it. The small windows, which no window manager manages, are stacked by the program right
/// above the highest window the manager manages (beneath the program's questions), and again
/// whenever any window is raised over them: a manager keeps a full-screen window with the keyboard
/// above every window but its own transients. The settings stay over the stages by the order
/// and the keyboard rules above. Looks again whenever a window of the program shows, hides, changes
/// state or takes the keyboard; the work is done a moment later, once the window manager has
/// answered. Another program's windows are never moved, and the keyboard is never taken from
/// another program.
/// Main thread only, once the application exists; again: nothing.
void keepWindowsArranged();

/// Makes the native window of a small window the program stacks itself
/// (`Qt::BypassWindowManagerHint`) and stands it where `keepWindowsArranged` keeps it, before it
/// is mapped: a new window starts above every other, a screen lock's too. With a window manager
/// only; else nothing. Main thread only.
void stackSmallWindowBeforeShowing(QWidget& window);

/// Arranges the windows at once, as `keepWindowsArranged` does after a change (and follows from
/// then on). Main thread only.
void arrangeWindowsNow();

} // namespace ov::ui
