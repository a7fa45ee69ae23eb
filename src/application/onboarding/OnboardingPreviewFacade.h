/*
 * Answers the onboarding interface with a given snapshot and a log of what was asked. Each intent
 * method wraps its arguments in the struct of the same name, and receive appends it to the log; no
 * intent touches the snapshot, which changes only through setSnapshot. Plain intents are logged
 * during the call, but those returning an asio::awaitable are logged only when the coroutine runs,
 * so a test must await or spawn them before reading the log. No lock guards the log, so calls and
 * reads belong on one thread.
 */
#pragma once

#include "application/onboarding/OnboardingFacade.h"
#include "application/services/PublishedSnapshot.h"

#include <variant>
#include <vector>

namespace ov {

/// A stand-in facade for previews and interface tests: it shows the snapshot it is given and only
/// records the intents it receives, in order. The program never makes one.
class OnboardingPreviewFacade final : public OnboardingFacade {
public:
    // One received intent as a comparable value. Each intent has a type of its own, so equal
    // arguments do not make different intents equal: ChooseSound{true} differs from
    // ChooseMicrophone{true}, because the variant compares the held alternative first.
    struct Intent {
        // Each struct declares its own equality because the variant's comparison needs it from
        // every alternative; without one, comparing intents would not compile.
        struct Appeared { OnboardingStep step; friend bool operator==(const Appeared&, const Appeared&) = default; };
        struct ChooseRole { Role role; friend bool operator==(const ChooseRole&, const ChooseRole&) = default; };
        struct ChooseDisplayStart {
            DisplayStartChoice choice;
            friend bool operator==(const ChooseDisplayStart&, const ChooseDisplayStart&) = default;
        };
        struct ChooseConnection {
            ConnectionChoice choice;
            friend bool operator==(const ChooseConnection&, const ChooseConnection&) = default;
        };
        // Without fields any two values are equal, so a test can check only that the intent came
        // and at which place in the log.
        struct GoToNextStep { friend bool operator==(const GoToNextStep&, const GoToNextStep&) = default; };
        struct GoToPreviousStep { friend bool operator==(const GoToPreviousStep&, const GoToPreviousStep&) = default; };
        struct SetUpDisplayLater { friend bool operator==(const SetUpDisplayLater&, const SetUpDisplayLater&) = default; };
        struct UseForRemoteControl {
            friend bool operator==(const UseForRemoteControl&, const UseForRemoteControl&) = default;
        };
        struct FinishForAddingDevice {
            friend bool operator==(const FinishForAddingDevice&, const FinishForAddingDevice&) = default;
        };
        struct RequestScreenRecording {
            friend bool operator==(const RequestScreenRecording&, const RequestScreenRecording&) = default;
        };
        struct RequestLocalNetworkAccess {
            friend bool operator==(const RequestLocalNetworkAccess&, const RequestLocalNetworkAccess&) = default;
        };
        struct RequestAccessibility {
            friend bool operator==(const RequestAccessibility&, const RequestAccessibility&) = default;
        };
        struct RelaunchApp { friend bool operator==(const RelaunchApp&, const RelaunchApp&) = default; };
        // Keeps the pane, so requests for different panes compare as different.
        struct OpenSystemSettings {
            SystemSettingsPane pane;
            friend bool operator==(const OpenSystemSettings&, const OpenSystemSettings&) = default;
        };
        struct UseNetworkInstead { friend bool operator==(const UseNetworkInstead&, const UseNetworkInstead&) = default; };
        struct SearchAgain { friend bool operator==(const SearchAgain&, const SearchAgain&) = default; };
        struct ChooseDisplay {
            InstallationID display;
            friend bool operator==(const ChooseDisplay&, const ChooseDisplay&) = default;
        };
        struct TestConnectionAgain {
            friend bool operator==(const TestConnectionAgain&, const TestConnectionAgain&) = default;
        };
        struct ChooseQuality { QualityLevel level; friend bool operator==(const ChooseQuality&, const ChooseQuality&) = default; };
        // Equality compares the prompts, so PrivilegedPrompt itself has to be comparable.
        struct ContinueFromSound {
            PrivilegedPrompt prompt;
            friend bool operator==(const ContinueFromSound&, const ContinueFromSound&) = default;
        };
        struct ChooseSound { bool on; friend bool operator==(const ChooseSound&, const ChooseSound&) = default; };
        struct ChooseMicrophone { bool on; friend bool operator==(const ChooseMicrophone&, const ChooseMicrophone&) = default; };
        struct TurnOnCamera { friend bool operator==(const TurnOnCamera&, const TurnOnCamera&) = default; };
        struct RequestDesktopControlPermission {
            friend bool operator==(const RequestDesktopControlPermission&, const RequestDesktopControlPermission&) = default;
        };
        // Holds the requested value, not a toggle, so switching on and switching off are told
        // apart.
        struct SetSharesFiles { bool on; friend bool operator==(const SetSharesFiles&, const SetSharesFiles&) = default; };
        struct SetOpensAtLogin { bool on; friend bool operator==(const SetOpensAtLogin&, const SetOpensAtLogin&) = default; };
        struct MoveToInstalledPlace {
            friend bool operator==(const MoveToInstalledPlace&, const MoveToInstalledPlace&) = default;
        };
        struct WindowClosed { friend bool operator==(const WindowClosed&, const WindowClosed&) = default; };

