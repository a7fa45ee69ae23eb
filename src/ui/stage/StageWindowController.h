#pragma once

#include "core/input/StageRect.h"
#include "presentation/stage/StageFullScreen.h"
#include "presentation/stage/StageKioskOptions.h"
#include "presentation/stage/StageTransitionQueue.h"
#include "ui/stage/StagePictureInPicture.h"
#include "ui/stage/StageTileView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::ui {

class StageWindowPresentation;

/// The stage window itself: black, holding the tile container, full screen through the window
/// manager. While locked (a picture shows) the user's own full-screen toggle does nothing.
class StageHostWindow final : public QWidget {
public:
    StageHostWindow();
    bool locksFullScreen = false;
    std::optional<presentation::ShellRect> coveredFrame;
    std::function<void()> onStateChanged;
    std::function<void()> onActivated;

    void cover(const presentation::ShellRect& frame);
    void uncover();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

/// The window's content: the tile container, and while the window is a small floating picture a
/// catcher above everything that takes the clicks and drags itself.
class StageRootView final : public QWidget {
public:
    explicit StageRootView(QWidget* parent);
    StageTileContainer& container() noexcept { return *container_; }
    QWidget& catcher() noexcept { return *catcher_; }
    StagePictureInPicture* pictureInPicture = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StageTileContainer* container_ = nullptr;
    QWidget* catcher_ = nullptr;
};

/// One stage window: turns the wish (full screen, picture in picture, stepping aside for a system
/// prompt) into the window's mode, one full-screen transition at a time across the stage. The
/// window manager reports no will/did/fail sequence, so a transition is the window state changing
/// after a request: its arrival is "did", a request with no change within 2 s has failed. A failed
/// transition is retried after 1 s, one retry pending at most, for as long as failures go on; the
/// `refusalsLogged`-th refusal in a row is logged once. Main thread only.
class StageWindowController final : public presentation::StageTransitionTaker,
                                    public std::enable_shared_from_this<StageWindowController> {
public:
    static constexpr int refusalsLogged = 5;
    static constexpr int retryMilliseconds = 1000;
    static constexpr int toggleWatchMilliseconds = 2000;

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
    bool isSettledInFullScreen() const;
    int consecutiveFailures() const noexcept { return failures_; }
    bool isRetryPending() const { return retry_.isActive(); }

    std::function<void()> settledInFullScreen;
    /// A full-screen change began or ended (whether it took or not): the window's facts changed.
    std::function<void()> fullScreenChanging;

    void updateTitle(const std::string& title);
    void updatePlacement(StagePlacement placement);
    void updateKiosk(const std::optional<presentation::StageKioskOptions>& kiosk, bool showsSheet);
    void setYieldsToSystemPrompt(bool yields);
    void setTiles(std::vector<StageTileView*> tiles);
    bool applyWindowMode();
    void reconcile();
    void close();
    std::optional<presentation::ShellRect> screenFrame(const StageTileView& tile, const presentation::ShellRect& frame) const;
    void transitionTurnFreed() override;

    /// The window manager finished (or refused) a transition; public for tests that play it.
    void transitionEnded(bool succeeded);

private:
    StageWindowController(const presentation::ShellRect& frame, StageWindowPresentation& presentation);
    void toggle();
    void stateChanged();
    void retryLater();
    void applyLevel();

    StageHostWindow* window_ = nullptr;
    StageRootView* root_ = nullptr;
    StagePictureInPicture* pictureInPicture_ = nullptr;
    std::vector<StageTileView*> tiles_;
    StageWindowPresentation& presentation_;
    StagePlacement placement_ = StagePlacement::fullScreen;
    presentation::StageFullScreen fullScreen_;
    QTimer retry_;
    QTimer toggleWatch_;
    bool awaitsView_ = false;
    std::optional<presentation::StageKioskOptions> kiosk_;
    bool showsSheet_ = false;
    bool yieldsToSystemPrompt_ = false;
    bool expectedFullScreen_ = false;
    int failures_ = 0;
    bool closed_ = false;
};

} // namespace ov::ui
