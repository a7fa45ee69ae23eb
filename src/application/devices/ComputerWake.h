#pragma once

#include "application/devices/ComputerLink.h"
#include "application/devices/DeviceAnalytics.h"
#include "core/logging/ComputerLogs.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/SerialTasks.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/time/WritePacer.h"
#include "core/wake/WakeTarget.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/link/LinkPorts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

class ClockService;
class LogSink;

/// What computer wake reads and writes of the stage.
class ComputerWakeBoard {
public:
    virtual ~ComputerWakeBoard() = default;
    /// The computers on stage at their lock screen now.
    virtual std::unordered_set<InstallationID> lockedComputers() const = 0;
    /// The computers being called, for the stage to show.
    virtual void showCalled(std::unordered_set<InstallationID> computers) = 0;
};

/// Remembers how each computer whose picture lasted can be woken, and calls sleeping computers
/// awake: rounds of wake-on-LAN packets and signed wake calls over one minute, on the networks
/// where each computer was last seen, until it comes back or the round runs out.
///
/// Promises: at most 32 targets, none older than 30 days once the list is next kept or woken; the
/// stored list is loaded before anything is saved over it, and saves reach the store in the order
/// they were made; a computer is called by one round at a time; every call ends `connected`,
/// `noAnswer` or, on `stop`, without an outcome. `isCalling` never waits for the actor.
///
/// What a computer states is taken at most once a second for that computer (`keep` and `forget`
/// alike, the last one wins and is taken when the second ends), and a statement that repeats its
/// stored target writes nothing and says nothing, so a computer that states again and again costs
/// the log and the disk at most a line and a save a second. A repeated target is renewed only once
/// it is a day old, which keeps its 30 days counting from its last use within a day. Every line
/// about one computer goes through that computer's log.
class ComputerWake final : public Actor, public std::enable_shared_from_this<ComputerWake> {
public:
    using AskToWake = std::function<asio::awaitable<void>(std::unordered_set<InstallationID>)>;

    static constexpr double targetLifetime = WakeTargets::standardLifetime;

    static std::shared_ptr<ComputerWake> make(const asio::any_io_executor& executor, ComputerWakePorts ports,
                                              std::shared_ptr<ComputerWakeBoard> board,
                                              std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                              std::shared_ptr<LogSink> log);

    /// The logs of the computers whose sessions are live: the lines a computer's messages cause
    /// here go through its own log.
    ComputerLogs& computerLogs() noexcept { return computerLogs_; }
    /// Starts once, with a seed to sign the calls; without one the service never calls.
    asio::awaitable<void> start(InstallationID display, std::optional<ConnectionIdentitySeed> seed, AskToWake askToWake);
    bool isCalling(InstallationID computer) const;
    /// One empty datagram to each address, so the neighbour table learns the computer.
    asio::awaitable<void> reach(std::vector<PeerIPAddress> addresses);
    /// Keeps or renews the computer's target; returns once the list was saved, or at once when the
    /// computer's last statement was taken less than a second ago (this one is then taken when that
    /// second ends, unless a later one replaces it).
    asio::awaitable<void> keep(InstallationID computer, ComputerWakeStatement statement, std::vector<ComputerLink> seenAt);
    /// Drops the computer's target, paced as `keep` is and in turn with it.
    asio::awaitable<void> forget(InstallationID computer);
    /// Calls every kept computer not in `showing` and not already being called.
    asio::awaitable<void> wakeComputers(std::unordered_set<InstallationID> showing);
    /// Every round ends and every call is dropped without an outcome; statements waiting for the
    /// end of their computer's second are taken at once.
    void stop();
    /// Writes every statement still held, and from now on takes each statement at once, unpaced:
    /// the quit calls it after the goodbyes, so that what a computer stated up to its end (a
    /// "forget me" above all) is stored. Returns once every write it and `stop` started is done.
    asio::awaitable<void> writeHeld();
    void connected(InstallationID computer);
    void pictureShown(InstallationID computer);

    /// The last round started, 0 before any (for tests and diagnostics).
    asio::awaitable<std::int64_t> lastRound();

private:
    std::string counted(CountedNoun noun, std::size_t count) const {
        return ports_.words->count(noun, static_cast<std::int64_t>(count));
    }
    struct Call {
        std::int64_t round = 0;
        bool isAdmitted = false;
        bool wasLocked = false;
    };
    using Calls = std::unordered_map<InstallationID, Call>;
    struct Caller {
        InstallationID display;
        ConnectionIdentitySeed seed;
    };
    /// What a computer stated last: how it is woken and where it is seen, or none to forget it.
    struct Statement {
        std::optional<ComputerWakeStatement> wake;
        std::vector<ComputerLink> seenAt;
    };
    /// A kept target is renewed by a statement that repeats it once it is this old.
    static constexpr double renewalAge = 86'400.0;

    ComputerWake(const asio::any_io_executor& executor, ComputerWakePorts ports, std::shared_ptr<ComputerWakeBoard> board,
                 std::shared_ptr<ClockService> clock, DeviceAnalytics analytics, std::shared_ptr<LogSink> log);

    static asio::awaitable<void> run(std::weak_ptr<ComputerWake> weak, std::shared_ptr<ClockService> clock,
                                     std::int64_t round, MonotonicInstant start);
    asio::awaitable<std::optional<std::vector<WakeTarget>>> step(std::int64_t round);
    asio::awaitable<bool> send(const std::vector<WakeTarget>& due, bool warned);
    std::optional<std::vector<std::uint8_t>> signedCall(const WakeTarget& target) const;
    void endRound(std::int64_t round);
    void finish(InstallationID computer, ComputerWakeOutcome outcome);
    /// Takes the statement now or keeps it for the end of the computer's second.
    asio::awaitable<void> state(InstallationID computer, Statement statement);
    asio::awaitable<void> take(InstallationID computer, Statement statement);
    asio::awaitable<void> keepTarget(InstallationID computer, ComputerWakeStatement statement,
                                     std::vector<ComputerLink> seenAt, std::uint64_t taking);
    asio::awaitable<void> forgetTarget(InstallationID computer);
    std::shared_ptr<LogSink> logOf(InstallationID computer) const;
    asio::awaitable<void> loadOnce();
    asio::awaitable<void> save();
    void publishCalls();

    const ComputerWakePorts ports_;
    const std::shared_ptr<ComputerWakeBoard> board_;
    const std::shared_ptr<ClockService> clock_;
    const DeviceAnalytics analytics_;
    const std::shared_ptr<LogSink> log_;
    ComputerLogs computerLogs_;
    SerialTasks saves_;

    WakeTargets targets_;
    bool isLoaded_ = false;
    std::optional<Caller> caller_;
    AskToWake askToWake_;
    LockedValue<Calls> calls_;
    std::map<std::int64_t, Task<void>> rounds_;
    std::int64_t lastRound_ = 0;
    WritePacer<InstallationID, Statement> statements_;
    /// The tasks that take a kept statement at the end of its computer's second (at most one
    /// waits per computer; finished ones are dropped as new ones start).
    std::vector<Task<void>> dueStatements_;
    /// The tasks that take what `stop` took from the pacer; `writeHeld` waits for them.
    std::vector<Task<void>> stopTakings_;
    /// Set by `writeHeld`: the program is ending, and no statement waits for a second to end.
    bool writesAtOnce_ = false;
    /// The number of the statement each computer has being taken: an earlier one still waiting
    /// for the network when a later one is taken keeps nothing.
    std::unordered_map<InstallationID, std::uint64_t> taking_;
    std::uint64_t lastTaken_ = 0;
};

} // namespace ov