        // A new intent needs its struct, an entry here and an override below. The alternatives
        // must stay distinct types, as the overrides select one by its type alone.
        std::variant<Appeared, ChooseRole, ChooseDisplayStart, ChooseConnection, GoToNextStep, GoToPreviousStep,
                     SetUpDisplayLater, UseForRemoteControl, FinishForAddingDevice, RequestScreenRecording,
                     RequestLocalNetworkAccess, RequestAccessibility, RelaunchApp, OpenSystemSettings,
                     UseNetworkInstead, SearchAgain, ChooseDisplay, TestConnectionAgain, ChooseQuality,
                     ContinueFromSound, ChooseSound, ChooseMicrophone, TurnOnCamera, RequestDesktopControlPermission,
                     SetSharesFiles, SetOpensAtLogin, MoveToInstalledPlace, WindowClosed>
            value;

        friend bool operator==(const Intent&, const Intent&) = default;
    };

    // Takes the snapshot by value and moves it in, so the caller's own object is not tied to what
    // is shown.
    explicit OnboardingPreviewFacade(OnboardingSnapshot snapshot) : published_(std::move(snapshot)) {}

    // Open to tests for reading and clearing. Nothing here empties it or merges repeats:
    // chooseSound(true) run twice leaves two equal entries.
    std::vector<Intent> receivedIntents;

    // Gives a reference, so a test that wants to compare before and after setSnapshot should copy
    // the snapshot first.
    const OnboardingSnapshot& snapshot() const override { return published_.value(); }
    // Comes from the same published value as snapshot(), so setSnapshot serves both.
    SnapshotPublisher<OnboardingSnapshot> snapshots() const override { return published_.publisher(); }
    /// Shows `snapshot` from now on.
    void setSnapshot(OnboardingSnapshot snapshot) { published_.setValue(std::move(snapshot)); }

