#pragma once

#include "presentation/stage/StageKioskOptions.h"
#include "presentation/stage/StageViewModel.h"
#include "ui/stage/StageOverlayView.h"
#include "ui/stage/StageVideoViews.h"
#include "ui/stage/StageWindowController.h"
#include "ui/stage/StageWindowPresentation.h"

#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

namespace ov {
struct UserNotification;
}

namespace ov::ui {

/// The stage's windows: one per computer (separate layout) or one with a tile per computer (side
/// by side), made, reused and closed by the window plan, each full screen or a small floating
/// picture. Remembers where each computer's small window was last placed, yields to system
/// prompts, switches layouts only while no window is small and no transition runs, and settles
/// side-by-side tiles 0.3 s after their count stops changing. Predicts where a computer's picture
/// will appear before its tile exists. Main thread only.
class StageWindowSet : public std::enable_shared_from_this<StageWindowSet> {
public:
    static constexpr int settleDelayMilliseconds = 300;
    using OverlayMaker = std::function<std::unique_ptr<StageTileOverlay>(std::shared_ptr<presentation::StageViewModel>)>;

    struct Settling {
        int arrangedCount = 0;
        std::optional<int> awaitedCount;
        bool operator==(const Settling&) const = default;
    };

    static std::shared_ptr<StageWindowSet> make(std::shared_ptr<presentation::StageViewModel> model,
                                                StageVideoViews& videos, OverlayMaker makeOverlay,
                                                StageWindowPresentation& presentation);
    ~StageWindowSet();

    void apply(const presentation::StageViewState& state);
    void close();
    void yieldToSystemPrompt(bool yields);
    bool isSettledInFullScreen() const;
    /// Where a computer's picture will be on `screen` (whole-screen frames, y upwards).
    std::optional<presentation::ShellRect> plannedSurface(InstallationID computer, const QScreen& screen) const;
    /// Binds the tiles of a computer whose video view came or went.
    void videoChanged(InstallationID computer);

    const std::vector<std::shared_ptr<StageWindowController>>& controllers() const noexcept { return controllers_; }
    std::optional<StageLayout> layout() const noexcept { return layout_; }
    const Settling& settling() const noexcept { return settling_; }
    StageWindowPresentation& presentation() noexcept { return presentation_; }

    std::optional<presentation::StageKioskOptions> kiosk;
    bool showsSheet = false;
    std::function<void()> needsApply;
    /// A window's full-screen change began or ended: what the windows tell of themselves changed.
    std::function<void()> windowFactsChanged;
    bool showsLocalPointer = false;
    /// Opens the settings window from a tile's gear or settings button.
    std::function<void()> openSettings;
    /// Told of every stage window made (the menu installs its shortcuts there).
    std::function<void(QWidget&)> windowMade;
    /// Shows a notification on the desktop, without waiting for it; none: nothing is shown there.
    std::function<void(const UserNotification&)> tellOnDesktop;

    /// Runs when the transition queue is idle (public for tests that play transitions).
    void transitionsEnded();

private:
    StageWindowSet(std::shared_ptr<presentation::StageViewModel> model, StageVideoViews& videos, OverlayMaker makeOverlay,
                   StageWindowPresentation& presentation);
    std::shared_ptr<StageWindowController> makeController(std::optional<presentation::ShellRect> frame);
    std::shared_ptr<StageWindowController> addController();
    StageTileView* makeTile(std::optional<InstallationID> computer);
    std::optional<presentation::ShellRect> keptFrame(const StageWindowController* controller) const;
    void keep(const presentation::ShellRect& frame, const StageWindowController* controller);
    void settled(const std::shared_ptr<StageWindowController>& controller);
    bool mayChangeLayout(const presentation::StageViewState& state) const;
    void switchLayout(StageLayout target, const std::vector<InstallationID>& order);
    void applySeparate(const presentation::StageViewState& state);
    void applySideBySide(const presentation::StageViewState& state);
    void arrangeTiles();
    void arrangeWhenSettled();
    void setYield(StageWindowController& controller, bool yields);
    /// The first pictures of `arriving` came behind `inUse`, told there when it is a stage (its
    /// joined notice), or (none) beneath another program's window, told by the desktop.
    void tellArrival(const std::vector<InstallationID>& arriving, QWidget* inUse);

    std::vector<std::shared_ptr<StageWindowController>> controllers_;
    StageWindowPresentation& presentation_;
    std::shared_ptr<presentation::StageViewModel> model_;
    StageVideoViews& videos_;
    OverlayMaker makeOverlay_;
    std::optional<StageLayout> layout_;
    Settling settling_;
    QTimer settlingWait_;
    std::map<InstallationID, presentation::ShellRect> keptFrames_;
    std::optional<presentation::ShellRect> keptStageFrame_;
    std::weak_ptr<StageWindowController> returnsAfterSwitch_;
    bool yieldsToSystemPrompt_ = false;
};

} // namespace ov::ui
