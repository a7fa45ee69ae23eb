#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/peer/RememberedPeer.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/EffectTag.h"
#include "core/session/PeerFarewell.h"
#include "core/session/SessionEndCause.h"
#include "core/time/MonotonicInstant.h"

#include <optional>
#include <variant>

namespace ov {

/// What a session tells the computer-wake service.
struct ComputerWakeCue {
    enum class Kind { pictureLasted, greeted, screensSlept, onStage };
    Kind kind = Kind::greeted;
    std::optional<ConnectionID> connection; ///< for `pictureLasted` only

    static ComputerWakeCue pictureLasted(ConnectionID connection) { return {Kind::pictureLasted, connection}; }
    static ComputerWakeCue greeted() { return {Kind::greeted, std::nullopt}; }
    static ComputerWakeCue screensSlept() { return {Kind::screensSlept, std::nullopt}; }
    static ComputerWakeCue onStage() { return {Kind::onStage, std::nullopt}; }

    friend bool operator==(const ComputerWakeCue&, const ComputerWakeCue&) = default;
};

/// What the performing session does, in the order returned.
namespace SessionActions {
struct Refuse {
    ConnectionID connection;
    friend bool operator==(const Refuse&, const Refuse&) = default;
};
struct CloseConnection {
    ConnectionID connection;
    friend bool operator==(const CloseConnection&, const CloseConnection&) = default;
};
struct LightPanel {
    friend bool operator==(const LightPanel&, const LightPanel&) = default;
};
struct ConfigureReceiver {
    ConnectionID connection;
    CaptureGeneration generation;
    friend bool operator==(const ConfigureReceiver&, const ConfigureReceiver&) = default;
};
struct ConfirmFrameAccepted {
    ConnectionID connection;
    CaptureGeneration generation;
    friend bool operator==(const ConfirmFrameAccepted&, const ConfirmFrameAccepted&) = default;
};
struct RequestPicture {
    ConnectionID connection;
    friend bool operator==(const RequestPicture&, const RequestPicture&) = default;
};
struct SendTimeProbe {
    ConnectionID connection;
    friend bool operator==(const SendTimeProbe&, const SendTimeProbe&) = default;
};
struct AnnounceSleep {
    ConnectionID connection;
    friend bool operator==(const AnnounceSleep&, const AnnounceSleep&) = default;
};
struct SayGoodbye {
    ConnectionID connection;
    PeerFarewell farewell = PeerFarewell::quitting;
    friend bool operator==(const SayGoodbye&, const SayGoodbye&) = default;
};
struct RemovePicture {
    friend bool operator==(const RemovePicture&, const RemovePicture&) = default;
};
struct ResetClockOffset {
    friend bool operator==(const ResetClockOffset&, const ResetClockOffset&) = default;
};
struct RememberComputer {
    RememberedPeer peer;
    friend bool operator==(const RememberComputer&, const RememberComputer&) = default;
};
struct FollowComputerWake {
    ComputerWakeCue cue;
    friend bool operator==(const FollowComputerWake&, const FollowComputerWake&) = default;
};
struct ArmTimer {
    DisplaySessionTimer timer = DisplaySessionTimer::livenessCheck;
    MonotonicInstant at;
    friend bool operator==(const ArmTimer&, const ArmTimer&) = default;
};
struct CancelTimer {
    DisplaySessionTimer timer = DisplaySessionTimer::livenessCheck;
    friend bool operator==(const CancelTimer&, const CancelTimer&) = default;
};
/// Emitted only for a session that showed pictures.
struct SessionEnded {
    DisplaySessionEndCause cause = DisplaySessionEndCause::linkLost;
    friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
};
} // namespace SessionActions

using DisplaySessionAction =
    std::variant<SessionActions::Refuse, SessionActions::CloseConnection, SessionActions::LightPanel,
                 SessionActions::ConfigureReceiver, SessionActions::ConfirmFrameAccepted, SessionActions::RequestPicture,
                 SessionActions::SendTimeProbe, SessionActions::AnnounceSleep, SessionActions::SayGoodbye,
                 SessionActions::RemovePicture, SessionActions::ResetClockOffset, SessionActions::RememberComputer,
                 SessionActions::FollowComputerWake, SessionActions::ArmTimer, SessionActions::CancelTimer,
                 SessionActions::SessionEnded>;

using DisplaySessionEffect = SessionEffect<DisplaySessionAction>;

/// One line per action, for logs and test failure messages: "armTimer(livenessCheck, at: 2000000000 ns)".
std::string describe(const DisplaySessionAction& action);

/// Whether the action is the session's own routine, repeated every few seconds of every session
/// (timers armed and cancelled, clock probes, wake follow-ups): a log tells it only at its most
/// verbose level, so that the level below tells what changed.
bool isRoutine(const DisplaySessionAction& action);

} // namespace ov

/// Hashes the case and, where there is one, the connection; equal actions always hash alike.
template <>
struct std::hash<ov::DisplaySessionAction> {
    std::size_t operator()(const ov::DisplaySessionAction& action) const noexcept {
        std::size_t seed = action.index();
        std::visit(
            [&seed](const auto& a) {
                if constexpr (requires { a.connection; }) {
                    ov::hashCombine(seed, std::hash<ov::ConnectionID>{}(a.connection));
                }
            },
            action);
        return seed;
    }
};
