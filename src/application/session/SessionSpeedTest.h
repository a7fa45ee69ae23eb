#pragma once

#include "application/handshake/BurstArrivalRecorder.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/SessionHandshake.h"
#include "application/session/SessionStatus.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/logging/LogSink.h"
#include "core/session/ReconnectPolicy.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/SpeedTestMessages.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

namespace session {
class VideoStreamRouter;
} // namespace session

/// What the speed test asks of the session it runs in.
class SessionSpeedTestHost {
public:
    /// Whether the connection is adopted and its handshake accepted the computer.
    virtual bool acceptsComputerOn(const ConnectionID& connection) const = 0;
    /// The connection's video stream `index`, or null while it has none.
    virtual session::VideoStreamRouter* videoStream(const ConnectionID& connection, std::uint8_t index) = 0;
    /// False (and a warning logged) when the message could not be sent.
    virtual bool send(const wire::ControlMessage& message, const ConnectionID& connection) = 0;

protected:
    ~SessionSpeedTestHost() = default;
};

/// The computer's speed test: at most one run at a time, on one connection. A run waits up to
/// `burstStreamWait` for the video stream its bursts use, times the bursts that stream carries, and
/// ends with exactly one report to the computer (completed, cancelled or refused), except when its
/// connection is forgotten, which ends it without one.
///
/// Promises: the stream's larger burst frames are allowed only while the run records it; a run
/// replaced by a newer one, or whose stream is replaced, reports what it timed as cancelled.
/// Not thread-safe: the session calls it on its strand, and its overdue wait runs there too.
/// `host`, `clock`, `log` and `mailbox` are the session's and outlive this; `stop` cancels the wait.
class SessionSpeedTest {
public:
    /// Where a run takes place, what it asked for, its burst recorder once the bursts' stream is
    /// known, and the bursts timed so far.
    struct Run {
        ConnectionID connection;
        wire::SpeedTestStart start;
        std::shared_ptr<BurstArrivalRecorder> recorder;
        std::int64_t received = 0;
        Task<void> overdue;
    };
    /// How long a started test waits for the video stream its bursts use.
    static constexpr TimeSpan burstStreamWait = ReconnectPolicy::dialDeadline;

    SessionSpeedTest(asio::any_io_executor strand, std::shared_ptr<ClockService> clock, LogSink& log,
                     std::shared_ptr<DisplaySessionMailbox> mailbox, SessionSpeedTestHost& host);

    const std::optional<Run>& run() const noexcept { return run_; }
    /// The bursts timed of those asked for; none without a run.
    std::optional<ProgressFraction> progress() const;

    /// The computer starts a run on `connection` (a running one ends as cancelled), or cancels one.
    asio::awaitable<void> respond(const session::Reading::SpeedTestStarted& reading, const ConnectionID& connection);
    asio::awaitable<void> respond(const session::Reading::SpeedTestCancelled& reading, const ConnectionID& connection);
    /// The recorder's reports of the bursts, and the end of the wait for the bursts' stream.
    asio::awaitable<void> handle(const SessionInputs::Bursts& input);
    asio::awaitable<void> handle(const SessionInputs::BurstStreamOverdue& input);
    /// The connection's stream `index` is about to be replaced: a run timing it ends with what it timed.
    void streamReplaced(const ConnectionID& connection, std::uint8_t index);
    /// The connection's stream `index` arrived: a run waiting for it begins its bursts.
    void streamArrived(const ConnectionID& connection, std::uint8_t index);
    /// The run's connection is forgotten: the run ends without a report.
    void connectionForgotten(const ConnectionID& connection);
    void stop();

private:
    void beginBursts();
    void finish(wire::WireSpeedTestOutcome outcome, std::vector<wire::SpeedTestArrival> arrivals);

    asio::any_io_executor strand_;
    // Shared: the overdue sleeper keeps both, and the burst recorder's reports, made on the frame
    // receiver's thread, keep the mailbox.
    std::shared_ptr<ClockService> clock_;
    LogSink& log_;
    std::shared_ptr<DisplaySessionMailbox> mailbox_;
    SessionSpeedTestHost& host_;
    std::optional<Run> run_;
};

} // namespace ov
