#pragma once

#include "core/link/CableState.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"
#include "core/quality/QualityLevel.h"
#include "core/session/ConnectionLiveness.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/session/DisplaySessionAction.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/EffectTag.h"
#include "core/session/MobileStatus.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/SessionEndCause.h"
#include "core/session/StagePhase.h"
#include "core/session/TimerBook.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <vector>

namespace ov {

struct LingerTiming {
    LingerTiming() = delete;
    static constexpr TimeSpan quietPeriod = TimeSpan::seconds(2L);
    static constexpr TimeSpan duration = TimeSpan::seconds(10L);
    static constexpr TimeSpan handOver = TimeSpan::seconds(180L);
};

/// The computer's screen lock as seen on one connection; `since` is the capture generation
/// announced when the lock began.
struct ComputerScreenLock {
    enum class Kind { unlocked, locked, unlocking };
    Kind kind = Kind::unlocked;
    std::optional<CaptureGeneration> since;

    static constexpr ComputerScreenLock unlocked() noexcept { return {}; }
    static constexpr ComputerScreenLock locked(std::optional<CaptureGeneration> since) noexcept { return {Kind::locked, since}; }
    static constexpr ComputerScreenLock unlocking(std::optional<CaptureGeneration> since) noexcept {
        return {Kind::unlocking, since};
    }

    friend constexpr bool operator==(const ComputerScreenLock&, const ComputerScreenLock&) = default;
};

/// One greeted connection of the session.
struct DisplayConnection {
    ConnectionID id;
    LinkKind link = LinkKind::unknown;
    ConnectionLiveness liveness;
    std::optional<CaptureGeneration> announced;
    std::optional<CaptureGeneration> shown;
    ComputerScreenLock screenLock;

    /// An unlock waits for a picture of a newer capture configuration than the one locked on,
    /// unless nothing newer than the lock was ever shown.
    void followLock(bool locked) noexcept;

    friend bool operator==(const DisplayConnection&, const DisplayConnection&) = default;
};

/// How a lost computer keeps its place on the stage.
struct DisplayLinger {
    LossCause cause = LossCause::linkLost;
    bool showsOverlay = false;
    LinkKind lostLink = LinkKind::unknown;
    bool isComputerUpdating = false;
    bool computerWentSilent = false;

    friend constexpr bool operator==(const DisplayLinger&, const DisplayLinger&) = default;
};

struct DisplayStage {
    enum class Kind { awaitingComputer, handshaking, refused, streaming, lingering, computerAsleep, ended };
    Kind kind = Kind::awaitingComputer;
    std::optional<UpdateRequirement> refusal;      ///< `refused` only
    std::optional<DisplayLinger> linger;           ///< `lingering` only
    std::optional<DisplaySessionEndCause> endCause; ///< `ended` only

    static constexpr DisplayStage awaitingComputer() noexcept { return {Kind::awaitingComputer}; }
    static constexpr DisplayStage handshaking() noexcept { return {Kind::handshaking}; }
    static constexpr DisplayStage refused(UpdateRequirement r) noexcept { return {Kind::refused, r}; }
    static constexpr DisplayStage streaming() noexcept { return {Kind::streaming}; }
    static constexpr DisplayStage lingering(DisplayLinger l) noexcept { return {Kind::lingering, std::nullopt, l}; }
    static constexpr DisplayStage computerAsleep() noexcept { return {Kind::computerAsleep}; }
    static constexpr DisplayStage ended(DisplaySessionEndCause c) noexcept { return {Kind::ended, std::nullopt, std::nullopt, c}; }

    constexpr bool is(Kind k) const noexcept { return kind == k; }

    friend constexpr bool operator==(const DisplayStage&, const DisplayStage&) = default;
};

/// The whole decision state of one computer's session on the display. `reduce` takes each event
/// with the current instant and returns the actions to perform, in order, each with its own tag;
/// once the session has ended it returns nothing. Pure: no clock, no I/O.
class DisplaySessionState {
public:
    static constexpr TimeSpan lastingPicture = TimeSpan::seconds(30L);

    DisplaySessionState(BuildVersions build, DeviceKind device, CableState cable, bool callsComputer);

    std::vector<DisplaySessionEffect> reduce(const DisplaySessionEvent& event, MonotonicInstant now);

    // Queries read after each input.
    bool isEnded() const noexcept { return stage.is(DisplayStage::Kind::ended); }
    bool isConnecting() const noexcept { return stage.is(DisplayStage::Kind::handshaking); }
    bool keepsPanelAwake() const noexcept;
    bool isComputerUpdating() const noexcept;
    std::optional<ConnectionID> liveConnection() const noexcept;
    std::optional<ConnectionID> shownConnection() const noexcept;
    std::optional<WaitingScreenNotice> waitingNotice() const;
    std::optional<StagePhase> stagePhase() const noexcept;
    std::optional<MobileStatus> mobileStatus() const noexcept;

    BuildVersions build;
    DeviceKind device;
    std::optional<PeerDescription> computer;
    CableState cable;
    std::optional<DisplaySessionEndCause> lastEnd;
    std::optional<DisplaySleepCause> powerRequest;
    bool endedWithSilentComputer = false;
    bool callsComputer;
    DisplayStage stage;
    std::optional<DisplayConnection> live;
    std::optional<DisplayConnection> spare;
    bool hasPicture = false;
    bool hasStreamed = false;
    bool sleptBeforePicture = false;
    bool hasFailedPicture = false;
    std::optional<QualityLevel> suggestedLevel;
    std::optional<UpdateRequirement> endedRefusal;
    EffectTagIssuer tags;
    TimerBook<DisplaySessionTimer> timers;

    friend bool operator==(const DisplaySessionState&, const DisplaySessionState&) = default;

private:
    struct Reduction;
    friend struct Reduction;
};

} // namespace ov

/// Hashes a summary of the state (equal states hash alike; unequal ones may collide).
template <>
struct std::hash<ov::DisplaySessionState> {
    std::size_t operator()(const ov::DisplaySessionState& s) const noexcept {
        std::size_t seed = ov::hashValues(static_cast<int>(s.stage.kind), s.tags, s.timers, s.liveConnection(),
                                          s.spare ? std::optional(s.spare->id) : std::nullopt, s.hasPicture, s.hasStreamed);
        ov::hashCombine(seed, ov::hashValues(s.lastEnd, s.powerRequest, s.endedWithSilentComputer, s.callsComputer));
        return seed;
    }
};
