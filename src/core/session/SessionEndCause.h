/*
 * Names why sessions end, seen from the computer and from the display, and derives the follow-up
 * from each cause. On the computer's side a cause decides whether automatic connection stays off
 * and which farewell is sent. On the display's side a loss cause says whether the computer is
 * handing over and which end cause results if the session ends. All of these are constexpr
 * functions without state, so a new enumerator needs a decision in each of them.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/session/PeerFarewell.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

/// Why a computer's session with a display ended.
enum class SessionEndCause {
    disconnectedByUser,
    stoppedFromRecordingIndicator,
    cableUnplugged,
    connectionLost,
    displayQuit,
    displayAsleep,
    captureFailed,
    displayRemovedRepeatedly,
    encoderFailed,
    screenRecordingRevoked,
    linkNoLongerAllowed,
    computerAsleep,
    appQuit,
    appUpdating,
    signingIn,
    signingOut,
    restarting,
};
template <>
struct EnumTokens<SessionEndCause> {
    // Seventeen tokens in enumerator order, though the rows do not line up with the enum; count
    // positions when adding one.
    static constexpr std::array<std::string_view, 17> tokens{
        "disconnectedByUser", "stoppedFromRecordingIndicator", "cableUnplugged", "connectionLost", "displayQuit",
        "displayAsleep",      "captureFailed",     "displayRemovedRepeatedly",   "encoderFailed",  "screenRecordingRevoked",
        "linkNoLongerAllowed", "computerAsleep",   "appQuit",          "appUpdating", "signingIn", "signingOut", "restarting"};
};
OV_DECLARE_STORED_ENUM(SessionEndCause);

/// After this end the computer does not connect to that display again by itself.
constexpr bool optsOutOfAutomaticConnection(SessionEndCause cause) noexcept {
    // Causes not listed here return false, a new one included, so it would allow automatic
    // connection unless added.
    return cause == SessionEndCause::disconnectedByUser || cause == SessionEndCause::stoppedFromRecordingIndicator ||
           cause == SessionEndCause::displayRemovedRepeatedly;
}

/// The farewell the computer sends before closing; none where the link is already gone or the
/// display itself ended the session.
constexpr std::optional<PeerFarewell> farewellToDisplay(SessionEndCause cause) noexcept {
    // There is no default label, so compilers that check enum switches can point out a missing
    // case. An unhandled cause would otherwise fall out of the switch and send no farewell.
    switch (cause) {
    case SessionEndCause::disconnectedByUser:
    case SessionEndCause::captureFailed:
    case SessionEndCause::displayRemovedRepeatedly:
    case SessionEndCause::encoderFailed:
    case SessionEndCause::screenRecordingRevoked:
    // Six causes share this farewell, so the display cannot tell from it whether the user
    // disconnected or, say, the encoder failed.
    case SessionEndCause::linkNoLongerAllowed: return PeerFarewell::disconnecting;
    // Kept apart from disconnectedByUser: both opt out of automatic connection, but the display is
    // told something different.
    case SessionEndCause::stoppedFromRecordingIndicator: return PeerFarewell::stoppedSharing;
    case SessionEndCause::computerAsleep: return PeerFarewell::sleeping;
    case SessionEndCause::appQuit: return PeerFarewell::quitting;
    case SessionEndCause::appUpdating: return PeerFarewell::updating;
    case SessionEndCause::signingIn: return PeerFarewell::signingIn;
    case SessionEndCause::signingOut: return PeerFarewell::signingOut;
    case SessionEndCause::restarting: return PeerFarewell::restarting;
    // Listed by name instead of left out, which shows that sending nothing is a decision for these
    // four.
    case SessionEndCause::cableUnplugged:
    case SessionEndCause::connectionLost:
    case SessionEndCause::displayQuit:
    case SessionEndCause::displayAsleep: break;
    }
    return std::nullopt;
}

/// Why a display session ended.
enum class DisplaySessionEndCause {
    computerDisconnected,
    computerStoppedSharing,
    computerQuit,
    computerAsleep,
    cableUnplugged,
    linkLost,
    displayQuit,
    displayAsleep,
    incompatible,
};
template <>
struct EnumTokens<DisplaySessionEndCause> {
    static constexpr std::array<std::string_view, 9> tokens{
        "computerDisconnected", "computerStoppedSharing", "computerQuit", "computerAsleep", "cableUnplugged",
        "linkLost",             "displayQuit",            "displayAsleep", "incompatible"};
};
OV_DECLARE_STORED_ENUM(DisplaySessionEndCause);

/// Why a display session lost its computer while it lingers.
enum class LossCause { linkLost, cableUnplugged, computerQuit, computerAsleep, computerSigningIn, computerSigningOut, computerRestarting };
template <>
struct EnumTokens<LossCause> {
    static constexpr std::array<std::string_view, 7> tokens{"linkLost",          "cableUnplugged",     "computerQuit",
                                                            "computerAsleep",    "computerSigningIn",  "computerSigningOut",
                                                            "computerRestarting"};
};
OV_DECLARE_STORED_ENUM(LossCause);

/// The computer signs a user in or out, or restarts: it is expected back after a longer wait.
constexpr bool isHandOver(LossCause cause) noexcept {
    // linkLost, cableUnplugged, computerQuit and computerAsleep are no hand-over, though
    // computerQuit ends with the same end cause as the three listed here.
    return cause == LossCause::computerSigningIn || cause == LossCause::computerSigningOut ||
           cause == LossCause::computerRestarting;
}

// Translates the reason for lingering into the reason for ending. Seven loss causes become four
// end causes, so the way back is not unique.
constexpr DisplaySessionEndCause displaySessionEndCause(LossCause cause) noexcept {
    switch (cause) {
    case LossCause::linkLost: return DisplaySessionEndCause::linkLost;
    case LossCause::cableUnplugged: return DisplaySessionEndCause::cableUnplugged;
    case LossCause::computerAsleep: return DisplaySessionEndCause::computerAsleep;
    // The end causes have no value for signing in, signing out or restarting; these count as the
    // computer having quit. Call isHandOver on the loss cause beforehand, since the result no
    // longer shows the difference.
    case LossCause::computerQuit:
    case LossCause::computerSigningIn:
    case LossCause::computerSigningOut:
    case LossCause::computerRestarting: break;
    }
    // Also the result for a loss cause added without its own case.
    return DisplaySessionEndCause::computerQuit;
}

} // namespace ov

template <>
struct std::hash<ov::SessionEndCause> : ov::TokenHash<ov::SessionEndCause> {};
template <>
struct std::hash<ov::DisplaySessionEndCause> : ov::TokenHash<ov::DisplaySessionEndCause> {};
template <>
struct std::hash<ov::LossCause> : ov::TokenHash<ov::LossCause> {};
