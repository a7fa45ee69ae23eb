#pragma once

#include "core/common/EnumTokens.h"
#include "core/settings/LoginEntryHold.h"

#include <optional>
#include <variant>

namespace ov {

/// The login item as the settings show it.
struct OpenAtLoginStatus {
    struct Enabled {
        friend bool operator==(const Enabled&, const Enabled&) = default;
    };
    struct Disabled {
        friend bool operator==(const Disabled&, const Disabled&) = default;
    };
    /// Registered, but the user must still allow it in the desktop's settings.
    struct RequiresApproval {
        friend bool operator==(const RequiresApproval&, const RequiresApproval&) = default;
    };
    struct Unsupported {
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    /// The program runs from outside its installed place, so no login item can be made;
    /// `canMove`: a move can be offered now.
    struct NeedsInstalledPlace {
        bool canMove = false;
        friend bool operator==(const NeedsInstalledPlace&, const NeedsInstalledPlace&) = default;
    };
    /// As above while an installed copy already exists; `canReopen`: reopening it can be offered now.
    struct NeedsReopening {
        bool canReopen = false;
        friend bool operator==(const NeedsReopening&, const NeedsReopening&) = default;
    };

    std::variant<Enabled, Disabled, RequiresApproval, Unsupported, NeedsInstalledPlace, NeedsReopening> value =
        Disabled{};

    static OpenAtLoginStatus enabled() { return {Enabled{}}; }
    static OpenAtLoginStatus disabled() { return {Disabled{}}; }
    static OpenAtLoginStatus requiresApproval() { return {RequiresApproval{}}; }
    static OpenAtLoginStatus unsupported() { return {Unsupported{}}; }
    static OpenAtLoginStatus needsInstalledPlace(bool canMove) { return {NeedsInstalledPlace{canMove}}; }
    static OpenAtLoginStatus needsReopening(bool canReopen) { return {NeedsReopening{canReopen}}; }

    /// The user asked for open at login and the system holds the request.
    bool isRequested() const noexcept {
        return std::holds_alternative<Enabled>(value) || std::holds_alternative<RequiresApproval>(value);
    }

    friend bool operator==(const OpenAtLoginStatus&, const OpenAtLoginStatus&) = default;
};

/// The last failed change of the login item or move of the program.
enum class OpenAtLoginProblem { notTurnedOn, notTurnedOff, anotherCopyOpen, notMoved, notReopened };

template <>
struct EnumTokens<OpenAtLoginProblem> {
    static constexpr std::array<std::string_view, 5> tokens{"notTurnedOn", "notTurnedOff", "anotherCopyOpen", "notMoved",
                                                            "notReopened"};
};

/// What the settings show for open at login.
struct OpenAtLoginState {
    OpenAtLoginStatus status;
    std::optional<OpenAtLoginProblem> problem;
    /// The login entry the session reads that the switch will not change, and why.
    std::optional<LoginEntryHold> held;

    friend bool operator==(const OpenAtLoginState&, const OpenAtLoginState&) = default;
};

/// A recorded problem and the status shown when it was recorded: it is shown only while that
/// status lasts.
struct OpenAtLoginIssue {
    OpenAtLoginProblem problem = OpenAtLoginProblem::notTurnedOn;
    OpenAtLoginStatus leftStatus;

    friend bool operator==(const OpenAtLoginIssue&, const OpenAtLoginIssue&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::OpenAtLoginProblem> : ov::TokenHash<ov::OpenAtLoginProblem> {};
