#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "core/account/PrivilegedPrompt.h"
#include "core/concurrency/Task.h"
#include "core/link/LinkLocalTracker.h"
#include "ports/link/LinkFacts.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class ClockService;
class DisplayAccountReader;
class LinkInspector;
class LinkLocalAddressService;
class LogSink;
class SystemEventSource;

/// Whether this machine's links carry their IPv6 link-local addresses, as the display shows it.
/// `canRepair`: the user running the program administers this machine (read when the monitor
/// starts), so a repair may be offered. The repair this system has turns IPv6 and address
/// generation back on, so it is offered for that cause only, and only while some service it names
/// is one no network manager keeps.
struct LinkLocalStatus {
    LinkLocalVerdict verdict;
    bool canRepair = false;
    bool isRepairing = false;
    bool repairDidNotHelp = false;
    /// Why the repair that did not help never ran to its end; none when it ran and the addresses
    /// stayed missing, or when no repair failed.
    std::optional<LinkLocalRepairFailure> repairFailure;
    /// The system can ask for the administrator's right (its prompt program is installed); where
    /// it cannot, the repair is not offered and the row says what to run instead.
    bool canAskForAdministrator = true;

    /// The status a monitor holds before it observed anything.
    static LinkLocalStatus initial() { return {LinkLocalVerdict::ok(), true, false, false, std::nullopt, true}; }

    bool offersRepair() const { return canRepair && canAskForAdministrator && !repairable().empty(); }
    /// The services the repair would turn back on: those with IPv6 off that no network manager keeps.
    std::vector<std::string> repairable() const {
        const auto cause = verdict.cause();
        const auto* off = cause ? std::get_if<LinkLocalCause::IPv6Off>(&cause->value) : nullptr;
        return off ? off->repairable() : std::vector<std::string>{};
    }
    bool isMissing() const { return verdict.isMissing(); }
    bool operator==(const LinkLocalStatus&) const = default;
};

/// Watches every classified interface that carries an IPv4 address for its IPv6 link-local address;
/// when one lacks it for 15 s with the same interfaces, names the cause (IPv6 off in a network
/// service, or unknown), publishes it, logs it and records it; it publishes the return as well.
///
/// Promises: brief gaps of a link coming up never warn; the status is published only when it
/// changes; the network services are read only while some interface lacks its address, and it polls
/// (every 5 s) only while a gap is being watched. It changes the system only through `repair`.
/// Without an account reader `canRepair` keeps its first value (true).
///
/// The address service's questions (which network services have IPv6 off, which of them a network
/// manager keeps) may wait on a system service over the bus, so they never run on the monitor's
/// strand: they run through the question runner, one at a time, and their answer comes back as an
/// event. Until it comes, the links are judged with the last answer for the same interfaces (or an
/// unknown cause); a service that has not answered within `questionPatience` is named once in the
/// log, and delays nothing.
class LinkLocalMonitor final : public Actor, public std::enable_shared_from_this<LinkLocalMonitor> {
public:
    static constexpr TimeSpan pollingInterval = TimeSpan::seconds(5);
    static constexpr TimeSpan questionPatience = TimeSpan::seconds(3);

    /// Runs one question to the address service where its waits hold up nothing else.
    using QuestionRunner = std::function<void(std::function<void()> question)>;
    /// A thread of its own for each question, joined when the executor's context ends.
    static QuestionRunner threadPerQuestion(const asio::any_io_executor& executor);

    /// `questions` defaults to `threadPerQuestion` on `executor`.
    static std::shared_ptr<LinkLocalMonitor> make(const asio::any_io_executor& executor,
                                                  std::shared_ptr<LinkInspector> inspector,
                                                  std::shared_ptr<LinkLocalAddressService> addresses,
                                                  std::shared_ptr<DisplayAccountReader> reader,
                                                  std::shared_ptr<SystemEventSource> systemEvents,
                                                  std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                  std::shared_ptr<LogSink> log, QuestionRunner questions = {});

    /// Read without waiting for the actor.
    LinkLocalStatus status() const;
    /// The status now, then every change.
    AsyncQueue<LinkLocalStatus> statuses();
    /// The verdict now, then every change of it (not of the repair's progress): what the
    /// advertisement and the waiting screen follow.
    AsyncQueue<LinkLocalVerdict> verdicts();
    /// Reads whether the user administers this machine, then follows the link facts and the
    /// application's activation; once per monitor.
    void start();
    void stop();
    /// Runs the privileged repair when the status offers one and none runs: a fresh question through
    /// the question runner (which links a network manager keeps now), the address service's batch
    /// behind the administrator prompt, then 20 s to settle and a fresh look at the links. The
    /// outcome is told through the status, the log and analytics; nothing is thrown. It runs in the
    /// caller's task: cancelling that task during the settling wait ends it quietly.
    asio::awaitable<void> repair(const PrivilegedPrompt& prompt);

    static constexpr TimeSpan repairSettling = TimeSpan::seconds(20);

private:
    LinkLocalMonitor(const asio::any_io_executor& executor, std::shared_ptr<LinkInspector> inspector,
                     std::shared_ptr<LinkLocalAddressService> addresses, std::shared_ptr<DisplayAccountReader> reader,
                     std::shared_ptr<SystemEventSource> systemEvents, std::shared_ptr<ClockService> clock,
                     DeviceAnalytics analytics, std::shared_ptr<LogSink> log, QuestionRunner questions);

    /// What the address service answered for one set of lacking interfaces.
    struct Answer {
        std::vector<std::string> lacking;
        SecureNeighborState state;
        LinkLocalCause cause;
    };

    /// The address service's answer for these interfaces; may wait on a system service, so it runs
    /// only through the question runner.
    static Answer question(LinkLocalAddressService& addresses, std::vector<std::string> among);

    // On the strand; none of them suspends.
    void follow();
    void check(const std::optional<LinkFacts>& given);
    void ask();
    void answered(Answer answer);
    void judge(bool networkChanged);
    void report(const LinkLocalVerdict& previous, const std::optional<SecureNeighborState>& state);
    void schedule();
    asio::awaitable<void> repairOnStrand(const PrivilegedPrompt& prompt);
    void updateStatus(const std::function<void(LinkLocalStatus&)>& change);
    void publish(const LinkLocalStatus& status);

    const std::shared_ptr<LinkInspector> inspector_;
    const std::shared_ptr<LinkLocalAddressService> addresses_;
    const std::shared_ptr<DisplayAccountReader> reader_;
    const std::shared_ptr<SystemEventSource> systemEvents_;
    const std::shared_ptr<ClockService> clock_;
    const DeviceAnalytics analytics_;
    const std::shared_ptr<LogSink> log_;
    Broadcast<LinkLocalStatus> statuses_;
    Broadcast<LinkLocalVerdict> verdicts_;

    const QuestionRunner questions_;

    LinkLocalTracker tracker_;
    std::optional<LinkFacts> facts_;
    /// The interfaces lacking their address at the last look, sorted.
    std::vector<std::string> lacking_;
    std::optional<Answer> answer_;
    bool isAsking_ = false;
    /// The question asked has outlasted its patience; said once until it answers.
    bool isUnanswered_ = false;
    Task<void> patience_;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    std::vector<Task<void>> observations_;
    Task<void> polling_;
};

} // namespace ov
