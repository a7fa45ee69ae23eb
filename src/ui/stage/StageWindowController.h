#pragma once

#include "core/input/StageRect.h"
#include "presentation/stage/StageFullScreen.h"
#include "presentation/stage/StageKioskOptions.h"
#include "presentation/stage/StagePresentationOptions.h"
#include "presentation/stage/StageTransitionQueue.h"
#include "ui/stage/StagePictureInPicture.h"
#include "ui/stage/StageTileView.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov::ui {

class StageWindowPresentation;

/// The stage window itself: black, holding the tile container, full screen through the window
/// manager. While locked (a picture shows) the stage keeps it in full screen, unless the person
/// takes it out themselves.
class StageHostWindow final : public QWidget {
public:
    /// How long after a window manager took the window over (or mapped it) a change of its
    /// full-screen state is the window manager's own setting up, not the person's wish.
    static constexpr int takeOverMilliseconds = 1000;

    StageHostWindow();
    bool locksFullScreen = false;
    std::optional<presentation::ShellRect> coveredFrame;
    /// The window's state changed; whether it was in full screen before.
    std::function<void(bool wasFullScreen)> onStateChanged;
    /// Whether the stage puts the window straight back in full screen when it leaves it without
    /// being asked to (a picture holds it there, or a wish is not yet met). Its frame then stays
    /// as it is: a window manager that starts under a full-screen window clears its full-screen
    /// state for a moment while it takes the window over, and a frame shrunk meanwhile would race
    /// the full-screen frame it gives back.
    std::function<bool()> returnsToFullScreen;
    std::function<void()> onActivated;
    /// The window became exposed or stopped being exposed (shown, covered up, on another desktop).
    std::function<void()> onExposureChanged;
    /// A person closed the window (its title bar's button, the window manager's close).
    std::function<void()> onClosedByPerson;
    /// Whether the window system shows any of the window now.
    bool isExposed() const;
    /// A window manager takes the window over (it started, or started again, and maps the window
    /// in its frame): for a moment it may clear and give back the window's full-screen state.
    /// Public for tests that play it.
    void takenOverByWindowManager();
    bool isBeingTakenOver() const { return takeOver_.isActive(); }

    void cover(const presentation::ShellRect& frame);
    void uncover();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    /// Out of full screen: back to the frame the window had before, or to three quarters of the
    /// screen's usable area, centred, when that frame would not fit under a title bar.
    void placeWindowed();

    /// No window manager answers the full-screen state: a full-screen window fills its screen
    /// itself, as the screen is now (its resolution may change).
    void fillScreenWhereNobodyPlacesIt();
    void watchScreen(QScreen* screen);

    /// Room kept for the window manager's title bar and borders.
    static constexpr int titleBarAllowance = 48;
    QWindow* watched_ = nullptr;
    QMetaObject::Connection screenWatch_;
    QMetaObject::Connection geometryWatch_;
    QTimer takeOver_;
    /// Whether a window manager placed the window at its last state change.
    bool wasPlaced_ = false;
};

class StageZoomLayer;

/// The window's content: the tile container, and while the window is a small floating picture a
/// layer above it that takes the clicks and drags itself. In the small window the container lays
/// the full-screen layout out at the window's size, the window with rounded corners; while the
/// window changes between the two it keeps the size of the screen area (`content`, in the view's
/// coordinates, the area the small window zooms).
class StageRootView final : public QWidget {
public:
    explicit StageRootView(QWidget* parent);
    StageTileContainer& container() noexcept { return *container_; }
    /// The layer that takes the small window's mouse events.
    QWidget& catcher() noexcept;
    StagePictureInPicture* pictureInPicture = nullptr;
    /// The part of the view that must fill it while zoomed; none shows the container unscaled.
    std::optional<QRectF> content;
    /// The zoom now (none while unscaled).
    std::optional<presentation::PictureInPictureGeometry::Zoom> zoom() const;
    /// Applies `content`: the container fills the small window, the mouse layer shows or hides, and
    /// the window takes its rounded corners.
    void applyScale();
    /// Keeps the container at the view's bounds, or at a fixed rectangle while pinned.
    void setPinnedContainer(std::optional<QRect> frame);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect containerFrame() const;

    StageTileContainer* container_ = nullptr;
    StageZoomLayer* catcher_ = nullptr;
    std::optional<QRect> pinned_;
};

