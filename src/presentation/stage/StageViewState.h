#pragma once

// StagePhase.h uses std::variant without including it.
#include <variant>

#include "application/stage/StageSnapshot.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"
#include "core/session/Permissions.h"
#include "core/settings/SettingValueTypes.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "text/StatisticsWording.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// A button's request, sent back to the stage view model. Requests in flight are kept in a set,
/// so two buttons with the same request show busy together and run once.
struct StageRequest {
    struct OpenSystemSettings {
        SystemSettingsPane pane;
        friend bool operator==(const OpenSystemSettings&, const OpenSystemSettings&) = default;
    };
    struct RetryAfterSafeStart {
        friend bool operator==(const RetryAfterSafeStart&, const RetryAfterSafeStart&) = default;
    };
    struct ShowSettings {
        friend bool operator==(const ShowSettings&, const ShowSettings&) = default;
    };
    struct WakeComputer {
        InstallationID computer;
        friend bool operator==(const WakeComputer&, const WakeComputer&) = default;
    };
    /// Brings this display's unfinished first run back where it was left.
    struct ContinueSetUp {
        friend bool operator==(const ContinueSetUp&, const ContinueSetUp&) = default;
    };
    std::variant<OpenSystemSettings, RetryAfterSafeStart, ShowSettings, WakeComputer, ContinueSetUp> value;

    static StageRequest openSystemSettings(SystemSettingsPane pane) { return {OpenSystemSettings{pane}}; }
    static StageRequest retryAfterSafeStart() { return {RetryAfterSafeStart{}}; }
    static StageRequest showSettings() { return {ShowSettings{}}; }
    static StageRequest wakeComputer(InstallationID computer) { return {WakeComputer{computer}}; }
    static StageRequest continueSetUp() { return {ContinueSetUp{}}; }

    friend bool operator==(const StageRequest&, const StageRequest&) = default;
};

/// A button: its title, its request and whether that request is running now (busy buttons take no
/// second press).
struct StageActionState {
    std::string title;
    StageRequest request;
    bool isBusy = false;
    friend bool operator==(const StageActionState&, const StageActionState&) = default;
};

/// A notice box with up to two buttons, and what went wrong when a press of one could not do what
/// it says (no settings program opened the settings it names), said beneath them.
struct StageNoticeState {
    std::string message;
    std::optional<StageActionState> action;
    std::optional<StageActionState> secondaryAction;
    std::optional<std::string> problem;
    friend bool operator==(const StageNoticeState&, const StageNoticeState&) = default;
};

struct StageSpeedTestState {
    double fraction = 0;
    std::string caption;
    std::string accessibilityLabel;
    friend bool operator==(const StageSpeedTestState&, const StageSpeedTestState&) = default;
};

/// A full-window message screen: the waiting screen and every computer screen without a picture.
struct StageScreenState {
    /// The line under the title.
    struct Detail {
        struct Link {
            std::optional<std::string> symbolName;
            std::string text;
            friend bool operator==(const Link&, const Link&) = default;
        };
        struct Caption {
            std::string text;
            friend bool operator==(const Caption&, const Caption&) = default;
        };
        /// An indeterminate progress indicator.
        struct Progress {
            friend bool operator==(const Progress&, const Progress&) = default;
        };
        std::variant<Link, Caption, Progress> value;

        static Detail link(std::optional<std::string> symbol, std::string text) { return {Link{std::move(symbol), std::move(text)}}; }
        static Detail caption(std::string text) { return {Caption{std::move(text)}}; }
        static Detail progress() { return {Progress{}}; }
        friend bool operator==(const Detail&, const Detail&) = default;
    };

    std::string title;
    std::optional<Detail> detail;
    std::optional<StageNoticeState> notice;
    std::optional<StageSpeedTestState> speedTest;
    std::optional<StageActionState> action;
    friend bool operator==(const StageScreenState&, const StageScreenState&) = default;
};

/// A toast over a picture. The sequence makes a repeated toast with the same text count as new.
struct StageToastItem {
    /// Where a computer's name stands in `text` (in bytes): the only part a line too long for its
    /// place may shorten.
    struct NameSpan {
        std::size_t start = 0;
        std::size_t length = 0;
        friend bool operator==(const NameSpan&, const NameSpan&) = default;
    };

    std::string text;
    std::optional<std::string> symbolName;
    std::int64_t sequence = 0;
    /// One or two lines joined by a line feed.
    std::optional<std::string> hint;
    /// None where the line names no computer.
    std::optional<NameSpan> name;
    /// A keyboard shortcut the person needs now, in a row of its own beneath the hint: the way back
    /// to this machine's keyboard and mouse while a computer takes them.
    std::optional<std::string> shortcut;
    friend bool operator==(const StageToastItem&, const StageToastItem&) = default;
};