    // The inner braces build the alternative and the outer ones the Intent around it. Being no
    // coroutine, this has logged the intent by the time it returns.
    void appeared(OnboardingStep step) override { receive({Intent::Appeared{step}}); }
    void chooseRole(Role role) override { receive({Intent::ChooseRole{role}}); }
    void chooseDisplayStart(DisplayStartChoice choice) override { receive({Intent::ChooseDisplayStart{choice}}); }
    void chooseConnection(ConnectionChoice choice) override { receive({Intent::ChooseConnection{choice}}); }
    // The co_return runs receive, which returns void, and then completes without a value. An
    // asio::awaitable starts suspended, so calling this and dropping the result logs nothing. The
    // same holds for the other coroutines below.
    asio::awaitable<void> goToNextStep() override { co_return receive({Intent::GoToNextStep{}}); }
    asio::awaitable<void> goToPreviousStep() override { co_return receive({Intent::GoToPreviousStep{}}); }
    asio::awaitable<void> setUpDisplayLater() override { co_return receive({Intent::SetUpDisplayLater{}}); }
    asio::awaitable<void> useForRemoteControl() override { co_return receive({Intent::UseForRemoteControl{}}); }
    asio::awaitable<void> finishForAddingDevice() override { co_return receive({Intent::FinishForAddingDevice{}}); }
    asio::awaitable<void> requestScreenRecording() override { co_return receive({Intent::RequestScreenRecording{}}); }
    asio::awaitable<void> requestLocalNetworkAccess() override {
        co_return receive({Intent::RequestLocalNetworkAccess{}});
    }
    asio::awaitable<void> requestAccessibility() override { co_return receive({Intent::RequestAccessibility{}}); }
    asio::awaitable<void> relaunchApp() override { co_return receive({Intent::RelaunchApp{}}); }
    // The pane is taken by value and so lives in the coroutine frame; it is still there when the
    // body runs after the caller's expression has ended.
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override {
        co_return receive({Intent::OpenSystemSettings{pane}});
    }
    asio::awaitable<void> useNetworkInstead() override { co_return receive({Intent::UseNetworkInstead{}}); }
    asio::awaitable<void> searchAgain() override { co_return receive({Intent::SearchAgain{}}); }
    // By value for the same reason: a reference could dangle before the coroutine is first
    // resumed.
    asio::awaitable<void> chooseDisplay(InstallationID display) override {
        co_return receive({Intent::ChooseDisplay{display}});
    }
    asio::awaitable<void> testConnectionAgain() override { co_return receive({Intent::TestConnectionAgain{}}); }
    asio::awaitable<void> chooseQuality(QualityLevel level) override { co_return receive({Intent::ChooseQuality{level}}); }
    asio::awaitable<void> continueFromSound(PrivilegedPrompt prompt) override {
        co_return receive({Intent::ContinueFromSound{prompt}});
    }
    // Only the wish is logged. After chooseSound(false) the snapshot shows the same sound state as
    // before, until a test sets another one.
    asio::awaitable<void> chooseSound(bool on) override { co_return receive({Intent::ChooseSound{on}}); }
    asio::awaitable<void> chooseMicrophone(bool on) override { co_return receive({Intent::ChooseMicrophone{on}}); }
    asio::awaitable<void> turnOnCamera() override { co_return receive({Intent::TurnOnCamera{}}); }
    asio::awaitable<void> requestDesktopControlPermission() override {
        co_return receive({Intent::RequestDesktopControlPermission{}});
    }
    asio::awaitable<void> setSharesFiles(bool on) override { co_return receive({Intent::SetSharesFiles{on}}); }
    asio::awaitable<void> setOpensAtLogin(bool on) override { co_return receive({Intent::SetOpensAtLogin{on}}); }
    asio::awaitable<void> moveToInstalledPlace() override { co_return receive({Intent::MoveToInstalledPlace{}}); }
    // Logged like the rest and ends nothing: intents that arrive afterwards are still recorded.
    void windowClosed() override { receive({Intent::WindowClosed{}}); }

private:
    // The single place that writes to the log, which keeps the entries in the order the intents
    // ran. Appending may reallocate the vector, so a reference to an earlier entry must not be
    // kept across a further intent.
    void receive(Intent intent) { receivedIntents.push_back(std::move(intent)); }

    // Holds the snapshot for both reading and publishing, so the two cannot drift apart.
    PublishedSnapshot<OnboardingSnapshot> published_;
};

} // namespace ov
