#pragma once

#include "core/analytics/AnalyticsEvent.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "presentation/prompts/DesktopControlQuestion.h"
#include "presentation/prompts/StageQuitPrompt.h"
#include "presentation/quit/QuitOriginMonitor.h"
#include "presentation/stage/StageViewModel.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "ui/shell/StagePanels.h"
#include "ui/stage/ConnectQuitContent.h"
#include "ui/stage/StageWindowSet.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QWindow;

namespace ov {
enum class KeyboardMousePresentation;
}

namespace ov::ui {

/// The keyboard-and-mouse forwarder as the stage reaches it (the application adapts its
/// `KeyboardMouseForwarder`, which has exactly these operations).
class StageKeyboardMouseFacade {
public:
    virtual ~StageKeyboardMouseFacade() = default;
    virtual void attach(std::function<KeyboardMouseWindowFacts()> facts,
                        std::function<void(KeyboardMousePresentation)> presentation) = 0;
    virtual void factsChanged() = 0;
    /// The keyboard and mouse were switched to this machine (the switch shortcut) and stay here
    /// until a click on a picture or the shortcut again, whatever stage is in front.
    virtual bool keepsOnThisComputer() const { return false; }
};

/// Puts the stage on screen: owns the stage view model, the window set and the prompts, applies
/// every new view state to them in one fixed order (windows, quit question, desktop-control
/// question, kiosk options and sheet flag, keyboard-and-mouse facts), runs the log-out question
/// with a retry after a failed log-out, shows the files questions on the stage's screen, keeps an open
/// question in front of the stage windows with the keyboard, and tells
/// the video surfaces where each computer's picture goes. Main thread only.
class DisplayShell : public std::enable_shared_from_this<DisplayShell> {
public:
    struct Inputs {
        StageFacade& stage;
        presentation::QuitOriginMonitor& quitOrigins;
        presentation::StageViewModel::Environment environment;
        StageKeyboardMouseFacade* keyboardMouse = nullptr;
        /// Opens the settings window (the gear and the settings buttons).
        std::function<void()> openSettings;
        /// Makes a tile's overlay; the stage's own overlay view when empty.
        StageWindowSet::OverlayMaker overlay;
        std::function<void(const std::string&)> log;
        /// Builds the quit question's content; the program's own quit content when empty.
        StageQuitContentMaker quitContent;
    };

    static constexpr double gearSeconds = 3.0;

    static std::shared_ptr<DisplayShell> make(Inputs inputs);
    ~DisplayShell();

    /// Attaches the keyboard-and-mouse forwarder made after the shell (it needs the surfaces the
    /// shell places); the one given in the inputs is attached by `make`. It must outlive the shell.
    void attachKeyboardMouse(StageKeyboardMouseFacade& keyboardMouse);

    void showStage();
    void closeStage();
    /// While true the waiting screen says this display's set-up is unfinished and offers to
    /// continue it (`StageViewModel::continueSetUp`), for no computer can find the display yet.
    void setSetUpUnfinished(bool unfinished);
    bool isShown() const noexcept { return isShown_; }
    bool isShowingPicture() const { return model_->state().showsPicture; }
    presentation::QuitOrigin quitOrigin() const { return quitOrigins_.origin(); }
    /// Answers true to quit: at once for a quit the user did not start or that needs no question.
    void confirmQuit(presentation::QuitOrigin origin, std::function<void(bool)> answer);
    void answerQuit() { quitPrompt_->answerQuit(); }
    void askToLogOut(DisplayAccountLogOutOrigin origin);
    /// Shows a files question on the stage's screen once it has stood for
    /// `filesQuestionSettleMilliseconds` (a files connection that closes as it opens withdraws its
    /// question at once, and a withdrawn question never flashes on the screen); `answer` gets the
    /// response (0 when cancelled).
    void ask(const presentation::StageAlert& alert, std::function<void(int)> answer);
    /// Withdraws the files question, shown or still settling.
    void cancelFilesQuestion();
    static constexpr int filesQuestionSettleMilliseconds = 250;

    QScreen* stageScreen() const;
    std::optional<presentation::ShellRect> plannedSurface(InstallationID computer) const;
    /// The four callbacks the video surface registry places surfaces through.
    rendering::VideoSurfacePlacement surfacePlacement();

    presentation::StageViewModel& viewModel() noexcept { return *model_; }
    StageWindowSet& windows() noexcept { return *windows_; }
    StageVideoViews& videos() noexcept { return videos_; }
    StageQuitPanel& quitPanel() noexcept { return quitPanel_; }
    StageAlertPanel& desktopControlPanel() noexcept { return desktopPanel_; }
    StageAlertPanel& logOutPanel() noexcept { return logOutPanel_; }
    StageAlertPanel& filesPanel() noexcept { return filesQuestion_; }
    const std::optional<presentation::StageKioskOptions>& kiosk() const noexcept { return windows_->kiosk; }
    bool yieldsForLogOut() const noexcept { return yieldsForLogOut_; }
    KeyboardMouseWindowFacts keyboardMouseFacts() const;

private:
    explicit DisplayShell(Inputs& inputs);
    void apply(const presentation::StageViewState& state);
    void applyKiosk(const presentation::StageViewState& state);
    void askLogOutQuestion(DisplayAccountLogOutOrigin origin, bool afterFailure);
    void showFilesQuestion(const presentation::StageAlert& alert, std::function<void(int)> answer);
    void keyboardMousePresentationChanged(KeyboardMousePresentation presentation);
    /// The keyboard went to `focus`: when that is a stage window while a question is open, the
    /// question comes back on top with the keyboard.
    void keepQuestionInFront(QWindow* focus);

    StageFacade& stage_;
    presentation::QuitOriginMonitor& quitOrigins_;
    presentation::StageViewModel::Environment environment_;
    StageKeyboardMouseFacade* keyboardMouse_;
    std::function<void()> openSettings_;
    std::function<void(const std::string&)> log_;
    StageVideoViews videos_;
    StageWindowPresentation windowPresentation_;
    std::shared_ptr<presentation::StageViewModel> model_;
    std::shared_ptr<StageWindowSet> windows_;
    StageQuitPanel quitPanel_;
    std::shared_ptr<presentation::StageQuitPrompt> quitPrompt_;
    StageAlertPanel logOutPanel_;
    StageAlertPanel desktopPanel_;
    presentation::DesktopControlQuestion desktopControl_{desktopPanel_};
    StageAlertPanel filesQuestion_;
    SnapshotSubscription subscription_;
    SnapshotSubscription pointer_;
    QMetaObject::Connection focusWatch_;
    bool isShown_ = false;
    bool following_ = false;
    std::optional<presentation::StageViewState> appliedState_;
    bool isAskingToLogOut_ = false;
    bool isAskingAboutFiles_ = false;
    /// Counts the files questions asked and withdrawn: a settling question shows only while it is
    /// still the last one.
    std::uint64_t filesQuestionNumber_ = 0;
    bool yieldsForLogOut_ = false;
    bool forwarding_ = false;
    /// The kiosk's waiting screen hid the pointer until the mouse moves.
    bool hidesPointer_ = false;
};

} // namespace ov::ui
