/*
 * Builds the values a display session test feeds in and expects back, and runs them against a real
 * DisplaySessionState. The ev helpers make input events, the act helpers make expected actions,
 * and a Step joins an event and its instant with the numbered actions it must cause. play sends
 * the steps through reduce in order, so the state and its effect ids carry on from one call to the
 * next. Timer events carry the id of the effect that armed them, so the ids in a script matter to
 * its inputs as well as its outputs.
 */
#pragma once

#include "core/session/DisplaySessionState.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ov::testing {

inline MonotonicInstant secondsAt(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }
inline TimeSpan secs(std::int64_t value) { return TimeSpan::seconds(value); }

// Bytes 6 and 8 hold the version 4 and variant bits of a UUID; n goes in the last byte, so equal n
// gives equal ids and different n gives different ones.
inline ConnectionID connection(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    return ConnectionID(Uuid(bytes));
}
// Here n goes in the first byte, so for a nonzero n the bytes differ from those of connection(n).
inline InstallationID installation(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = n;
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    return InstallationID(Uuid(bytes));
}

// The result of make is dereferenced without a check, so pass only pairs it accepts, such as (3,
// 1) or (0, 0).
inline ProtocolVersionRange range(std::int64_t current, std::int64_t oldest) {
    return *ProtocolVersionRange::make(ProtocolVersion{current}, ProtocolVersion{oldest});
}

// The installation id and the name follow from n alone: two calls with n = 1 describe the same
// computer even when their version ranges differ.
inline PeerDescription computerPeer(std::uint8_t n = 1, ProtocolVersionRange versions = range(3, 1)) {
    PeerDescription peer;
    peer.installationID = installation(n);
    peer.name = "Studio " + std::to_string(n);
    peer.role = Role::computer;
    peer.modelFamily = ComputerModelFamily::macStudio;
    peer.protocolVersions = versions;
    return peer;
}

// This display speaks versions 1 to 3, so a peer with range(0, 0) shares none with it.
inline DisplaySessionState macDisplay(bool callsComputer = true, CableState cable = CableState::unknown()) {
    return DisplaySessionState(BuildVersions{AppVersion{}, range(3, 1)}, DeviceKind::computer, std::move(cable), callsComputer);
}

namespace ev {
namespace E = SessionEvents;
inline DisplaySessionEvent greeted(ConnectionID k, LinkKind view = LinkKind::wifi, LinkKind local = LinkKind::wifi,
                                   PeerDescription peer = computerPeer(), bool offersTouch = false) {
    return E::ComputerGreeted{k, ComputerFacts{std::move(peer), view, offersTouch}, local};
}
inline DisplaySessionEvent announced(ConnectionID k, std::uint64_t g) { return E::StreamAnnounced{k, CaptureGeneration(g)}; }
inline DisplaySessionEvent shown(ConnectionID k, std::uint64_t g) { return E::FirstFrameShown{k, CaptureGeneration(g)}; }
inline DisplaySessionEvent ended(ConnectionID k, ConnectionFailure f) { return E::ConnectionEnded{k, f}; }
inline DisplaySessionEvent slept(ConnectionID k) { return E::ComputerScreensSlept{k}; }
inline DisplaySessionEvent notice(ConnectionID k, PeerNotice n) { return E::NoticeReceived{k, n}; }
inline DisplaySessionEvent lock(ConnectionID k, bool locked) { return E::ComputerLockChanged{k, locked}; }
inline DisplaySessionEvent refused(ConnectionID k, PeerRefusal r) { return E::RefusedByComputer{k, r}; }
// Generation 0 is that of a fresh state. It becomes 1 once a session has ended, so a default tag
// then belongs to the session before.
inline DisplaySessionEvent fired(DisplaySessionTimer t, std::uint64_t id, std::uint64_t generation = 0) {
    return E::TimerFired{t, EffectTag{EffectID{id}, SessionStateGeneration(generation)}};
}
// The script chooses the length of the silence: lastHeard at 11 s in an event at 71 s means 60 s
// without traffic.
inline DisplaySessionEvent livenessDue(std::uint64_t id, MonotonicInstant lastHeard) {
    return E::LivenessCheckDue{EffectTag{EffectID{id}, SessionStateGeneration(0)}, lastHeard};
}
} // namespace ev

namespace act {
namespace A = SessionActions;
inline DisplaySessionAction arm(DisplaySessionTimer t, MonotonicInstant at) { return A::ArmTimer{t, at}; }
inline DisplaySessionAction cancel(DisplaySessionTimer t) { return A::CancelTimer{t}; }
inline DisplaySessionAction close(ConnectionID k) { return A::CloseConnection{k}; }
inline DisplaySessionAction cue(ComputerWakeCue c) { return A::FollowComputerWake{std::move(c)}; }
inline DisplaySessionAction onStage() { return cue(ComputerWakeCue::onStage()); }
} // namespace act

/// One scripted input and the effects it must return: tag id and action, in order.
struct Step {
    DisplaySessionEvent event;
    MonotonicInstant at;
    // An empty list is an expectation too: the event must cause no effect.
    std::vector<std::pair<std::uint64_t, DisplaySessionAction>> expected;
};

inline std::string describeAll(const std::vector<DisplaySessionEffect>& effects) {
    std::string text;
    for (const auto& e : effects) {
        text += "  " + e.tag.description() + " " + describe(e.action) + "\n";
    }
    return text;
}

/// Runs the steps in order; each step's effects must match exactly (ids and actions).
inline void play(DisplaySessionState& state, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto effects = state.reduce(steps[i].event, steps[i].at);
        std::vector<std::pair<std::uint64_t, DisplaySessionAction>> got;
        for (const auto& e : effects) {
            got.emplace_back(e.tag.id.value, e.action);
        }
        // Used for the failure text only. Steps hold no generation, so 0 is filled in here, and
        // the comparison below looks at ids and actions alone.
        std::vector<DisplaySessionEffect> wanted;
        for (const auto& [id, action] : steps[i].expected) {
            wanted.push_back({EffectTag{EffectID{id}, SessionStateGeneration(0)}, action});
        }
        // A mismatch does not stop the run. One extra effect shifts the ids after it, so read the
        // first failing step first.
        EXPECT_EQ(got, steps[i].expected) << "step " << i + 1 << "\ngot:\n" << describeAll(effects) << "wanted:\n"
                                          << describeAll(wanted);
    }
}

/// Only the actions, when the ids do not matter to a case.
inline std::vector<DisplaySessionAction> actions(const std::vector<DisplaySessionEffect>& effects) {
    std::vector<DisplaySessionAction> result;
    for (const auto& e : effects) {
        result.push_back(e.action);
    }
    return result;
}

} // namespace ov::testing
