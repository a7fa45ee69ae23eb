#pragma once

#include "transport/computer/TestComputer.h"
#include "wire/control/ControlMessage.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace ov::testcomputer {

/// The test computer's side of the control connection while it does anything else: it sends a
/// health beat a second (when it beats at all) and answers the display's clock probes at once, so
/// the display neither takes it for a silent computer nor misses its clock, however long it sends
/// sound or frames or waits. Every other message is kept, in order, for `next`, as the connection
/// would have kept it unread. Single-threaded: callers service it between their own sends.
class ControlTalk {
public:
    using Clock = std::chrono::steady_clock;

    /// `beats`: whether health beats go out (a greeted computer's do); `captureRate` is the rate
    /// they state.
    ControlTalk(computer::TestComputerConnection& control, bool beats, std::uint32_t captureRate = 60)
        : control_(control), beats_(beats), captureRate_(captureRate) {}

    void setCaptureRate(std::uint32_t rate) noexcept { captureRate_ = rate; }
    /// The control connection, for what the computer sends on it.
    computer::TestComputerConnection& connection() noexcept { return control_; }

    /// Beats and answers until `until`. A display that ends the connection meanwhile ends the
    /// answering only: the caller goes on, and the next `next` says what happened.
    void serviceUntil(Clock::time_point until);
    /// What is due now, without waiting.
    void serviceNow() { serviceUntil(Clock::now()); }

    /// The next message that is not a clock probe, waiting at most until `until` (none then).
    std::optional<wire::DecodedControlMessage> next(Clock::time_point until);
    /// The next message that is not a clock probe; throws `Failure` when the display ends the
    /// connection or says nothing for as long as the connection's receive timeout.
    wire::DecodedControlMessage next();
    /// The next message as it came, a clock probe too (unanswered): for a caller that counts
    /// every message the display sends first.
    wire::DecodedControlMessage nextAsItCame();

    int probesAnswered() const noexcept { return answered_; }

private:
    void beatIfDue();
    /// Waits up to `wait` for a message and takes it: answers a probe, keeps anything else.
    void takeWithin(std::chrono::milliseconds wait);
    Clock::time_point nextBeat() const noexcept { return lastBeat_ + std::chrono::seconds(1); }

    computer::TestComputerConnection& control_;
    bool beats_;
    std::uint32_t captureRate_;
    // The clock's epoch lies far enough back that the first beat is due at once.
    Clock::time_point lastBeat_{};
    Clock::time_point lastHeard_{};
    std::deque<wire::DecodedControlMessage> kept_;
    std::optional<std::string> ended_;
    int answered_ = 0;
};

} // namespace ov::testcomputer
