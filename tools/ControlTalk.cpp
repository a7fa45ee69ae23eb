#include "ControlTalk.h"

#include "wire/control/ClockProbes.h"
#include "wire/control/HealthBeat.h"

#include <algorithm>
#include <thread>

namespace ov::testcomputer {

namespace {

/// Messages kept unread at most; older ones go first (a display says little between two reads).
constexpr std::size_t mostKept = 4096;
/// The connection's receive timeout, after which a display that says nothing counts as gone.
constexpr auto silenceAllowed = std::chrono::seconds(10);

std::uint64_t uptimeNanoseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(ControlTalk::Clock::now().time_since_epoch()).count());
}

} // namespace

void ControlTalk::beatIfDue() {
    if (!beats_ || ended_) {
        return;
    }
    const auto now = Clock::now();
    if (now < nextBeat()) {
        return;
    }
    wire::HealthBeat beat;
    beat.captureRate = captureRate_;
    try {
        control_.sendControl(wire::ControlMessage(beat));
    } catch (const computer::TestComputerConnection::Failure& failure) {
        ended_ = failure.what();
    }
    lastBeat_ = now;
}

void ControlTalk::takeWithin(std::chrono::milliseconds wait) {
    try {
        if (!control_.controlArrivesWithin(wait)) {
            return;
        }
        auto message = control_.receiveControl();
        const std::uint64_t received = uptimeNanoseconds();
        lastHeard_ = Clock::now();
        if (const auto* probe = message.message.as<wire::TimeProbe>()) {
            // With the offset the answers give, the display maps the sound's capture instants onto
            // its own clock and corrects its playout rate.
            control_.sendControl(wire::ControlMessage(wire::TimeReply::answering(*probe, received, uptimeNanoseconds())));
            ++answered_;
            return;
        }
        if (kept_.size() == mostKept) {
            kept_.pop_front();
        }
        kept_.push_back(std::move(message));
    } catch (const computer::TestComputerConnection::Failure& failure) {
        ended_ = failure.what();
    }
}

void ControlTalk::serviceUntil(Clock::time_point until) {
    for (;;) {
        beatIfDue();
        const auto now = Clock::now();
        if (now >= until) {
            return;
        }
        const auto stop = beats_ && !ended_ ? std::min(until, nextBeat()) : until;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(stop - now);
        if (ended_ || wait.count() == 0) {
            // Nothing more to hear, or less than a millisecond to wait: sleep to the instant.
            if (!ended_) {
                takeWithin(std::chrono::milliseconds(0));
            }
            std::this_thread::sleep_until(stop);
        } else {
            takeWithin(wait);
        }
    }
}

std::optional<wire::DecodedControlMessage> ControlTalk::next(Clock::time_point until) {
    for (;;) {
        if (!kept_.empty()) {
            auto message = std::move(kept_.front());
            kept_.pop_front();
            return message;
        }
        if (ended_) {
            throw computer::TestComputerConnection::Failure(*ended_);
        }
        beatIfDue();
        const auto now = Clock::now();
        if (now >= until) {
            return std::nullopt;
        }
        const auto stop = beats_ ? std::min(until, nextBeat()) : until;
        takeWithin(std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(stop - now)));
    }
}

wire::DecodedControlMessage ControlTalk::next() {
    const auto start = Clock::now();
    for (;;) {
        if (auto message = next(Clock::now() + std::chrono::milliseconds(500))) {
            return std::move(*message);
        }
        if (Clock::now() - std::max(start, lastHeard_) >= silenceAllowed) {
            throw computer::TestComputerConnection::Failure("the display ended the connection or stayed silent: nothing for " +
                                                            std::to_string(silenceAllowed.count()) + " s");
        }
    }
}

wire::DecodedControlMessage ControlTalk::nextAsItCame() {
    if (!kept_.empty()) {
        auto message = std::move(kept_.front());
        kept_.pop_front();
        return message;
    }
    return control_.receiveControl();
}

} // namespace ov::testcomputer
