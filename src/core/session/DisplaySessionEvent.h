/*
 * Defines the inputs of a display session: plain value types joined in one variant, which
 * `DisplaySessionState::reduce` takes one at a time together with the current instant. Most events
 * name the connection they came from, and the reducer compares that id with its live and spare
 * connections to decide whether the event counts. Timer events carry a tag instead, which ties a
 * firing to the effect that armed the timer.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/identity/Generation.h"
#include "core/identity/Identifier.h"
#include "core/link/CableState.h"
#include "core/link/LinkKind.h"
#include "core/session/ComputerFacts.h"
#include "core/session/ConnectionFailure.h"
#include "core/session/EffectTag.h"
#include "core/session/PeerFarewell.h"
#include "core/session/TouchSessionSettings.h"
#include "core/time/MonotonicInstant.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>
#include <variant>

namespace ov {

using CaptureGeneration = Generation<GenerationSubject::CaptureConfiguration>;

/// Why a computer asks the display to sleep.
enum class DisplaySleepCause { computerAsleep, computerShutDown };

/// The four timers a display session arms.
enum class DisplaySessionTimer { livenessCheck, lingerQuiet, lingerEnd, pictureLasted };
// The names stand in the order of the enumerators: `lingerEnd` has the value 2 and its name is at
// index 2. A new timer needs its name at the matching place and a larger array size. The
// specialization must come before any use that would instantiate the primary template for this
// enum.
template <>
struct EnumTokens<DisplaySessionTimer> {
    static constexpr std::array<std::string_view, 4> tokens{"livenessCheck", "lingerQuiet", "lingerEnd", "pictureLasted"};
};
OV_DECLARE_STORED_ENUM(DisplaySessionTimer);

/// Everything that happens to a computer's session on the display, as the reducer takes it.
namespace SessionEvents {
struct ComputerGreeted {
    ConnectionID connection;
    ComputerFacts facts;
    // The display's own view of the link. The reducer weighs it against `facts.linkView` and keeps
    // the one of lower rank.
    LinkKind localLink = LinkKind::unknown;
    friend bool operator==(const ComputerGreeted&, const ComputerGreeted&) = default;
};
// On a spare connection this is the event that makes it the live one.
struct StreamAnnounced {
    ConnectionID connection;
    CaptureGeneration generation;
    friend bool operator==(const StreamAnnounced&, const StreamAnnounced&) = default;
};
struct FirstFrameShown {
    ConnectionID connection;
    // Must equal the generation last announced on the live connection; otherwise the reducer
    // ignores the event.
    CaptureGeneration generation;
    friend bool operator==(const FirstFrameShown&, const FirstFrameShown&) = default;
};
struct RefusedByComputer {
    ConnectionID connection;
    PeerRefusal refusal;
    friend bool operator==(const RefusedByComputer&, const RefusedByComputer&) = default;
};
struct NoticeReceived {
    ConnectionID connection;
    // Either says the computer is awake or carries a farewell; the reducer reads the farewell
    // whenever the notice is not an awake one.
    PeerNotice notice;
    friend bool operator==(const NoticeReceived&, const NoticeReceived&) = default;
};
struct ComputerScreensSlept {
    ConnectionID connection;
    friend bool operator==(const ComputerScreensSlept&, const ComputerScreensSlept&) = default;
};
struct ComputerLockChanged {
    ConnectionID connection;
    bool locked = false;
    friend bool operator==(const ComputerLockChanged&, const ComputerLockChanged&) = default;
};
struct ConnectionEnded {
    ConnectionID connection;
    ConnectionFailure failure{ConnectionFailure::Kind::linkLost};
    friend bool operator==(const ConnectionEnded&, const ConnectionEnded&) = default;
};
struct PictureFailed {
    ConnectionID connection;
    friend bool operator==(const PictureFailed&, const PictureFailed&) = default;
};
struct SessionSettingsReceived {
    ConnectionID connection;
    TouchSessionSettings settings;
    friend bool operator==(const SessionSettingsReceived&, const SessionSettingsReceived&) = default;
};
// Only recorded by the reducer, and only for the live connection while it is handshaking or once
// the session has shown pictures. It does not change the stage by itself.
struct PowerRequested {
    ConnectionID connection;
    DisplaySleepCause cause = DisplaySleepCause::computerAsleep;
    friend bool operator==(const PowerRequested&, const PowerRequested&) = default;
};
struct CableChanged {
    CableState cable;
    friend bool operator==(const CableChanged&, const CableChanged&) = default;
};
struct DisplayWillSleep {
    friend bool operator==(const DisplayWillSleep&, const DisplayWillSleep&) = default;
};
struct QuitRequested {
    /// What the computer is told on the way out: a quit for an update or a log-out says so.
    PeerFarewell farewell = PeerFarewell::quitting;
    friend bool operator==(const QuitRequested&, const QuitRequested&) = default;
};
struct TimerFired {
    DisplaySessionTimer timer = DisplaySessionTimer::livenessCheck;
    // The tag of the `ArmTimer` effect that set this timer, so that a late firing can be told from
    // the current one.
    EffectTag tag;
    friend bool operator==(const TimerFired&, const TimerFired&) = default;
};
/// The liveness timer fired; `lastHeard` is the last instant anything arrived on the live connection.
struct LivenessCheckDue {
    EffectTag tag;
    // Taken into the connection's liveness before silence is judged, so traffic that came after
    // the last check still counts.
    MonotonicInstant lastHeard;
    friend bool operator==(const LivenessCheckDue&, const LivenessCheckDue&) = default;
};
} // namespace SessionEvents

using DisplaySessionEvent =
    std::variant<SessionEvents::ComputerGreeted, SessionEvents::StreamAnnounced, SessionEvents::FirstFrameShown,
                 SessionEvents::RefusedByComputer, SessionEvents::NoticeReceived, SessionEvents::ComputerScreensSlept,
                 SessionEvents::ComputerLockChanged, SessionEvents::ConnectionEnded, SessionEvents::PictureFailed,
                 SessionEvents::SessionSettingsReceived, SessionEvents::PowerRequested, SessionEvents::CableChanged,
                 SessionEvents::DisplayWillSleep, SessionEvents::QuitRequested, SessionEvents::TimerFired,
                 SessionEvents::LivenessCheckDue>;

} // namespace ov
