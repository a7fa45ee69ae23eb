#pragma once

#include "core/peer/Role.h"
#include "core/quality/QualityLevel.h"
#include "core/session/DisplayStartChoice.h"
#include "presentation/link/LinkAppearance.h"
#include "presentation/onboarding/OnboardingIntent.h"
#include "presentation/shared/StepProgress.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// Everything the onboarding window shows at one moment, as plain values compared member-wise: the
// window rebuilds only when a new presentation differs from the one it shows.
namespace ov::presentation {

using Action = OnboardingIntentAction;

enum class StepHeroStyle { accent, success };

/// The picture above a page's title.
struct OnboardingHero {
    struct Symbol {
        std::string name;
        StepHeroStyle style = StepHeroStyle::accent;
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };
    struct Link {
        LinkAppearance appearance;
        /// The state of the link in words, for accessibility.
        std::string accessibilityValue;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    std::variant<Symbol, Link, None> value = None{};

    static OnboardingHero symbol(std::string name, StepHeroStyle style) { return {Symbol{std::move(name), style}}; }
    static OnboardingHero link(LinkAppearance appearance, std::string value) {
        return {Link{std::move(appearance), std::move(value)}};
    }
    static OnboardingHero none() { return {None{}}; }
    friend bool operator==(const OnboardingHero&, const OnboardingHero&) = default;
};

struct OnboardingRoleOption {
    Role role = Role::display;
    std::string symbolName;
    std::string title;
    std::string caption;
    std::optional<std::string> recommendedTag;
    bool isSelected = false;
    std::optional<std::string> unavailableReason;
    friend bool operator==(const OnboardingRoleOption&, const OnboardingRoleOption&) = default;
};

struct OnboardingChoiceOption {
    DisplayStartChoice choice = DisplayStartChoice::whenOpened;
    std::string symbolName;
    std::string title;
    std::string caption;
    std::optional<std::string> tag;
    bool isSelected = false;
    std::optional<std::string> unavailableReason;
    friend bool operator==(const OnboardingChoiceOption&, const OnboardingChoiceOption&) = default;
};

struct OnboardingConnectionOption {
    ConnectionChoice connection = ConnectionChoice::cable;
    std::string symbolName;
    std::string title;
    std::string caption;
    std::optional<std::string> recommendedTag;
    bool isSelected = false;
    friend bool operator==(const OnboardingConnectionOption&, const OnboardingConnectionOption&) = default;
};

struct OnboardingPermissionItem {
    struct Granted {
        std::string text;
        friend bool operator==(const Granted&, const Granted&) = default;
    };
    struct Neutral {
        std::string text;
        friend bool operator==(const Neutral&, const Neutral&) = default;
    };
    struct AskAction {
        Action action;
        friend bool operator==(const AskAction&, const AskAction&) = default;
    };
    struct Attention {
        Action action;
        friend bool operator==(const Attention&, const Attention&) = default;
    };
    /// An on/off switch; flipping it sends `intent`, which already carries the new value.
    struct SwitchControl {
        bool isOn = false;
        OnboardingIntent intent;
        friend bool operator==(const SwitchControl&, const SwitchControl&) = default;
    };
    using Status = std::variant<AskAction, Granted, Attention, Neutral, SwitchControl>;