struct StagePillState {
    std::string text;
    bool showsProgress = false;
    friend bool operator==(const StagePillState&, const StagePillState&) = default;
};

struct StageStatisticsState {
    std::vector<StatisticsWording::Row> lines;
    std::string accessibilityLabel;
    friend bool operator==(const StageStatisticsState&, const StageStatisticsState&) = default;
};

/// The overlays over a computer's picture.
struct StagePictureState {
    std::optional<StageToastItem> toast;
    std::optional<StagePillState> pill;
    std::optional<StageStatisticsState> statistics;
    friend bool operator==(const StagePictureState&, const StagePictureState&) = default;
};

/// What a window shows: a message screen or the picture with its overlays.
struct StageContentState {
    std::variant<StageScreenState, StagePictureState> value;

    const StageScreenState* screen() const { return std::get_if<StageScreenState>(&value); }
    const StagePictureState* picture() const { return std::get_if<StagePictureState>(&value); }
    friend bool operator==(const StageContentState&, const StageContentState&) = default;
};

/// One computer's window.
struct StageWindowState {
    InstallationID id;
    std::string title;
    StageContentState content;
    StagePlacement placement = StagePlacement::fullScreen;
    /// One of the person's own computers (any standing above strangers): its first picture comes
    /// in front of a stranger's stage the person is not typing into.
    bool isPersons = false;
    friend bool operator==(const StageWindowState&, const StageWindowState&) = default;
};

/// The quit confirmation's texts; a log-out button only in the kiosk presentation.
struct StageQuitState {
    std::string title;
    std::string message;
    std::string quitTitle;
    std::string cancelTitle;
    std::optional<std::string> logOutTitle;
    friend bool operator==(const StageQuitState&, const StageQuitState&) = default;
};

/// The question whether a computer may control this machine's desktop: which claim it asks about
/// (the answer names it), the computer's name in the title and its key's fingerprint in the
/// message. Another claim is another question, even under the same name.
struct DesktopControlPermissionState {
    std::string title;
    std::string message;
    std::string notNowTitle;
    /// The first button, which grants: "Allow", since X needs no system setting opened for it.
    std::string openTitle;
    /// The hub's number for the claim asked about (`DesktopControlAsk::claim`).
    std::int64_t claim = 0;
    friend bool operator==(const DesktopControlPermissionState&, const DesktopControlPermissionState&) = default;
};

/// Everything the stage shows, as one value: compared member-wise so the view model publishes only
/// a real change.
struct StageViewState {
    StageScreenState waiting;
    std::string waitingWindowTitle;
    std::vector<StageWindowState> windows;
    std::optional<StageQuitState> quitConfirmation;
    std::string settingsLabel;
    StagePresentation presentation = StagePresentation::standard;
    bool showsPicture = false;
    bool awaitsSystemPrompt = false;
    std::optional<PermissionPrompt> heldForPermission;
    StagePlacement placement = StagePlacement::fullScreen;
    StageLayout layout = StageLayout::separate;
    std::optional<DesktopControlPermissionState> desktopControlPermission;

    /// The first window of that computer.
    const StageWindowState* window(InstallationID computer) const;
    /// The waiting screen without a computer; a computer's content, or none without its window.
    std::optional<StageContentState> content(std::optional<InstallationID> computer) const;

    /// The quit confirmation for the computers showing a picture, or none when quitting needs none.
    static std::optional<StageQuitState> quitConfirmationFor(const std::vector<std::string>& computerNames,
                                                          StagePresentation presentation);

    friend bool operator==(const StageViewState&, const StageViewState&) = default;
};

} // namespace ov::presentation

template <>
struct std::hash<ov::presentation::StageRequest> {
    std::size_t operator()(const ov::presentation::StageRequest& request) const noexcept {
        using R = ov::presentation::StageRequest;
        return std::visit(
            [&](const auto& value) -> std::size_t {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, R::OpenSystemSettings>) {
                    return ov::hashValues(request.value.index(), ov::EnumTokens<ov::SystemSettingsPane>::tokens[static_cast<std::size_t>(value.pane)]);
                } else if constexpr (std::is_same_v<T, R::WakeComputer>) {
                    return ov::hashValues(request.value.index(), value.computer);
                } else {
                    return ov::hashValues(request.value.index());
                }
            },
            request.value);
    }
};
