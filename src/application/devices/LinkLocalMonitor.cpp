/*
 * Watches which interfaces lack their IPv6 link-local address and turns that into a published
 * status, log lines and analytics, with a privileged repair on request. Link facts, application
 * activation and a polling timer lead into check(), which works out the lacking interfaces, may
 * send a question to the address service, and calls judge(). judge() feeds the tracker, publishes
 * the outcome and lets schedule() start or end the polling. The monitor's mutable fields belong to
 * its strand: the question runs elsewhere and its answer is posted back, so those fields need no
 * lock. Long-lived tasks hold the monitor weakly and lock it after each wait.
 */
#include "application/devices/LinkLocalMonitor.h"

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/ContextThreads.h"
#include "core/logging/LogSink.h"
#include "ports/account/DisplayAccountPorts.h"
#include "ports/link/LinkPorts.h"
#include "ports/system/SystemPorts.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

namespace {

// Puts the separator in only once some text exists, so {"eth0", "wlan0"} with ", " gives "eth0,
// wlan0", a single name stands alone and an empty list gives an empty string.
std::string joinedLinkNames(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

} // namespace

// Touches no monitor field, which is what lets it run on another thread. The answer keeps its own
// copy of the names asked about, so that the strand can later tell whether it still fits the
// links.
LinkLocalMonitor::Answer LinkLocalMonitor::question(LinkLocalAddressService& addresses, std::vector<std::string> among) {
    Answer answer{among, addresses.secureNeighborState(), LinkLocalCause::unknown()};
    // The names may be moved here because the answer above has already copied them.
    auto services = addresses.servicesWithIPv6Off(std::move(among));
    if (services.empty()) {
        // With no service that has IPv6 off, the cause is taken from the secure neighbor state
        // read above.
        answer.cause = answer.state.cause();
    } else {
        auto managed = addresses.managedServices(services);
        // The second lookup is made just for services a network manager keeps; with none of those
        // it is skipped and the list stays empty.
        auto networkd = managed.empty() ? std::vector<NetworkdService>{} : addresses.networkdServices(managed);
        answer.cause = LinkLocalCause::ipv6Off(std::move(services), std::move(managed), std::move(networkd));
    }
    return answer;
}

LinkLocalMonitor::QuestionRunner LinkLocalMonitor::threadPerQuestion(const asio::any_io_executor& executor) {
    return [executor](std::function<void()> question) {
        ContextThreads::start(executor, "ov-link-local", std::move(question));
    };
}

std::shared_ptr<LinkLocalMonitor> LinkLocalMonitor::make(const asio::any_io_executor& executor,
                                                         std::shared_ptr<LinkInspector> inspector,
                                                         std::shared_ptr<LinkLocalAddressService> addresses,
                                                         std::shared_ptr<DisplayAccountReader> reader,
                                                         std::shared_ptr<SystemEventSource> systemEvents,
                                                         std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                         std::shared_ptr<LogSink> log, QuestionRunner questions) {
    // An empty std::function would throw when called, so the default runner is put in before
    // construction.
    if (!questions) {
        questions = threadPerQuestion(executor);
    }
    // The constructor is private, so std::make_shared cannot reach it. A shared_ptr has to own the
    // object before start() runs, because shared_from_this() and weak_from_this() depend on that
    // owner.
    return std::shared_ptr<LinkLocalMonitor>(new LinkLocalMonitor(
        executor, std::move(inspector), std::move(addresses), std::move(reader), std::move(systemEvents),
        std::move(clock), std::move(analytics), std::move(log), std::move(questions)));
}

// Both broadcasts are seeded with the initial status and its verdict, so a latest value exists
// from the beginning; status(), updateStatus() and judge() dereference it without a check.
LinkLocalMonitor::LinkLocalMonitor(const asio::any_io_executor& executor, std::shared_ptr<LinkInspector> inspector,
                                   std::shared_ptr<LinkLocalAddressService> addresses,
                                   std::shared_ptr<DisplayAccountReader> reader,
                                   std::shared_ptr<SystemEventSource> systemEvents, std::shared_ptr<ClockService> clock,
                                   DeviceAnalytics analytics, std::shared_ptr<LogSink> log, QuestionRunner questions)
    : Actor(executor), inspector_(std::move(inspector)), addresses_(std::move(addresses)), reader_(std::move(reader)),
      systemEvents_(std::move(systemEvents)), clock_(std::move(clock)), analytics_(std::move(analytics)),
      log_(std::move(log)),
      statuses_(Broadcast<LinkLocalStatus>::withLatest(LinkLocalStatus::initial(), StreamBuffering::bufferingNewest(1))),
      verdicts_(Broadcast<LinkLocalVerdict>::withLatest(LinkLocalStatus::initial().verdict,
                                                        StreamBuffering::bufferingNewest(1))),
      questions_(std::move(questions)) {}

LinkLocalStatus LinkLocalMonitor::status() const { return *statuses_.latest(); }

AsyncQueue<LinkLocalStatus> LinkLocalMonitor::statuses() { return statuses_.makeStream(); }

AsyncQueue<LinkLocalVerdict> LinkLocalMonitor::verdicts() { return verdicts_.makeStream(); }

void LinkLocalMonitor::start() {
    // The whole start runs on the strand, so two calls cannot both find hasStarted_ false: the
    // second sees the flag and returns.
    Actor::post([self = shared_from_this()] {
        if (self->hasStarted_) {
            return;
        }
        self->hasStarted_ = true;
        // A file's presence, read at once: no repair is offered that could never be asked for.
        if (!self->addresses_->canAskForAdministrator()) {
            self->log_->info(LogCategory::link, "pkexec is not installed, so no link-local repair is offered: "
                                                "the Permissions page names the command to run instead");
            self->updateStatus([](LinkLocalStatus& status) { status.canAskForAdministrator = false; });
        }
        // Without a reader there is nothing to wait for, so following begins at once and canRepair
        // is left as it was seeded.
        if (!self->reader_) {
            self->follow();
            return;
        }
        // The administrator flag comes first, so that no status offers a repair it should not.
        self->observations_.push_back(
            self->spawn([weak = self->weak_from_this(), reader = self->reader_]() -> asio::awaitable<void> {
                const auto user = co_await reader->currentUser();
                auto monitor = weak.lock();
                // stop() may have run while the user was being read. Going on to follow() would
                // then fill observations_ again after it had been cleared.
                if (!monitor || monitor->isStopped_) {
                    co_return;
                }
                monitor->updateStatus([&user](LinkLocalStatus& status) { status.canRepair = user.isAdministrator; });
                monitor->follow();
            }));
    });
}

// Starts two independent watchers. Both streams are opened here, while the tasks are being
// created, and each watcher ends when its stream does.
void LinkLocalMonitor::follow() {
    observations_.push_back(
        spawn([weak = weak_from_this(), updates = inspector_->factUpdates()]() mutable -> asio::awaitable<void> {
            for (;;) {
                auto facts = co_await updates.next();
                if (!facts) {
                    co_return;
                }
                if (auto monitor = weak.lock()) {
                    monitor->check(*facts);
                }
            }
        }));
    observations_.push_back(
        spawn([weak = weak_from_this(), events = systemEvents_->events()]() mutable -> asio::awaitable<void> {
            for (;;) {
                const auto event = co_await events.next();
                if (!event) {
                    co_return;
                }
                if (!std::holds_alternative<SystemEvent::AppBecameActive>(event->value)) {
                    continue;
                }
                if (auto monitor = weak.lock()) {
                    // Activation brings no new facts, so the last ones are judged again. If
                    // interfaces are lacking, this also asks the address service afresh, which
                    // picks up a setting changed while the user was in another application.
                    monitor->check(std::nullopt);
                }
            }
        }));
}

void LinkLocalMonitor::stop() {
    // Stopping is posted too, so it takes effect in turn with other work on the strand and not
    // before this call returns. A question already handed to the runner is not recalled;
    // answered() drops its result.
    Actor::post([self = shared_from_this()] {
        self->isStopped_ = true;
        self->observations_.clear();
        self->polling_ = Task<void>();
        self->patience_ = Task<void>();
    });
}

asio::awaitable<void> LinkLocalMonitor::repair(const PrivilegedPrompt& prompt) {
    // The task belongs to the caller and not to a member, so it can hold the monitor strongly
    // without making a cycle.
    return onStrand([self = shared_from_this(), prompt]() -> asio::awaitable<void> {
        co_await self->repairOnStrand(prompt);
    });
}

// Reads, changes and publishes without suspending, so on the strand no other change can slip in
// between. Code that has waited should come through here instead of publishing a status it read
// before the wait, which would undo newer changes.
void LinkLocalMonitor::updateStatus(const std::function<void(LinkLocalStatus&)>& change) {
    auto status = *statuses_.latest();
    change(status);
    publish(status);
}

// The verdict goes out on its own stream, so a change of isRepairing alone reaches status
// followers and leaves verdict followers undisturbed.
void LinkLocalMonitor::publish(const LinkLocalStatus& status) {
    statuses_.publishIfChanged(status);
    verdicts_.publishIfChanged(status.verdict);
}

asio::awaitable<void> LinkLocalMonitor::repairOnStrand(const PrivilegedPrompt& prompt) {
    const auto current = *statuses_.latest();
    if (!current.offersRepair() || current.isRepairing) {
        co_return;
    }
    // The flag is raised before the first wait, so a second repair() arriving during that wait is
    // turned away by the check above. Each exit below has to lower it again, or later repairs
    // would be refused. The outcome of an earlier repair is cleared at the same time.
    updateStatus([](LinkLocalStatus& status) {
        status.isRepairing = true;
        status.repairDidNotHelp = false;
        status.repairFailure.reset();
    });
    log_->info(LogCategory::link, "Repairing the IPv6 link-local addresses: IPv6 and its address generation are "
                                  "turned back on");
    // Which of the links a network manager keeps now is asked afresh, and that question may wait on
    // a system service: it goes through the question runner, and the repair waits for its answer
    // off the strand. The queue carries the answer and is what the question holds: once the repair
    // has gone (its task cancelled) the late answer falls on nothing.
    AsyncQueue<Answer> fresh(StreamBuffering::bufferingNewest(1));
    questions_([answer = fresh.feeder(), addresses = addresses_, among = lacking_]() mutable {
        answer.push(question(*addresses, std::move(among)));
    });
    std::optional<Answer> asked;
    try {
        asked = co_await fresh.next(asio::use_awaitable);
    } catch (const std::system_error&) {
        updateStatus([](LinkLocalStatus& status) { status.isRepairing = false; });
        co_return;
    }
    // stop() may have run during the wait; the repair then ends before any administrator prompt
    // appears.
    if (isStopped_) {
        updateStatus([](LinkLocalStatus& status) { status.isRepairing = false; });
        co_return;
    }
    // The answer counts only if the same interfaces still lack their address. If they changed
    // meanwhile, it is left aside and the repair goes on with the verdict already held.
    if (asked && asked->lacking == lacking_) {
        answer_ = std::move(*asked);
        judge(false);
        // judge() has just republished the status with the fresh cause, so the offer is tested
        // again here, and the user is not prompted for a repair with nothing to do.
        if (!statuses_.latest()->offersRepair()) {
            log_->info(LogCategory::link, "The link-local repair has nothing to turn on: each link that lacks its "
                                          "address now has IPv6 on or is kept by a network manager");
            updateStatus([](LinkLocalStatus& status) { status.isRepairing = false; });
            co_return;
        }
    }
    // The failure is carried out of the catch block and handled below, where the log, analytics
    // and status are dealt with together.
    std::optional<LinkLocalRepairFailure> failure;
    try {
        co_await addresses_->repair(prompt);
    } catch (const LinkLocalRepairError& error) {
        failure = error.which();
    }
    if (failure) {
        log_->warning(LogCategory::link, std::string("The link-local repair ended: ") + std::string(toToken(*failure)));
        if (analytics_) {
            analytics_(AnalyticsEvent::linkLocalRepaired(linkLocalRepairOutcome(*failure)));
        }
        updateStatus([failure](LinkLocalStatus& status) {
            // A dismissed prompt is no repair that failed: the row stays as it was before.
            const bool helped = *failure == LinkLocalRepairFailure::cancelled;
            status.repairDidNotHelp = !helped;
            status.repairFailure = helped ? std::nullopt : failure;
            status.isRepairing = false;
        });
        co_return;
    }
    bool settled = true;
    try {
        co_await clock_->sleep(clock_->now() + repairSettling);
    } catch (const std::system_error&) {
        // An interrupted wait says nothing about whether the addresses came back, so no outcome is
        // logged or recorded and just the repairing flag is lowered.
        settled = false;
    }
    if (settled) {
        const auto facts = co_await inspector_->currentFacts();
        // check() runs the tracker on the fresh facts before it returns, so the verdict read on
        // the next line already reflects this look.
        check(facts);
        const bool repaired = !tracker_.verdict.isMissing();
        log_->info(LogCategory::link, repaired ? "The link-local repair worked"
                                               : "The link-local repair did not bring the addresses back; a restart is next");
        if (analytics_) {
            analytics_(AnalyticsEvent::linkLocalRepaired(repaired ? LinkLocalRepairOutcome::repaired
                                                                  : LinkLocalRepairOutcome::stillMissing));
        }
        updateStatus([repaired](LinkLocalStatus& status) {
            status.repairDidNotHelp = !repaired;
            status.repairFailure.reset();
        });
    }
    updateStatus([](LinkLocalStatus& status) { status.isRepairing = false; });
}

void LinkLocalMonitor::check(const std::optional<LinkFacts>& given) {
    // The first facts count as a change, as do facts that differ from the last ones. A call
    // without facts never does, because it judges the same links again.
    const bool networkChanged = given && (!facts_ || !(*given == *facts_));
    if (given) {
        facts_ = given;
    }
    std::vector<std::string> lacking;
    if (facts_) {
        for (const auto& entry : facts_->interfaces) {
            // An interface counts as lacking when its kind is known, it has an IPv4 address and it
            // has no link-local one. One without IPv4 is passed over, so an unused port raises
            // nothing.
            if (entry.kind != LinkKind::unknown && entry.hasIPv4Address && !entry.hasLinkLocalAddress) {
                lacking.push_back(entry.interface.systemName);
            }
        }
    }
    // Sorting makes the comparison with an answer's names independent of order: {"wlan0", "eth0"}
    // and {"eth0", "wlan0"} both become the latter. Unsorted, a mere reordering of the facts would
    // make a good answer look outdated.
    std::sort(lacking.begin(), lacking.end());
    lacking_ = std::move(lacking);
    if (!lacking_.empty()) {
        // This does not wait. The judgement below uses whatever answer is already held, and the
        // new one triggers its own judgement when it arrives.
        ask();
    }
    judge(networkChanged);
}

void LinkLocalMonitor::ask() {
    if (isAsking_) {
        // One question at a time: a service that hangs holds one thread, never a growing number.
        return;
    }
    isAsking_ = true;
    // The question owns the address service and a copy of the names but holds the monitor weakly,
    // so a slow service does not keep the monitor alive.
    questions_([weak = weak_from_this(), strand = strand(), addresses = addresses_, among = lacking_]() mutable {
        auto answer = question(*addresses, std::move(among));
        // The runner may be on any thread, so the answer is posted to the strand before a monitor
        // field is touched.
        asio::post(strand, [weak = std::move(weak), answer = std::move(answer)]() mutable {
            if (auto monitor = weak.lock()) {
                monitor->answered(std::move(answer));
            }
        });
    });
    // Running out of patience only logs. isAsking_ stays set, so no second question goes out until
    // the first one answers.
    patience_ = spawn([weak = weak_from_this(), clock = clock_]() -> asio::awaitable<void> {
        try {
            co_await clock->sleep(clock->now() + questionPatience);
        } catch (const std::system_error&) {
            co_return;
        }
        auto monitor = weak.lock();
        if (!monitor || !monitor->isAsking_ || monitor->isUnanswered_) {
            co_return;
        }
        monitor->isUnanswered_ = true;
        monitor->log_->warning(LogCategory::link,
                               "The network services did not say within 3 s which links have IPv6 off; the links "
                               "are judged without them until they answer");
    });
}

void LinkLocalMonitor::answered(Answer answer) {
    isAsking_ = false;
    patience_ = Task<void>();
    if (isUnanswered_) {
        isUnanswered_ = false;
        log_->info(LogCategory::link, "The network services answered which links have IPv6 off");
    }
    // The flags above are settled even after a stop, but the answer is neither kept nor judged, so
    // nothing more is published or scheduled from here.
    if (isStopped_) {
        return;
    }
    answer_ = std::move(answer);
    // Asked about {"eth0"} while {"eth0", "wlan0"} are lacking now, the answer does not fit and a
    // new question goes out. If nothing is lacking any more, neither branch runs.
    if (answer_->lacking == lacking_) {
        judge(false);
    } else if (!lacking_.empty()) {
        // The links changed while the question was out: ask of the ones lacking now.
        ask();
    }
}

void LinkLocalMonitor::judge(bool networkChanged) {
    std::optional<SecureNeighborState> state;
    LinkLocalCause cause = LinkLocalCause::unknown();
    // An answer for another set of interfaces would name the wrong cause, so without an exact
    // match the cause stays unknown.
    if (!lacking_.empty() && answer_ && answer_->lacking == lacking_) {
        state = answer_->state;
        cause = answer_->cause;
    }
    const auto previous = tracker_.verdict;
    tracker_.observe(lacking_, cause, clock_->now(), networkChanged);
    if (!(tracker_.verdict == previous)) {
        report(previous, state);
    }
    auto status = *statuses_.latest();
    status.verdict = tracker_.verdict;
    // Once the addresses are back, the outcome of an earlier repair no longer applies, so it is
    // cleared along with the verdict.
    if (!status.verdict.isMissing()) {
        status.repairDidNotHelp = false;
        status.repairFailure.reset();
    }
    publish(status);
    // The observation may have begun or ended a watched gap, so the polling is adjusted after
    // every judgement.
    schedule();
}

// Called when the verdict differs from the previous one, so a lasting gap is logged once and not
// at each poll.
void LinkLocalMonitor::report(const LinkLocalVerdict& previous, const std::optional<SecureNeighborState>& state) {
    const auto* missing = std::get_if<LinkLocalVerdict::Missing>(&tracker_.verdict.value);
    if (!missing) {
        if (const auto* was = std::get_if<LinkLocalVerdict::Missing>(&previous.value)) {
            log_->info(LogCategory::link, "IPv6 link-local back on " + joinedLinkNames(was->interfaces, ", "));
        }
        if (analytics_) {
            analytics_(AnalyticsEvent::linkLocalRestored());
        }
        return;
    }
    std::vector<std::string> details;
    if (auto described = state ? state->description() : std::string(); !described.empty()) {
        details.push_back(std::move(described));
    }
    if (const auto* off = std::get_if<LinkLocalCause::IPv6Off>(&missing->cause.value)) {
        details.push_back("IPv6 off for " + joinedLinkNames(off->services, ", "));
    }
    // Details are put in brackets when there are some: eth0 lacking with IPv6 off for a service
    // "home" and no state description reads "No IPv6 link-local on eth0 (IPv6 off for home)".
    log_->warning(LogCategory::link, "No IPv6 link-local on " + joinedLinkNames(missing->interfaces, ", ") +
                                         (details.empty() ? std::string() : " (" + joinedLinkNames(details, "; ") + ")"));
    // Analytics records the step from present to missing. A change of cause or interfaces during
    // the same gap is logged above but not recorded again.
    if (!previous.isMissing() && analytics_) {
        analytics_(AnalyticsEvent::linkLocalMissing(linkLocalReason(missing->cause)));
    }
}

void LinkLocalMonitor::schedule() {
    if (!tracker_.isWatching()) {
        polling_ = Task<void>();
        return;
    }
    // A running poll is left alone. Restarting it at each judgement would push the next look back
    // by a full interval every time facts arrive.
    if (polling_ && !polling_.isFinished()) {
        return;
    }
    polling_ = spawn([weak = weak_from_this(), clock = clock_]() -> asio::awaitable<void> {
        for (;;) {
            try {
                co_await clock->sleep(clock->now() + pollingInterval);
            } catch (const std::system_error&) {
                co_return;
            }
            auto monitor = weak.lock();
            if (!monitor) {
                co_return;
            }
            // Read afresh: judged with the last facts, a link whose address is just coming back
            // (IPv6 turned on again) would be named as lacking it for another cause.
            const auto inspector = monitor->inspector_;
            // The strong reference is let go before the wait, so a slow inspection does not keep
            // the monitor alive; the inspector is held by its own pointer meanwhile.
            monitor.reset();
            auto facts = co_await inspector->currentFacts();
            monitor = weak.lock();
            if (!monitor) {
                co_return;
            }
            monitor->check(facts);
        }
    });
}

} // namespace ov
