#pragma once

#include "computer/core/session/ComputerAttempt.h"
#include "computer/core/session/ComputerSessionPhase.h"
#include "computer/core/session/ComputerSessionVocabulary.h"
#include "core/common/EnumTokens.h"
#include "core/peer/AppVersion.h"
#include "core/time/MonotonicInstant.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

/// What the computer knows about one display when it judges an automatic connection.
struct AutomaticConnectionFacts {
    DisplayPresence previousPresence;
    DisplayPresence presence;
    ComputerSessionPhase phase;
    bool isOptedOut = false;
    bool isRemembered = false;
    bool isDisabled = false;
    bool isListedForChoice = false;
    MonotonicInstant launchedAt;
    AppVersion localBuild;
    std::optional<AppVersion> displayBuild;
    bool reconnectsAfterStop = false;
    std::optional<LinkKind> expectedLink;
    bool isCalled = false;

    friend bool operator==(const AutomaticConnectionFacts&, const AutomaticConnectionFacts&) = default;
};

/// What stops an automatic connection.
enum class AutomaticConnectionHold {
    disabled,
    listedForChoice,
    optedOut,
    alreadyTrying,
    otherBuildFlavour,
    notReachable,
    alreadyOnCable,
    alreadyTriedThisRun,
    notRemembered,
    launchSettling,
    outsideLaunchWindow,
};
template <>
struct EnumTokens<AutomaticConnectionHold> {
    static constexpr std::array<std::string_view, 11> tokens{
        "disabled",      "listedForChoice",     "optedOut",      "alreadyTrying",  "otherBuildFlavour",
        "notReachable",  "alreadyOnCable",      "alreadyTriedThisRun", "notRemembered", "launchSettling",
        "outsideLaunchWindow"};
};
OV_DECLARE_STORED_ENUM(AutomaticConnectionHold);

struct AutomaticConnectionDecision {
    std::optional<AutomaticConnectionReason> reason; ///< present: `connect`
    AutomaticConnectionHold hold = AutomaticConnectionHold::disabled; ///< `hold` only

    static constexpr AutomaticConnectionDecision connect(AutomaticConnectionReason r) noexcept { return {r, {}}; }
    static constexpr AutomaticConnectionDecision holdBy(AutomaticConnectionHold h) noexcept { return {std::nullopt, h}; }
    constexpr bool connects() const noexcept { return reason.has_value(); }

    friend constexpr bool operator==(const AutomaticConnectionDecision& a, const AutomaticConnectionDecision& b) noexcept {
        return a.reason == b.reason && (a.reason || a.hold == b.hold);
    }
};

/// Whether the computer connects to a display without being asked, for which reason, or which hold
/// stops it. Reads no clock: the current instant comes in.
struct AutomaticConnectionPolicy {
    AutomaticConnectionPolicy() = delete;

    static AutomaticConnectionDecision decision(const AutomaticConnectionFacts& facts, MonotonicInstant now);
    static bool refusesCall(const AutomaticConnectionFacts& facts);
    /// Development builds only meet development builds; an unknown display build counts as a release.
    static bool admitsAutomaticSession(const AppVersion& local, const std::optional<AppVersion>& display);
    static std::optional<MonotonicInstant> launchWindowOpening(MonotonicInstant launchedAt, MonotonicInstant now);
};

} // namespace ov

template <>
struct std::hash<ov::AutomaticConnectionHold> : ov::TokenHash<ov::AutomaticConnectionHold> {};
template <>
struct std::hash<ov::AutomaticConnectionDecision> {
    std::size_t operator()(const ov::AutomaticConnectionDecision& d) const noexcept {
        return d.reason ? ov::hashValues(0, *d.reason) : ov::hashValues(1, d.hold);
    }
};