    std::string symbolName;
    std::string title;
    std::string caption;
    Status status;
    friend bool operator==(const OnboardingPermissionItem&, const OnboardingPermissionItem&) = default;
};

struct OnboardingTip {
    std::string symbolName;
    std::string text;
    friend bool operator==(const OnboardingTip&, const OnboardingTip&) = default;
};

struct OnboardingCableBody {
    std::vector<OnboardingTip> tips;
    std::optional<Action> action;
    std::optional<Action> alternative;
    friend bool operator==(const OnboardingCableBody&, const OnboardingCableBody&) = default;
};

struct OnboardingDisplayChoiceRow {
    std::string symbolName;
    std::string name;
    std::string link;
    Action connect;
    friend bool operator==(const OnboardingDisplayChoiceRow&, const OnboardingDisplayChoiceRow&) = default;
};

struct OnboardingConnectBody {
    std::optional<std::string> progressLine;
    std::vector<OnboardingDisplayChoiceRow> choices;
    std::vector<OnboardingTip> tips;
    std::optional<Action> action;
    friend bool operator==(const OnboardingConnectBody&, const OnboardingConnectBody&) = default;
};

struct OnboardingSpeedReadout {
    std::string value;
    std::string unit;
    friend bool operator==(const OnboardingSpeedReadout&, const OnboardingSpeedReadout&) = default;
};

struct OnboardingQualityChoice {
    struct Option {
        QualityLevel level = QualityLevel::high;
        std::string title;
        std::string description;
        bool isEnabled = true;
        friend bool operator==(const Option&, const Option&) = default;
    };
    std::vector<Option> options;
    std::optional<QualityLevel> recommended;
    std::string recommendedTag;
    QualityLevel selected = QualityLevel::high;
    bool isBusy = false;
    friend bool operator==(const OnboardingQualityChoice&, const OnboardingQualityChoice&) = default;
};

struct OnboardingSpeedTestBody {
    struct Start {
        Action action;
        friend bool operator==(const Start&, const Start&) = default;
    };
    struct Running {
        double progress = 0;
        std::optional<OnboardingSpeedReadout> readout;
        std::string caption;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Result {
        OnboardingQualityChoice choice;
        std::optional<std::string> hint;
        Action testAgain;
        friend bool operator==(const Result&, const Result&) = default;
    };
    struct Retry {
        Action action;
        friend bool operator==(const Retry&, const Retry&) = default;
    };
    std::variant<Start, Running, Result, Retry> value;
    friend bool operator==(const OnboardingSpeedTestBody&, const OnboardingSpeedTestBody&) = default;
};

struct OnboardingCheckbox {
    std::string title;
    bool isOn = false;
    bool isBusy = false;
    bool isEnabled = true;
    friend bool operator==(const OnboardingCheckbox&, const OnboardingCheckbox&) = default;
};

struct OnboardingDoneBody {
    std::optional<OnboardingCheckbox> openAtLogin;
    std::optional<std::string> loginItemNote;
    std::optional<Action> openLoginItems;
    std::optional<Action> moveToInstalledPlace;
    std::optional<Action> arrangeDisplays;
    std::optional<std::string> note;
    friend bool operator==(const OnboardingDoneBody&, const OnboardingDoneBody&) = default;
};

struct OnboardingNotice {
    std::string message;
    std::optional<Action> action;
    friend bool operator==(const OnboardingNotice&, const OnboardingNotice&) = default;
};

struct OnboardingWaitingBody {
    std::vector<std::string> notes;
    std::optional<OnboardingNotice> notice;
    friend bool operator==(const OnboardingWaitingBody&, const OnboardingWaitingBody&) = default;
};

struct OnboardingCameraRow {
    struct AwaitingPerson {
        std::optional<Action> action;
        friend bool operator==(const AwaitingPerson&, const AwaitingPerson&) = default;
    };
    struct Done {
        std::string text;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Working {
        friend bool operator==(const Working&, const Working&) = default;
    };
    struct Problem {
        friend bool operator==(const Problem&, const Problem&) = default;
    };
    std::string symbolName;
    std::string text;
    std::variant<AwaitingPerson, Done, Working, Problem> state;
    friend bool operator==(const OnboardingCameraRow&, const OnboardingCameraRow&) = default;
};

/// Everything between a page's message and its footer.
struct OnboardingStepBody {
    struct Roles {
        std::vector<OnboardingRoleOption> options;
        friend bool operator==(const Roles&, const Roles&) = default;
    };
    struct DisplayStart {
        std::vector<OnboardingChoiceOption> options;
        friend bool operator==(const DisplayStart&, const DisplayStart&) = default;
    };
    struct Connections {
        std::vector<OnboardingConnectionOption> options;
        friend bool operator==(const Connections&, const Connections&) = default;
    };
    struct Permissions {
        std::vector<OnboardingPermissionItem> items;
        std::string note;
        friend bool operator==(const Permissions&, const Permissions&) = default;
    };
    struct ControlAndFiles {
        std::vector<OnboardingPermissionItem> rows;
        std::string note;
        friend bool operator==(const ControlAndFiles&, const ControlAndFiles&) = default;
    };
    struct Testing {
        double progress = 0;
        friend bool operator==(const Testing&, const Testing&) = default;
    };
    struct Sound {
        OnboardingCheckbox speakers;
        std::optional<OnboardingCheckbox> microphone;
        std::optional<std::string> note;
        std::optional<std::string> line;
        friend bool operator==(const Sound&, const Sound&) = default;
    };
    struct Camera {
        std::vector<OnboardingCameraRow> rows;
        friend bool operator==(const Camera&, const Camera&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    std::variant<Roles, DisplayStart, Connections, Permissions, ControlAndFiles, OnboardingCableBody,
                 OnboardingConnectBody, OnboardingSpeedTestBody, OnboardingDoneBody, OnboardingWaitingBody, Testing, Sound,
                 Camera, None>
        value = None{};

    template <class Body>
    const Body* as() const noexcept {
        return std::get_if<Body>(&value);
    }
    friend bool operator==(const OnboardingStepBody&, const OnboardingStepBody&) = default;
};

/// An ordinary step page: hero, title, optional message and body.
struct OnboardingStepPage {
    std::string title;
    std::optional<std::string> message;
    OnboardingHero hero;
    OnboardingStepBody content;
    friend bool operator==(const OnboardingStepPage&, const OnboardingStepPage&) = default;
};

struct OnboardingPage {
    struct RemoteAccess {
        bool asksForAccessibility = false;
        friend bool operator==(const RemoteAccess&, const RemoteAccess&) = default;
    };
    /// The Display account step's page; it carries no data.
    struct DisplayAccount {
        friend bool operator==(const DisplayAccount&, const DisplayAccount&) = default;
    };
    std::variant<OnboardingStepPage, RemoteAccess, DisplayAccount> value;

    const OnboardingStepPage* step() const noexcept { return std::get_if<OnboardingStepPage>(&value); }
    friend bool operator==(const OnboardingPage&, const OnboardingPage&) = default;
};

/// The whole window: progress dots, footer buttons, the remote-control link and the page.
struct OnboardingPresentation {
    StepProgress progress;
    std::optional<Action> back;
    std::optional<Action> primary;
    std::optional<Action> secondary;
    std::optional<Action> remoteControlLink;
    OnboardingPage page;
    friend bool operator==(const OnboardingPresentation&, const OnboardingPresentation&) = default;
};

} // namespace ov::presentation