/// One stage window: turns the wish (full screen, picture in picture, stepping aside for a system
/// prompt) into the window's mode, one full-screen transition at a time across the stage. The
/// window manager reports no will/did/fail sequence, so a transition is the window state changing
/// after a request: its arrival is "did", a request with no change within 2 s has failed. A failed
/// transition is retried after 1 s, one retry pending at most, for as long as failures go on; the
/// refusals in a row are logged, naming the stage, at the first and at each doubling of their count.
///
/// Presentation options on an X11 desktop: "full screen" is the window's full-screen state, which
/// the window manager stacks above the panels (EWMH). Hiding or auto-hiding the dock and the menu
/// bar has no counterpart (there is no bar to hide above a full-screen window, and a covering
/// window cannot hide the panels), nor has turning off the hot corners (a desktop setting, not a
/// window's); the options are kept as the program's wish in the presentation and change nothing
/// else. The raised level is not set on the window (it would cover the program's own dialogs); it
/// decides only whether the stage takes the keyboard back. "On the active space" is being on the
/// current desktop, and "occluded" is not exposed. Main thread only.
class StageWindowController final : public presentation::StageTransitionTaker,
                                    public std::enable_shared_from_this<StageWindowController> {
public:
    static constexpr int retryMilliseconds = 1000;
    static constexpr int toggleWatchMilliseconds = 2000;
    /// A window going full screen beneath the window in use takes no keyboard from the window
    /// manager until this long after the change ended: window managers focus a window that goes
    /// full screen, whatever it asked (openbox does).
    static constexpr int keyboardAfterTransitionMilliseconds = 700;

    static std::shared_ptr<StageWindowController> make(const presentation::ShellRect& frame,
                                                       StageWindowPresentation& presentation);
    ~StageWindowController() override;

    StageHostWindow& window() noexcept { return *window_; }
    const StageHostWindow& window() const noexcept { return *window_; }
    StageRootView& root() noexcept { return *root_; }
    StageTileContainer& container() noexcept { return root_->container(); }
    StagePictureInPicture& pictureInPicture() noexcept { return *pictureInPicture_; }
    const std::vector<StageTileView*>& tiles() const noexcept { return tiles_; }
    /// Hands the tiles over and forgets them (they stay in the container until moved).
    std::vector<StageTileView*> takeTiles() { return std::exchange(tiles_, {}); }
    StagePlacement placement() const noexcept { return placement_; }
    const presentation::StageFullScreen& fullScreen() const noexcept { return fullScreen_; }
    bool yieldsToSystemPrompt() const noexcept { return yieldsToSystemPrompt_; }
    bool isFullScreen() const;
    /// The program's window with the keyboard when it is not a stage window (the settings, the
    /// onboarding): a stage window coming forward stays beneath it.
    static QWidget* otherWindowInUse();
    /// The program's window with the keyboard when it is not this one (another computer's stage
    /// too): this window does not take the keyboard from it.
    QWidget* windowInUseBesides() const;
    /// Whether `inUse`, the program's window with the keyboard, keeps this window's first picture
    /// behind it: a window that is not a stage (the settings, a question) always does; a stage only
    /// while the person uses it (`isUsedByPerson`), and a stranger's stage keeps the person's
    /// computer behind only while the person types into it.
    bool keepsBehind(const QWidget& inUse) const;
    /// Whether the window shows one of the person's own computers (set by the window set from the
    /// computers' standing before each title update).
    bool showsPersons() const noexcept { return showsPersons_; }
    void setShowsPersons(bool persons) noexcept { showsPersons_ = persons; }
    /// The first pictures of `arriving` did not bring this window in front: it came behind `inUse`,
    /// the program's window the person uses, or (none) it stays beneath another program's window
    /// that kept the keyboard. The window set tells of the arrival where the person looks.
    std::function<void(const std::vector<InstallationID>& arriving, QWidget* inUse)> cameBehind;
    bool isSettledInFullScreen() const;
    int consecutiveFailures() const noexcept { return failures_; }
    bool isRetryPending() const { return retry_.isActive(); }
    /// The level rule's answer: the window is raised above everything (all its tiles show
    /// pictures, it is settled in full screen, no sheet, no window small). On X11 the window manager
    /// already stacks a full-screen window above the panels; a raised window takes the keyboard back
    /// when the desktop took it (see the presentation).
    bool isRaised() const noexcept { return raised_; }
    bool awaitsView() const noexcept { return awaitsView_; }
    void setAwaitsView(bool awaits) noexcept { awaitsView_ = awaits; }
    bool isOnCurrentDesktop() const;
    /// The presentation options this window asks for in full screen, given what the desktop
    /// proposes (the window's will-use answer).
    presentation::StagePresentationOptions willUseFullScreenOptions(presentation::StagePresentationOptions proposed) const;

    std::function<void()> settledInFullScreen;
    /// A full-screen change began or ended (whether it took or not): the window's facts changed.
    std::function<void()> fullScreenChanging;

    void updateTitle(const std::string& title);
    /// The way back to the program: a full-screen stage window the person made small (out of full
    /// screen) wishes full screen again, as it was. One in the small floating form, or stepping
    /// aside for a system prompt, stays as it is.
    void wishFullScreenAgain();
    void updatePlacement(StagePlacement placement);
    /// The person clicked the small window: the full screen it returns to is theirs, in front with
    /// the keyboard over any other window of the program, until the window is full screen again
    /// (or goes back to the small window).
    void returnsByClick() noexcept { returnsByClick_ = true; }
    /// The small window's frame on the screen (stage coordinates) while it shows; none otherwise.
    std::optional<StageRect> smallWindowFrame() const;
    void updateKiosk(const std::optional<presentation::StageKioskOptions>& kiosk, bool showsSheet);
    void setYieldsToSystemPrompt(bool yields);
    void setTiles(std::vector<StageTileView*> tiles);
    bool applyWindowMode();
    void applyPresentationOptions();
    void applyLevel();
    void reconcile();
    void close();
    std::optional<presentation::ShellRect> screenFrame(const StageTileView& tile, const presentation::ShellRect& frame) const;
    void transitionTurnFreed() override;

    /// Shows the window, not shown yet, beneath `inUse`, a window of the program the person works
    /// in, which keeps the keyboard.
    void showBeneath(QWidget& inUse);
    /// The same beneath another program's window that the person works in (an X window); the
    /// window's way to full screen keeps beneath it too, while the person works there.
    void showBeneath(std::uint32_t inUse);

    /// The window manager finished (or refused) a transition; public for tests that play it.
    void transitionEnded(bool succeeded);

private:
    StageWindowController(const presentation::ShellRect& frame, StageWindowPresentation& presentation);
    void toggle();
    void stateChanged(bool wasFullScreen);
    /// A change out of full screen now, not asked for by the stage, is one it undoes at once.
    bool returnsToFullScreen() const;
    void retryLater();
    void exposureChanged();
    /// Back from the small window because its computers left: beneath the window the person works
    /// in, ours or another program's, without the keyboard; to the front only when nobody has it.
    void returnBeneathWindowInUse();
    /// Whether the way to full screen now keeps the window beneath the window the person works in
    /// (see `toggle`).
    bool fillsScreenBeneath() const;
    /// Before the window, not shown yet, is shown beneath the window in use: its way to full
    /// screen, when it wishes one now, so that it is mapped in full screen.
    void fillScreenBeforeShowing();

    StageHostWindow* window_ = nullptr;
    StageRootView* root_ = nullptr;
    StagePictureInPicture* pictureInPicture_ = nullptr;
    std::vector<StageTileView*> tiles_;
    StageWindowPresentation& presentation_;
    StagePlacement placement_ = StagePlacement::fullScreen;
    presentation::StageFullScreen fullScreen_;
    QTimer retry_;
    QTimer toggleWatch_;
    /// Another program's window this one came beneath, uninvited (no picture asked it forward),
    /// until the person or a picture brings it forward.
    std::optional<std::uint32_t> shownBeneathOther_;
    /// Gives the window the keyboard back (its input hint) after a full-screen change beneath the
    /// window in use.
    QTimer takesKeyboardAgain_;
    bool awaitsView_ = false;
    /// The small window was clicked: it returns to full screen in front (see `returnsByClick`).
    bool returnsByClick_ = false;
    /// A first picture asked the window manager for the keyboard and the answer has not come: the
    /// way to full screen waits for it.
    bool awaitsKeyboard_ = false;
    std::optional<presentation::StageKioskOptions> kiosk_;
    bool showsSheet_ = false;
    bool yieldsToSystemPrompt_ = false;
    bool expectedFullScreen_ = false;
    int failures_ = 0;
    bool raised_ = false;
    bool closed_ = false;
    bool showsPersons_ = false;
    /// The computers whose picture this window shows, as of the last title update: a computer new
    /// to it is a first picture, which brings back a window the person hid (side by side, where a
    /// window that shows one computer already is locked in full screen).
    std::set<InstallationID> pictured_;
};

} // namespace ov::ui
