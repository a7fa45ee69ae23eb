/*
 * Reads /proc to find other running copies of this program, and decides when this start may go on
 * or which older copy to ask to come forward. The anonymous helpers turn the files of one process
 * into its program, runtime folder and state; liveOthers combines them into a list of copies,
 * which RunningInstanceWatcher filters by age afresh on every call. ClaimedInstance answers the
 * same two questions without that scan: its wait tries to take a claim and keeps it, while its ask
 * records who answered or declined, which holderCondition later reads. Both waits poll against a
 * deadline on the shared clock.
 */
#include "platform/commands/RunningInstanceWatcher.h"

#include "platform/commands/DelayedReopen.h"
#include "platform/commands/InstanceSocket.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <fstream>
#include <system_error>

namespace ov {
namespace instance_watcher {
namespace {

/// The most read of a process's argument list or environment.
constexpr std::size_t longestProcessFile = 256 * 1024;

// Fills a fixed buffer and then trims it to what arrived, because files in /proc report a size of
// zero and cannot be measured first. A file that cannot be opened gives an empty string, which
// callers treat as a process that is gone or unreadable.
std::string readBounded(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(longestProcessFile, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::vector<std::string> nulSeparated(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last piece may lack its terminator; min then ends it at the end of the text, and the
        // next start lies past the size, which ends the loop. Empty pieces are dropped: "a\0\0b\0"
        // gives "a" and "b".
        const auto end = std::min(text.find('\0', at), text.size());
        if (end > at) {
            pieces.emplace_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return pieces;
}

std::optional<std::filesystem::path> programOf(const std::string& pid) {
    std::array<char, 4096> buffer{};
    const auto link = "/proc/" + pid + "/exe";
    // readlink writes no terminating NUL, so the path is built from the returned length. Failure,
    // as for a process that has just ended or may not be inspected, gives none.
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    return DelayedReopen::programFile(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::optional<std::string> runtimeFolderOf(const std::string& pid) {
    for (const auto& variable : nulSeparated(readBounded("/proc/" + pid + "/environ"))) {
        if (variable.starts_with("XDG_RUNTIME_DIR=")) {
            // 16 is the length of "XDG_RUNTIME_DIR=". A variable that is set but empty gives an
            // empty string, which differs from none.
            return variable.substr(16);
        }
    }
    return std::nullopt;
}

/// The start time (field 22 of /proc/<pid>/stat), whether the process is a zombie and whether a
/// signal stopped it (state "T"; a debugger's stop, "t", is the debugger's to end).
struct ProcessStat {
    std::optional<std::uint64_t> started;
    bool ended = false;
    bool stopped = false;
};

ProcessStat statOf(const std::string& pid) {
    const auto text = readBounded("/proc/" + pid + "/stat");
    ProcessStat stat;
    // The name in parentheses may itself hold spaces and parentheses, so the last ')' is the one
    // that ends it: in "12 (a) b) S 1" the state is S.
    const auto close = text.rfind(')');
    // An empty text, from a process that has gone, ends up here and counts as ended.
    if (close == std::string::npos) {
        stat.ended = true;
        return stat;
    }
    // After the name: state (field 3), then fields 4 to 22.
    std::vector<std::string_view> fields;
    // Skips the parenthesis and the space after it, so fields[0] is field 3 and fields[19] is
    // field 22, the start time. Splitting stops at 20 pieces, as nothing later is used.
    std::size_t at = close + 2;
    while (at < text.size() && fields.size() < 20) {
        const auto end = std::min(text.find(' ', at), text.size());
        fields.push_back(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
    stat.ended = fields.empty() || fields[0] == "Z" || fields[0] == "X";
    stat.stopped = !fields.empty() && fields[0] == "T";
    if (fields.size() == 20) {
        std::uint64_t value = 0;
        const auto field = fields[19];
        if (std::from_chars(field.data(), field.data() + field.size(), value).ec == std::errc{}) {
            stat.started = value;
        }
    }
    return stat;
}

} // namespace
} // namespace instance_watcher

bool ProcessState::isStopped(pid_t pid) {
    return pid > 0 && instance_watcher::statOf(std::to_string(pid)).stopped;
}

std::vector<std::string> ProcessArguments::of(pid_t pid) {
    return instance_watcher::nulSeparated(instance_watcher::readBounded("/proc/" + std::to_string(pid) + "/cmdline"));
}

RunningInstanceWatcher::Reopening RunningInstanceWatcher::Reopening::live(std::optional<std::filesystem::path> socket,
                                                                         InstanceSocket::Request request) {
    Reopening reopening;
    // Signal 0 delivers nothing and only tests that the process exists and may be signalled. A
    // zombie still passes that test, hence the second look at its state. The check for a positive
    // id comes first because kill takes zero and negative numbers as process groups.
    reopening.isRunning = [](pid_t pid) {
        return pid > 0 && ::kill(pid, 0) == 0 && !instance_watcher::statOf(std::to_string(pid)).ended;
    };
    reopening.activate = [socket, request](pid_t pid) { return socket && InstanceSocket::ask(*socket, request, pid); };
    return reopening;
}

RunningInstanceWatcher::Copy RunningInstanceWatcher::thisCopy() {
    const pid_t self = ::getpid();
    return Copy{self, instance_watcher::statOf(std::to_string(self)).started};
}

std::vector<RunningInstanceWatcher::Copy> RunningInstanceWatcher::liveOthers(const SameProgram& sameProgram) {
    using namespace instance_watcher;
    std::vector<Copy> copies;
    const auto self = std::to_string(::getpid());
    const auto program = programOf(self);
    const auto runtime = runtimeFolderOf(self);
    // Without its own program path there is nothing to compare with, so no copy is reported.
    if (!program) {
        return copies;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto pid = entry.path().filename().string();
        // Process folders have purely numeric names; other entries of /proc, and this process, are
        // skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
            continue;
        }
        struct stat owner {};
        // A process can end between the listing and this call; it is then passed over like one of
        // another user.
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) {
            continue;
        }
        const auto other = programOf(pid);
        if (!other) {
            continue;
        }
        // Another file's identity is asked last, once the process is known to be of this session.
        const bool thisFile = *other == *program;
        // The order matters: the middle test reads the other process's environment, and
        // sameProgram is called only when that matches. Two processes that both lack a runtime
        // folder compare equal.
        if ((!thisFile && !sameProgram) || runtimeFolderOf(pid) != runtime || (!thisFile && !sameProgram(*other))) {
            continue;
        }
        const auto stat = statOf(pid);
        if (!stat.ended) {
            copies.push_back(Copy{static_cast<pid_t>(std::stol(pid)), stat.started});
        }
    }
    return copies;
}

RunningInstanceWatcher::RunningInstanceWatcher(
    ClockService& clock, std::optional<std::filesystem::path> socket, SameProgram sameProgram,
    std::function<bool(const std::vector<std::string>&)> runsBesideOtherCopies, InstanceSocket::Request request)
    : RunningInstanceWatcher(
          clock, thisCopy(), [sameProgram = std::move(sameProgram)] { return liveOthers(sameProgram); },
          [beside = std::move(runsBesideOtherCopies)](pid_t pid) { return beside && beside(ProcessArguments::of(pid)); },
          Reopening::live(std::move(socket), request)) {}

// Takes its view of the system as functions, so the logic runs without /proc or a socket. They are
// called without a check for emptiness, so each must be set.
RunningInstanceWatcher::RunningInstanceWatcher(ClockService& clock, Copy self, std::function<std::vector<Copy>()> others,
                                               std::function<bool(pid_t)> runsBesideOtherCopies, Reopening reopening)
    : clock_(clock), this_(self), others_(std::move(others)), runsBesideOtherCopies_(std::move(runsBesideOtherCopies)),
      reopening_(std::move(reopening)) {}

// Start times decide only when both are known and differ: 500 is older than 700 whatever the ids.
// Otherwise process 1200 is older than 1300. A copy is never older than itself, so two copies
// cannot each yield to the other.
bool RunningInstanceWatcher::isOlder(const Copy& copy, const Copy& reference) {
    if (copy.launchDate && reference.launchDate && *copy.launchDate != *reference.launchDate) {
        return *copy.launchDate < *reference.launchDate;
    }
    return copy.process < reference.process;
}

std::vector<RunningInstanceWatcher::Copy> RunningInstanceWatcher::olderCopies() const {
    std::vector<Copy> older;
    for (const auto& copy : others_()) {
        // The arguments are read only for copies that are older.
        if (isOlder(copy, this_) && !runsBesideOtherCopies_(copy.process)) {
            older.push_back(copy);
        }
    }
    return older;
}

// Looks before it checks the time, so even a zero timeout gets one look. The last sleep is cut to
// the deadline: with 500 ms the looks fall at about 0, 200, 400 and 500 ms.
asio::awaitable<bool> RunningInstanceWatcher::waitUntilNoOlderCopy(TimeSpan timeout) {
    const auto deadline = clock_.now() + timeout;
    for (;;) {
        if (olderCopies().empty()) {
            co_return true;
        }
        const auto now = clock_.now();
        if (now >= deadline) {
            co_return false;
        }
        try {
            co_await clock_.sleep(std::min(deadline, now + TimeSpan::milliseconds(200)));
        } catch (const std::system_error&) {
            co_return olderCopies().empty();  // cancelled: one last look
        }
    }
}

asio::awaitable<bool> RunningInstanceWatcher::bringOlderCopyForward() {
    const auto older = olderCopies();
    if (older.empty()) {
        co_return false;
    }
    auto oldest = older.front();
    for (const auto& copy : older) {
        if (isOlder(copy, oldest)) {
            oldest = copy;
        }
    }
    // The copy may have ended since it was listed, and there is then nobody to ask.
    if (!reopening_.isRunning(oldest.process)) {
        co_return false;
    }
    // Here a copy is not started again to bring it forward (that would start another copy): it is
    // asked, and counts as forward only when it answered and still runs.
    co_return reopening_.activate(oldest.process) && reopening_.isRunning(oldest.process);
}

ClaimedInstance::ClaimedInstance(ClockService& clock, std::filesystem::path socket, InstanceSocket::Request request,
                                 std::stop_token stop)
    : clock_(clock), socket_(std::move(socket)), request_(request), stop_(std::move(stop)) {}

asio::awaitable<bool> ClaimedInstance::waitUntilNoOlderCopy(TimeSpan timeout) {
    const auto deadline = clock_.now() + timeout;
    for (;;) {
        // Tried again on each round until the claim is taken or a reason for its being unavailable
        // is stored. That reason is final: later rounds only look for a listener.
        if (!claim_ && unavailable_.empty()) {
            auto attempt = InstanceClaim::attempt(socket_);
            claim_ = std::move(attempt.claim);
            unavailable_ = std::move(attempt.unavailable);
        }
        if (claim_ || (!unavailable_.empty() && !InstanceSocket::listener(socket_))) {
            co_return true;
        }
        const auto now = clock_.now();
        if (now >= deadline) {
            co_return false;
        }
        try {
            co_await clock_.sleep(std::min(deadline, now + TimeSpan::milliseconds(100)));
        } catch (const std::system_error&) {
            // A cancelled wait gives false without another attempt at the claim.
            co_return false;
        }
    }
}

// The ask is a plain call that is not awaited, so it occupies the calling thread for up to the
// limit.
asio::awaitable<bool> ClaimedInstance::bringOlderCopyForward() {
    auto limit = std::chrono::milliseconds(1000);
    if (askDeadline_) {
        const auto left = *askDeadline_ - clock_.now();
        // With 300 ms left the limit is 300 ms, with 5 s left it stays at 1000 ms, and a deadline
        // already past is raised from negative to 0, which skips the ask below.
        limit = std::min(limit, std::chrono::milliseconds(
                                    std::max<std::int64_t>(static_cast<std::int64_t>(left.milliseconds()), 0)));
    }
    pid_t holder = 0;
    if (claim_ || limit.count() == 0 || stop_.stop_requested()) {
        co_return false;
    }
    bool declined = false;
    const bool answered = InstanceSocket::ask(socket_, request_, std::nullopt, &holder, limit, stop_, &declined);
    // Overwritten by each ask made, so an earlier refusal does not outlast a later ask. The early
    // return above leaves it as it was.
    lastAskDeclined_ = declined;
    if (!answered) {
        co_return false;
    }
    answeredBy_ = holder;
    co_return true;
}

// None while this object holds the claim, as there is no other holder then. The claim's own record
// is preferred, and the socket's listener is the fallback when that names nobody or the claim is
// unavailable.
std::optional<pid_t> ClaimedInstance::holder() const {
    if (claim_) {
        return std::nullopt;
    }
    if (unavailable_.empty()) {
        if (auto named = InstanceClaim::holder(socket_)) {
            return named;
        }
    }
    return InstanceSocket::listener(socket_);
}

ClaimedInstance::HolderCondition ClaimedInstance::holderCondition() const {
    // Checked first because a stopped process can still hold its socket and would otherwise pass
    // for one that is not answering.
    if (const auto process = holder(); process && ProcessState::isStopped(*process)) {
        return HolderCondition::stopped;
    }
    // A holder without its socket has not opened it yet, or has let it go on its way out.
    if (lastAskDeclined_ || !InstanceSocket::listener(socket_)) {
        return HolderCondition::startingOrQuitting;
    }
    return HolderCondition::notAnswering;
}

} // namespace ov
