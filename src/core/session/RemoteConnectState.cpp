/*
 * Moves a remote connection from phase to phase as inputs arrive. A usual run goes from `Connect`
 * to a key read, then `KeyRead` to a dial, then stage reports until the picture makes it
 * connected. When a link ends, `ended` picks between going idle, `fail`, `retry` and
 * `retryAfterHandOver`. `isReadingKey` tells whether a key is still awaited, while `lostAt`,
 * `retries` and `handOverSince` decide if and when another attempt is made.
 */
#include "core/session/RemoteConnectState.h"

#include "core/common/HashCombine.h"
#include "core/common/Overloaded.h"
#include "core/session/RemoteLimits.h"

#include <algorithm>
#include <limits>

namespace ov {

namespace {

using Phase = RemoteConnectState::Phase;
using Effect = RemoteConnectState::Effect;

bool isConnecting(const Phase& phase) noexcept { return std::holds_alternative<Phase::Connecting>(phase.value); }

} // namespace

// With `lostAt` empty, `ended` treats the next failure of an attempt as final, so clearing the
// record also withdraws the right to retry.
void RemoteConnectState::resetLossRecord() noexcept {
    lostAt.reset();
    retries = 0;
    handOverSince.reset();
}

// One piece: the table from each input to its step and effect.
std::optional<Effect> RemoteConnectState::reduce(const Input& input, MonotonicInstant now) {
    return std::visit(
        Overloaded{
            [&](const Input::Connect& connect) -> std::optional<Effect> {
                // Idle and failed both accept a new connect; in any other phase it is dropped, so
                // a running attempt is not restarted.
                if (phase.isActive()) {
                    return std::nullopt;
                }
                resetLossRecord();
                isReadingKey = true;
                // The key is requested either way. Only the phase differs, until `KeyRead` moves
                // both cases to connecting.
                if (connect.checksOwner) {
                    phase.value = Phase::CheckingOwner{};
                } else {
                    phase.value = Phase::Connecting{RemoteConnectStage::configuration};
                }
                return Effect{Effect::ReadKey{}};
            },
            [&](const Input::KeyRead&) -> std::optional<Effect> {
                // The flag, not the phase, tells whether an answer is expected. Suspending or
                // cancelling lowers it, so a `KeyRead` that arrives afterwards dials nothing.
                if (!isReadingKey) {
                    return std::nullopt;
                }
                isReadingKey = false;
                phase.value = Phase::Connecting{RemoteConnectStage::configuration};
                return Effect{Effect::Dial{}};
            },
            [&](const Input::CheckCancelled&) -> std::optional<Effect> {
                if (!isReadingKey) {
                    return std::nullopt;
                }
                isReadingKey = false;
                phase.value = Phase::Idle{};
                return Effect{Effect::HangUp{}};
            },
            [&](const Input::Reached& reached) -> std::optional<Effect> {
                auto* connecting = std::get_if<Phase::Connecting>(&phase.value);
                // The connecting phase also covers reading the key, before this attempt has
                // dialled, so the phase alone is not enough to accept a stage report.
                if (connecting == nullptr || isReadingKey) {
                    return std::nullopt;
                }
                if (reached.stage == RemoteConnectStage::picture) {
                    phase.value = Phase::Connected{};
                    resetLossRecord();
                } else {
                    // Progress never moves backwards: a `reach` report that arrives after `secure`
                    // leaves the stage at `secure`.
                    connecting->stage = std::max(connecting->stage, reached.stage);
                }
                return std::nullopt;
            },
            [&](const Input::PictureShown&) -> std::optional<Effect> {
                if (!isConnecting(phase) || isReadingKey) {
                    return std::nullopt;
                }
                phase.value = Phase::Connected{};
                resetLossRecord();
                return std::nullopt;
            },
            [&](const Input::Ended& end) { return ended(end, now); },
            [&](const Input::ReconnectDue&) -> std::optional<Effect> {
                const auto* waiting = std::get_if<Phase::WaitingToReconnect>(&phase.value);
                // An input that comes before `due` is dropped without a new effect, so the caller
                // must send it at or after the instant given in `Reconnect`.
                if (waiting == nullptr || now < waiting->due) {
                    return std::nullopt;
                }
                // The count stops at the largest int, since signed overflow is undefined.
                retries = retries < std::numeric_limits<int>::max() ? retries + 1 : retries;
                phase.value = Phase::Connecting{RemoteConnectStage::configuration};
                isReadingKey = true;
                return Effect{Effect::ReadKey{}};
            },
            [&](const Input::HandOverShown&) -> std::optional<Effect> {
                if (!phase.isActive()) {
                    return std::nullopt;
                }
                // Shown at 100 s, a hand-over is dated 98 s, and its window runs to 278 s.
                handOverSince = now - handOverBackdating;
                return std::nullopt;
            },
            [&](const Input::Suspend&) -> std::optional<Effect> {
                if (!phase.isActive() || std::holds_alternative<Phase::Suspended>(phase.value)) {
                    return std::nullopt;
                }
                phase.value = Phase::Suspended{};
                isReadingKey = false;
                return Effect{Effect::HangUp{}};
            },
            [&](const Input::Resume&) -> std::optional<Effect> {
                if (!std::holds_alternative<Phase::Suspended>(phase.value)) {
                    return std::nullopt;
                }
                // Resuming counts as a loss: setting `lostAt` lets the first failure afterwards be
                // retried, even if no picture had appeared before the suspension.
                lostAt = now;
                retries = 0;
                phase.value = Phase::Connecting{RemoteConnectStage::configuration};
                isReadingKey = true;
                return Effect{Effect::ReadKey{}};
            },
            [&](const Input::Cancel&) -> std::optional<Effect> {
                // Read before the phase is overwritten. Cancelling a failed state only returns it
                // to idle, because `fail` has already asked to hang up.
                const bool wasActive = phase.isActive();
                phase.value = Phase::Idle{};
                isReadingKey = false;
                resetLossRecord();
                if (!wasActive) {
                    return std::nullopt;
                }
                return Effect{Effect::HangUp{}};
            },
        },
        input.value);
}

std::optional<Effect> RemoteConnectState::ended(const Input::Ended& end, MonotonicInstant now) {
    const bool connected = std::holds_alternative<Phase::Connected>(phase.value);
    // While idle, waiting, suspended or failed there is no attempt to end, so a late report after
    // a suspend or cancel starts no retry.
    if (!connected && !isConnecting(phase) && !std::holds_alternative<Phase::CheckingOwner>(phase.value)) {
        return std::nullopt;
    }
    // An end without a failure goes to idle whatever `isFinal` says. Any loss record left behind
    // is cleared by the next `Connect`.
    if (!end.failure) {
        isReadingKey = false;
        phase.value = Phase::Idle{};
        return Effect{Effect::HangUp{}};
    }
    const RemoteFailure failure = *end.failure;
    if (end.isFinal) {
        return fail(failure);
    }
    // Losing a working link starts a new window and a new count from this instant.
    if (connected) {
        lostAt = now;
        retries = 0;
        if (handOverSince && now < *handOverSince + handOverWindow) {
            return retryAfterHandOver(*handOverSince, now);
        }
        // The hand-over is too old to matter. It must be forgotten here, because the later check
        // of `handOverSince` does not test its age.
        handOverSince.reset();
        return retry(failure, now, now);
    }
    if (!lostAt) {
        // The link was never up: a first attempt that fails is not retried.
        return fail(failure);
    }
    if (handOverSince) {
        return retryAfterHandOver(*handOverSince, now);
    }
    return retry(failure, *lostAt, now);
}

// The failure stays in the phase until a `Connect` or `Cancel` replaces it.
std::optional<Effect> RemoteConnectState::fail(RemoteFailure failure) {
    isReadingKey = false;
    resetLossRecord();
    phase.value = Phase::Failed{failure};
    return Effect{Effect::HangUp{}};
}

// The delay runs from `now`, but the limit from `windowReference`. Later failures pass the
// original `lostAt`, so repeated attempts do not extend the window.
std::optional<Effect> RemoteConnectState::retry(RemoteFailure failure, MonotonicInstant windowReference,
                                                MonotonicInstant now) {
    const auto& delays = RemoteLimits::reconnectDelays;
    // The last delay repeats once the list runs out: with four delays, nine retries still give
    // index 3. The list must not be empty, or the subtraction wraps.
    const std::size_t index = std::min(static_cast<std::size_t>(std::max(retries, 0)), delays.size() - 1);
    const MonotonicInstant due = now + delays[index];
    // The planned instant is tested, not the present one, so it gives up at once instead of
    // waiting for an attempt outside the window. An attempt exactly on the edge is allowed.
    if (due > windowReference + RemoteLimits::reconnectWindow) {
        return fail(failure);
    }
    isReadingKey = false;
    phase.value = Phase::WaitingToReconnect{due};
    return Effect{Effect::Reconnect{due}};
}

// The pace depends on the time since the hand-over began, not since the loss, and `retries` plays
// no part.
std::optional<Effect> RemoteConnectState::retryAfterHandOver(MonotonicInstant handOverStart, MonotonicInstant now) {
    const TimeSpan delay = now < handOverStart + RemoteLimits::handOverQuickPeriod ? RemoteLimits::handOverQuickDelay
                                                                                  : RemoteLimits::handOverSlowDelay;
    const MonotonicInstant due = now + delay;
    if (due > handOverStart + handOverWindow) {
        // The computer did not come back over its new path: it is reported offline, whatever the
        // lost link last said.
        return fail(RemoteFailure::computerOffline);
    }
    isReadingKey = false;
    phase.value = Phase::WaitingToReconnect{due};
    return Effect{Effect::Reconnect{due}};
}

} // namespace ov

