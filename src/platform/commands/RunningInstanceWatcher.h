#pragma once

#include "core/concurrency/ClockService.h"
#include "platform/commands/InstanceSocket.h"
#include "ports/system/SystemPorts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ov {

/// Finds the older running copies of this program in this user's session and brings the oldest
/// forward. A copy is a process of this user whose program file (/proc/<pid>/exe) is this program,
/// wherever that file lies (a downloaded copy beside an installed one counts), as `SameProgram`
/// tells, and whose runtime folder ($XDG_RUNTIME_DIR) is this one's: a copy in another session, or
/// a test run with folders of its own, is no copy. Older means started earlier (the kernel's start time),
/// and on equal times the smaller process id. A copy comes forward by a request through the
/// per-user instance socket, which only the copy that holds it answers.
///
/// Holds no state: every call looks afresh. Nothing here throws or logs.
class RunningInstanceWatcher final : public RunningInstances {
public:
    struct Copy {
        pid_t process = 0;
        /// When it started, in clock ticks since boot; none when it cannot be read.
        std::optional<std::uint64_t> launchDate;
        friend bool operator==(const Copy&, const Copy&) = default;
    };
    /// The system operations of bringing a copy forward; `live(socket)` uses the instance socket.
    struct Reopening {
        std::function<bool(pid_t)> isRunning;
        /// True when the copy answered that it comes forward.
        std::function<bool(pid_t)> activate;

        /// A copy comes forward by `request` through the instance socket at `socket`.
        static Reopening live(std::optional<std::filesystem::path> socket,
                              InstanceSocket::Request request = InstanceSocket::Request::forward);
    };

    /// Whether another process's program file is this program. This very file always is; without
    /// a test no other file is.
    using SameProgram = std::function<bool(const std::filesystem::path& program)>;

    /// `runsBesideOtherCopies` sees a copy's arguments; by default no copy runs beside others. The
    /// older copy is brought forward with `request` (forward, or forward with its settings).
    RunningInstanceWatcher(ClockService& clock, std::optional<std::filesystem::path> socket, SameProgram sameProgram,
                           std::function<bool(const std::vector<std::string>&)> runsBesideOtherCopies = {},
                           InstanceSocket::Request request = InstanceSocket::Request::forward);
    RunningInstanceWatcher(ClockService& clock, Copy self, std::function<std::vector<Copy>()> others,
                           std::function<bool(pid_t)> runsBesideOtherCopies, Reopening reopening);

    asio::awaitable<bool> waitUntilNoOlderCopy(TimeSpan timeout) override;
    asio::awaitable<bool> bringOlderCopyForward() override;

    /// Whether `copy` is older than `reference`.
    static bool isOlder(const Copy& copy, const Copy& reference);
    /// The older copies, in the order `others` gave them.
    std::vector<Copy> olderCopies() const;

    /// This process as a copy, and the live list of the other copies.
    static Copy thisCopy();
    static std::vector<Copy> liveOthers(const SameProgram& sameProgram);

private:
    ClockService& clock_;
    Copy this_;
    std::function<std::vector<Copy>()> others_;
    std::function<bool(pid_t)> runsBesideOtherCopies_;
    Reopening reopening_;
};

/// The copies of this session as the instance claim tells them: no other copy runs once this start
/// holds the claim, which it then keeps for the life of the process (`claim`); while another copy
/// holds it, that copy (running, starting or quitting) is asked through the instance socket. Where
/// the claim cannot be kept at all (`unavailable`), a copy runs when one listens at the socket.
///
/// Holds the claim once taken; nothing here throws or logs.
class ClaimedInstance final : public RunningInstances {
public:
    /// `socket`: the instance socket, beside which the claim's lock file is kept. The copy that
    /// runs is asked for `request`; `stop` ends a wait for its answer early.
    ClaimedInstance(ClockService& clock, std::filesystem::path socket,
                    InstanceSocket::Request request = InstanceSocket::Request::forward, std::stop_token stop = {});

    /// True once this start holds the claim, or where the claim cannot be kept, once nobody listens
    /// at the socket; waits up to `timeout` for the copy that holds it to end.
    asio::awaitable<bool> waitUntilNoOlderCopy(TimeSpan timeout) override;
    /// Asks the copy that holds the claim (once it holds its socket) for the request, within a
    /// second and never past the deadline `askUntil` set.
    asio::awaitable<bool> bringOlderCopyForward() override;

    /// No ask runs past `deadline` (on the clock): a start that waits a bounded time waits no longer
    /// however long a stuck copy would keep each ask.
    void askUntil(MonotonicInstant deadline) { askDeadline_ = deadline; }

    /// The claim, once taken, for the caller to keep as long as the program runs.
    std::unique_ptr<InstanceClaim> claim() { return std::move(claim_); }
    /// The process of the copy that answered; none before one did.
    std::optional<pid_t> answeredBy() const noexcept { return answeredBy_; }
    /// The process that holds the claim (or, where it cannot be kept, listens at the socket); none
    /// when it cannot be told.
    std::optional<pid_t> holder() const;
    /// Why the claim cannot be kept here; empty when it can.
    const std::string& unavailable() const noexcept { return unavailable_; }

    /// What keeps the copy that holds the claim from answering, as far as a start can see it.
    enum class HolderCondition {
        /// A signal stopped it (SIGSTOP, or Ctrl+Z in its terminal): it answers once it goes on.
        stopped,
        /// It holds the claim without its socket (it has not opened it yet, or has let it go on its
        /// way out), or it said that it is quitting.
        startingOrQuitting,
        /// It runs and holds its socket but did not answer: stuck, or swamped.
        notAnswering,
    };
    /// Looked at afresh: the holder's state in /proc, its socket and its last answer.
    HolderCondition holderCondition() const;

private:
    ClockService& clock_;
    std::filesystem::path socket_;
    InstanceSocket::Request request_;
    std::stop_token stop_;
    std::optional<MonotonicInstant> askDeadline_;
    std::unique_ptr<InstanceClaim> claim_;
    std::string unavailable_;
    std::optional<pid_t> answeredBy_;
    /// The holder closed the last ask without an answer, as a copy that is quitting does.
    bool lastAskDeclined_ = false;
};

/// A process's argument list, its program name first; empty when it cannot be read.
struct ProcessArguments {
    static std::vector<std::string> of(pid_t pid);
};

/// What /proc says of a process's state.
struct ProcessState {
    /// Whether a signal stopped the process (state "T"); false for one that runs, sleeps or ended.
    static bool isStopped(pid_t pid);
};

} // namespace ov