std::size_t std::hash<ov::RemoteConnectState::Phase>::operator()(const ov::RemoteConnectState::Phase& p) const noexcept {
    using Phase = ov::RemoteConnectState::Phase;
    // Seeding with the variant's index sets apart phases that carry no data; those that do mix it
    // in below.
    std::size_t seed = p.value.index();
    if (const auto* connecting = std::get_if<Phase::Connecting>(&p.value)) {
        ov::hashCombine(seed, std::hash<ov::RemoteConnectStage>{}(connecting->stage));
    } else if (const auto* waiting = std::get_if<Phase::WaitingToReconnect>(&p.value)) {
        ov::hashCombine(seed, std::hash<ov::MonotonicInstant>{}(waiting->due));
    } else if (const auto* failed = std::get_if<Phase::Failed>(&p.value)) {
        ov::hashCombine(seed, std::hash<ov::RemoteFailure>{}(failed->failure));
    }
    return seed;
}

std::size_t std::hash<ov::RemoteConnectState::Input>::operator()(const ov::RemoteConnectState::Input& i) const noexcept {
    using Input = ov::RemoteConnectState::Input;
    std::size_t seed = i.value.index();
    if (const auto* connect = std::get_if<Input::Connect>(&i.value)) {
        ov::hashCombine(seed, std::hash<bool>{}(connect->checksOwner));
    } else if (const auto* reached = std::get_if<Input::Reached>(&i.value)) {
        ov::hashCombine(seed, std::hash<ov::RemoteConnectStage>{}(reached->stage));
    } else if (const auto* ended = std::get_if<Input::Ended>(&i.value)) {
        // An absent failure mixes in a constant, so the empty optional is not dereferenced.
        ov::hashCombine(seed, ended->failure ? std::hash<ov::RemoteFailure>{}(*ended->failure) : 0x9e37U);
        ov::hashCombine(seed, std::hash<bool>{}(ended->isFinal));
    }
    return seed;
}

std::size_t std::hash<ov::RemoteConnectState::Effect>::operator()(const ov::RemoteConnectState::Effect& e) const noexcept {
    std::size_t seed = e.value.index();
    if (const auto* reconnect = std::get_if<ov::RemoteConnectState::Effect::Reconnect>(&e.value)) {
        ov::hashCombine(seed, std::hash<ov::MonotonicInstant>{}(reconnect->at));
    }
    return seed;
}

std::size_t std::hash<ov::RemoteConnectState>::operator()(const ov::RemoteConnectState& s) const noexcept {
    // These are the same five fields that the defaulted equality compares, so equal states hash
    // alike.
    return ov::hashValues(std::hash<ov::RemoteConnectState::Phase>{}(s.phase), s.isReadingKey, s.lostAt, s.retries,
                          s.handOverSince);
}
