/*
 * Tests a monitor that watches network links for a missing IPv6 link-local address, reports the
 * gap, finds its cause and offers a repair. Link facts come from a fake inspector, and a gap has
 * to last fifteen seconds before it counts; after that the monitor looks again every five seconds
 * until the address is back. The cause comes from questions to an address service, which go
 * through a runner that a test can hold back. Everything runs on one step executor and a virtual
 * clock, so nothing moves until the test publishes, advances or runs the ready work. Results are
 * read from the status, the log and the recorded events.
 */
#include "application/devices/LinkLocalMonitor.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/account/DisplayAccountPorts.h"
#include "ports/testing/FakeLinkWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov::link_local_monitor_test {
namespace {

using namespace ov::testing;

// The link is set active in each interface made here, so the tests vary just the name, the kind
// and the two kinds of address.
ClassifiedInterface linkInterface(std::string name, LinkKind kind, bool ipv4, bool linkLocal) {
    ClassifiedInterface entry;
    entry.interface = NetworkInterfaceID{std::move(name)};
    entry.kind = kind;
    entry.hasActiveLink = true;
    entry.hasIPv4Address = ipv4;
    entry.hasLinkLocalAddress = linkLocal;
    return entry;
}

// The cable state is left unknown, so the verdicts in these tests rest on the interfaces alone.
LinkFacts factsWith(std::vector<ClassifiedInterface> interfaces) {
    return LinkFacts::make(CableState::unknown(), std::move(interfaces));
}

/// Who runs the program, as the account reader tells it.
class UserReader final : public DisplayAccountReader {
public:
    // Just the administrator flag is set, as it decides whether a repair may be offered; the other
    // account answers stay empty.
    explicit UserReader(bool administrator) { user.isAdministrator = administrator; }
    asio::awaitable<DisplayAccountRecordReading> record() override { co_return DisplayAccountRecordReading{}; }
    asio::awaitable<CurrentUserFacts> currentUser() override {
        // Counted when the coroutine runs, not when it is made, so a test can show that the user
        // is read once.
        ++reads;
        co_return user;
    }
    asio::awaitable<DisplayAccountFacts> facts() override { co_return DisplayAccountFacts{}; }

    CurrentUserFacts user;
    int reads = 0;
};

// The monitor is built by a member initialiser that calls makeMonitor. The executor, fakes, clock,
// log and administrator it passes on have to be declared above it, or they would be used before
// they exist.
class LinkLocalMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start merely sets the work going; running the ready steps lets the user be read before a
        // test begins.
        monitor->start();
        step.runReady();
    }
    void TearDown() override {
        // The stop is followed by one more run so that work it wakes can finish while the members
        // still exist. A test may already have stopped the monitor, so a second stop has to do no
        // harm.
        monitor->stop();
        step.runReady();
    }
    // Returns once the monitor has worked through the new facts, so a status read right afterwards
    // is current. Time does not move here.
    void publish(LinkFacts facts) {
        inspector->publish(std::move(facts));
        step.runReady();
    }
    // Turns the events into short words in the order they came. Whatever is not a missing event is
    // listed as restored, so the lists also show when an event too many was recorded.
    std::vector<std::string> reasons() const {
        std::vector<std::string> result;
        for (const auto& event : recorded) {
            if (const auto* missing = std::get_if<AnalyticsEvent::LinkLocalMissing>(&event.value)) {
                result.push_back("missing " + std::string(toToken(missing->reason)));
            } else {
                result.push_back("restored");
            }
        }
        return result;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<FakeLinkInspector> inspector = std::make_shared<FakeLinkInspector>();
    std::shared_ptr<FakeLinkLocalAddressService> addresses = std::make_shared<FakeLinkLocalAddressService>();
    std::shared_ptr<FakeSystemEventSource> events = std::make_shared<FakeSystemEventSource>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> recorded;
    /// The address service's questions run where the test says: at once, or held until it lets them run.
    std::shared_ptr<LinkLocalMonitor> makeMonitor(std::shared_ptr<DisplayAccountReader> reader) {
        return LinkLocalMonitor::make(
            step.executor(), inspector, addresses, std::move(reader), events, clock,
            [this](const AnalyticsEvent& event) { recorded.push_back(event); }, log,
            [this](std::function<void()> question) {
                // A question run at once answers within the same step. A held one stays in the
                // list until the test calls it, and its answer then needs another run of the
                // executor to reach the monitor.
                if (holdsQuestions) {
                    held.push_back(std::move(question));
                } else {
                    question();
                }
            });
    }
    bool holdsQuestions = false;
    std::vector<std::function<void()>> held;
    std::shared_ptr<UserReader> administrator = std::make_shared<UserReader>(true);
    std::shared_ptr<LinkLocalMonitor> monitor = makeMonitor(administrator);
};

TEST_F(LinkLocalMonitorTest, OnlyKnownInterfacesWithIPv4CanLack) {
    // Each interface fails a different condition for a gap: enx1 is of unknown kind, eth0 has no
    // IPv4 address, and usb0 already has its link-local address.
    publish(factsWith({linkInterface("enx1", LinkKind::unknown, true, false),
                       linkInterface("eth0", LinkKind::ethernet, false, false),
                       linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
    clock->advance(TimeSpan::seconds(60));
    EXPECT_FALSE(monitor->status().isMissing());
    EXPECT_EQ(addresses->reads(), 0);  // a healthy machine reads nothing more
    // No sleeper means that neither the waiting time nor the polling was started.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(LinkLocalMonitorTest, AGapIsReportedOnlyAfterFifteenSecondsOfTheSameInterfaces) {
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    clock->advance(TimeSpan::seconds(10));
    // Different facts restart the window.
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false),
                       linkInterface("eth1", LinkKind::ethernet, true, false)}));
    // Traced in seconds: usb0 is lacking from 0, the facts change at 10, and at 20 the new set is
    // just 10 old. Five more make it 15, and the gap counts.
    clock->advance(TimeSpan::seconds(10));
    EXPECT_FALSE(monitor->status().isMissing());
    clock->advance(TimeSpan::seconds(5));
    ASSERT_TRUE(monitor->status().isMissing());
    // The names come out sorted, eth1 before usb0, although the facts list them the other way
    // round.
    EXPECT_EQ(monitor->status().verdict,
              LinkLocalVerdict::missing({"eth1", "usb0"}, LinkLocalCause::unknown()));
    EXPECT_EQ(log->messages(LogCategory::link),
              std::vector<std::string>{"No IPv6 link-local on eth1, usb0"});
    EXPECT_EQ(reasons(), std::vector<std::string>{"missing unknown"});
    // With an unknown cause there is nothing to turn on, so no repair is offered even though the
    // user could run one.
    EXPECT_FALSE(monitor->status().offersRepair());

    // A new cause while missing: one more warning, no event.
    addresses->setServicesWithIPv6Off({"Wired connection 1"});
    // Five seconds is one polling step, the time until the monitor asks for the cause again.
    clock->advance(TimeSpan::seconds(5));
    EXPECT_TRUE(log->contains("No IPv6 link-local on eth1, usb0 (IPv6 off for Wired connection 1)"));
    EXPECT_EQ(reasons().size(), 1u);

    // The new facts no longer contain eth1 at all. The line about the return still names both
    // interfaces, because it tells of the gap that was reported and not of the present links.
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
    EXPECT_FALSE(monitor->status().isMissing());
    EXPECT_EQ(log->messages(LogCategory::link).back(), "IPv6 link-local back on eth1, usb0");
    EXPECT_EQ(reasons(), (std::vector<std::string>{"missing unknown", "restored"}));
    // Well beyond several polling steps, so a poll that was still running would show up as a
    // sleeper.
    clock->advance(TimeSpan::seconds(30));
    EXPECT_EQ(clock->sleeperCount(), 0u);  // polling stopped
}

TEST_F(LinkLocalMonitorTest, ALinkWhoseIPv6IsTurnedBackOnIsBackAtTheNextLookNotLackingForAnotherCause) {
    publish(factsWith({linkInterface("eth1", LinkKind::ethernet, true, false)}));
    addresses->setServicesWithIPv6Off({"eth1"});
    // The service names the cause before the fifteen seconds are over, so the very first verdict
    // already carries it.
    clock->advance(TimeSpan::seconds(15));
    ASSERT_EQ(monitor->status().verdict, LinkLocalVerdict::missing({"eth1"}, LinkLocalCause::ipv6Off({"eth1"})));
    const auto warnings = log->messages(LogCategory::link).size();

    // IPv6 on again: the address is there before the link facts' updates say so. The next look
    // reads the links afresh and finds it back, rather than naming an unknown cause for a gap
    // that is over.
    addresses->setServicesWithIPv6Off({});
    // Changes what a fresh read returns without publishing an update, so the monitor can learn of
    // it just by looking for itself.
    inspector->setCurrentFacts(factsWith({linkInterface("eth1", LinkKind::ethernet, true, true)}));
    clock->advance(TimeSpan::seconds(5));
    EXPECT_FALSE(monitor->status().isMissing());
    const auto said = log->messages(LogCategory::link);
    // Exactly one line more: a warning with an unknown cause before the return would make it two.
    ASSERT_EQ(said.size(), warnings + 1) << said.back();
    EXPECT_EQ(said.back(), "IPv6 link-local back on eth1");
}

TEST_F(LinkLocalMonitorTest, AServiceThatDoesNotAnswerDelaysNothingAndIsNamedOnce) {
    holdsQuestions = true;
    addresses->setServicesWithIPv6Off({"usb0"});
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    // The question goes out as soon as a gap is seen, long before the gap counts.
    ASSERT_EQ(held.size(), 1u);
    // Passes two limits in turn: after 3 seconds the silence of the service is logged, and after
    // 15 the gap is reported without a cause. That gives the order of the two lines below.
    clock->advance(TimeSpan::seconds(20));
    EXPECT_EQ(held.size(), 1u) << "one question at a time, however long it takes";
    EXPECT_EQ(monitor->status().verdict, LinkLocalVerdict::missing({"usb0"}, LinkLocalCause::unknown()))
        << "the links are judged without the answer";
    EXPECT_EQ(log->messages(LogCategory::link),
              (std::vector<std::string>{"The network services did not say within 3 s which links have IPv6 off; the "
                                        "links are judged without them until they answer",
                                        "No IPv6 link-local on usb0"}));

    // The answer comes in late, as an event: it names the cause at once.
    auto late = std::move(held.front());
    // The question is moved out and the list emptied before it runs, so that the next size check
    // counts new questions alone.
    held.clear();
    late();
    step.runReady();
    EXPECT_EQ(monitor->status().verdict, LinkLocalVerdict::missing({"usb0"}, LinkLocalCause::ipv6Off({"usb0"})));
    EXPECT_TRUE(monitor->status().offersRepair());
    EXPECT_TRUE(log->contains("The network services answered which links have IPv6 off"));
    clock->advance(LinkLocalMonitor::pollingInterval);
    ASSERT_EQ(held.size(), 1u) << "the next look asks again";

    // Links that change while a question is out are asked of as soon as it answers.
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false),
                       linkInterface("eth1", LinkKind::ethernet, true, false)}));
    // Still the one from the last look. The changed links wait for its answer instead of adding a
    // second question.
    EXPECT_EQ(held.size(), 1u);
    // This answer belongs to the old set of links, so the monitor has to ask once more for the new
    // set.
    auto outdated = std::move(held.front());
    held.clear();
    outdated();
    step.runReady();
    EXPECT_EQ(held.size(), 1u) << "a question for eth1 and usb0";
}

TEST_F(LinkLocalMonitorTest, AShortGapLeavesNoTraceAndActivationIsNoNetworkChange) {
    const auto lacking = factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)});
    publish(lacking);
    // Seven and seven seconds make 14, one short of the limit, with an activation of the program
    // in between. The address is back before the gap counts.
    clock->advance(TimeSpan::seconds(7));
    events->send(SystemEvent{SystemEvent::AppBecameActive{}});
    step.runReady();
    clock->advance(TimeSpan::seconds(7));
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
    EXPECT_FALSE(monitor->status().isMissing());
    // Looks at the entries of all categories, so even a line outside the link category would fail
    // the test.
    EXPECT_TRUE(log->entries().empty());
    EXPECT_TRUE(recorded.empty());

    auto updates = monitor->statuses();
    std::size_t seen = 0;
    // Counts each status the stream hands out and ends when the stream does. The task refers to
    // the stream and the counter by reference, so both are declared before it.
    auto reader = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
        for (;;) {
            if (!co_await updates.next()) {
                co_return;
            }
            ++seen;
        }
    });
    step.runReady();
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
    // The kind changes from USB network to Wi-Fi, but the result for the link does not, so no new
    // status goes out. The single one counted is the status current when the reader began.
    publish(factsWith({linkInterface("usb0", LinkKind::wifi, true, true)}));
    EXPECT_EQ(seen, 1u);  // the latest only: repeated checks with the same result publish nothing
}

TEST_F(LinkLocalMonitorTest, OnlyIPv6SwitchedOffIsRepairedAndTheRepairIsJudged) {
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    clock->advance(TimeSpan::seconds(20));
    ASSERT_TRUE(monitor->status().isMissing());
    // Being able to repair and being offered a repair differ: the first is about the user, the
    // second also needs a cause that can be turned back on.
    EXPECT_TRUE(monitor->status().canRepair);
    // An unknown cause is nothing this system can repair.
    auto refused = spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
        const PrivilegedPrompt prompt{"repair"}; // named: a temporary in a co_await would be destroyed twice
        co_await monitor->repair(prompt);
    });
    step.runReady();
    // The call returns by itself without waiting for the settling time, and the service was not
    // asked to do anything.
    EXPECT_TRUE(refused.isFinished());
    EXPECT_EQ(addresses->repairs(), 0);

    addresses->setServicesWithIPv6Off({"usb0"});
    // One polling step lets the monitor find the new cause, which turns the same gap into one with
    // an offer.
    clock->advance(TimeSpan::seconds(5));
    ASSERT_TRUE(monitor->status().offersRepair());
    auto repair = spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
        const PrivilegedPrompt prompt{"repair"}; // named: a temporary in a co_await would be destroyed twice
        co_await monitor->repair(prompt);
    });
    step.runReady();
    // The batch has been run, yet the repair is still under way: it waits for the links to settle
    // before it judges the outcome.
    EXPECT_EQ(addresses->repairs(), 1);
    EXPECT_TRUE(monitor->status().isRepairing);
    // A second repair while one runs does nothing.
    auto second = spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
        const PrivilegedPrompt prompt{"again"};
        co_await monitor->repair(prompt);
    });
    step.runReady();
    // The count stays at one, so the second prompt was not used.
    EXPECT_EQ(addresses->repairs(), 1);

    addresses->setServicesWithIPv6Off({});
    inspector->publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
    // The address came back during the wait, so at its end the repair is judged to have worked.
    clock->advance(LinkLocalMonitor::repairSettling);
    step.runReady();
    EXPECT_TRUE(repair.isFinished());
    EXPECT_FALSE(monitor->status().isRepairing);
    EXPECT_FALSE(monitor->status().repairDidNotHelp);
    EXPECT_FALSE(monitor->status().isMissing());
    EXPECT_TRUE(log->contains("The link-local repair worked"));
    // Stopped here rather than in TearDown so that the test can see that no timer outlives the
    // monitor.
    monitor->stop();
    step.runReady();
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(LinkLocalMonitorTest, ARepairThatDidNotHelpSaysWhy) {
    struct Row {
        const char* name;
        /// How the batch ended; none: it ran.
        std::optional<LinkLocalRepairFailure> failure;
        bool didNotHelp;
        std::optional<LinkLocalRepairFailure> why;
    };
    // Three outcomes are told apart. A batch that ran without effect did not help and has no
    // reason to give; a dismissed prompt is the user's choice and counts as no failure; the other
    // endings did not help and keep their reason.
    const Row rows[] = {
        {"ran, and the address is still missing", std::nullopt, true, std::nullopt},
        {"the prompt dismissed", LinkLocalRepairFailure::cancelled, false, std::nullopt},
        {"the right refused", LinkLocalRepairFailure::notAuthorized, true, LinkLocalRepairFailure::notAuthorized},
        {"no authentication agent", LinkLocalRepairFailure::noAuthenticationAgent, true,
         LinkLocalRepairFailure::noAuthenticationAgent},
        {"the batch failed", LinkLocalRepairFailure::failed, true, LinkLocalRepairFailure::failed},
        {"a copy others may change", LinkLocalRepairFailure::damaged, true, LinkLocalRepairFailure::damaged},
    };
    // The address stays missing through all the rows, so the difference between them comes from
    // how the batch ended.
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    addresses->setServicesWithIPv6Off({"usb0"});
    clock->advance(TimeSpan::seconds(20));
    ASSERT_TRUE(monitor->status().offersRepair());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        addresses->setRepairFailure(row.failure);
        auto repair = spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
            const PrivilegedPrompt prompt{"repair"}; // named: a temporary in a co_await would be destroyed twice
            co_await monitor->repair(prompt);
        });
        step.runReady();
        // Advanced in each row, though not every ending has to wait, so that one sequence fits
        // them all.
        clock->advance(LinkLocalMonitor::repairSettling);
        step.runReady();
        ASSERT_TRUE(repair.isFinished());
        EXPECT_FALSE(monitor->status().isRepairing);
        // The rows share one monitor, so each repair must replace the last result. The first row
        // leaves true here, and the dismissed prompt right after it has to bring false.
        EXPECT_EQ(monitor->status().repairDidNotHelp, row.didNotHelp);
        EXPECT_EQ(monitor->status().repairFailure, row.why);
        EXPECT_TRUE(monitor->status().offersRepair()) << "the row still offers the repair";
    }
    // The address back clears what the last repair left.
    addresses->setServicesWithIPv6Off({});
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
    EXPECT_FALSE(monitor->status().isMissing());
    EXPECT_FALSE(monitor->status().repairDidNotHelp);
    EXPECT_FALSE(monitor->status().repairFailure.has_value());
}

TEST_F(LinkLocalMonitorTest, TheRepairAsksAfreshThroughTheQuestionRunnerAndWaitsForItOffTheStrand) {
    addresses->setServicesWithIPv6Off({"usb0"});
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    clock->advance(TimeSpan::seconds(20));
    ASSERT_TRUE(monitor->status().offersRepair());
    // The list is swapped for an empty one before the questions run, so a question asked meanwhile
    // lands in the new list and does not disturb the loop.
    const auto answerHeld = [this] {
        for (auto& question : std::exchange(held, {})) {
            question();
        }
        step.runReady();
    };
    // Starts the repair without running it; the caller runs the executor and so decides when the
    // question goes out.
    const auto repairing = [this] {
        return spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
            const PrivilegedPrompt prompt{"repair"}; // named: a temporary in a co_await would be destroyed twice
            co_await monitor->repair(prompt);
        });
    };

    // The question is held (a network manager that takes its time): nothing is run yet, and the
    // strand goes on with its other work meanwhile.
    holdsQuestions = true;
    auto repair = repairing();
    step.runReady();
    // The repair does not rely on the cause found by the last look, since that may have changed by
    // the time the user agrees.
    ASSERT_EQ(held.size(), 1u) << "the repair asked through the question runner";
    EXPECT_EQ(addresses->repairs(), 0);
    EXPECT_TRUE(monitor->status().isRepairing);
    // These facts are worked through while the question is still out, which shows that the waiting
    // repair does not block the strand.
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false),
                       linkInterface("eth1", LinkKind::ethernet, true, true)}));
    EXPECT_FALSE(repair.isFinished());

    // Meanwhile a network manager took the link over: the answer says so, and nothing is run.
    addresses->setManagedServices({"usb0"});
    // The fresh answer names usb0 as managed, so no service is left to turn on. The repair ends at
    // once, without a batch and without the settling time.
    answerHeld();
    EXPECT_TRUE(repair.isFinished());
    EXPECT_EQ(addresses->repairs(), 0);
    EXPECT_FALSE(monitor->status().isRepairing);
    EXPECT_FALSE(monitor->status().offersRepair());
    EXPECT_TRUE(log->contains("The link-local repair has nothing to turn on"));

    // A repair given up while its question is out leaves the late answer nowhere to land.
    addresses->setManagedServices({});
    holdsQuestions = false;
    // With questions answered at once again, the new facts make the monitor ask, learn that usb0
    // is no longer managed and bring back the offer that the next part needs.
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    ASSERT_TRUE(monitor->status().offersRepair());
    holdsQuestions = true;
    repair = repairing();
    step.runReady();
    ASSERT_EQ(held.size(), 1u);
    // Cancelling has to clear the repairing state too; otherwise the status would show a repair
    // that no longer exists and later ones would be turned away.
    repair.cancel();
    step.runReady();
    EXPECT_TRUE(repair.isFinished());
    EXPECT_FALSE(monitor->status().isRepairing);
    // The held question still runs after the cancel. Its answer must neither start a batch nor
    // touch the finished repair.
    answerHeld();
    EXPECT_EQ(addresses->repairs(), 0);

    // Answered in time, the repair runs its batch.
    holdsQuestions = false;
    repair = repairing();
    step.runReady();
    EXPECT_EQ(addresses->repairs(), 1);
    clock->advance(LinkLocalMonitor::repairSettling);
    step.runReady();
    EXPECT_TRUE(repair.isFinished());
}

TEST_F(LinkLocalMonitorTest, ServicesANetworkManagerKeepsAreNamedButNeverRepaired) {
    struct Row {
        const char* what;
        std::vector<std::string> managed;
        bool offers;
    };
    // One service that is not managed is enough for an offer: with eth1 managed and usb0 free the
    // repair is still useful, with both managed it is not.
    const Row rows[] = {
        {"none managed", {}, true},
        {"one of two managed", {"eth1"}, true},
        {"all managed", {"eth1", "usb0"}, false},
    };
    addresses->setServicesWithIPv6Off({"eth1", "usb0"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        addresses->setManagedServices(row.managed);
        // A new monitor for each row, so neither an earlier verdict nor an earlier repair result
        // carries over. It shares the fake inspector and service with the fixture's own monitor.
        auto other = makeMonitor(administrator);
        other->start();
        step.runReady();
        publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false),
                           linkInterface("eth1", LinkKind::ethernet, true, false)}));
        clock->advance(TimeSpan::seconds(20));
        // Both links are named as having IPv6 off in every row; the managed ones are listed in
        // addition, not left out.
        ASSERT_EQ(other->status().verdict,
                  LinkLocalVerdict::missing({"eth1", "usb0"}, LinkLocalCause::ipv6Off({"eth1", "usb0"}, row.managed)));
        EXPECT_EQ(other->status().offersRepair(), row.offers);
        // The service counts repairs over all the rows, so the row is judged by the difference.
        const int before = addresses->repairs();
        // Asked for even when no offer is made, to show that the monitor itself refuses and does
        // not depend on the caller to check first.
        auto repair = spawnTask(step.executor(), [other]() -> asio::awaitable<void> {
            const PrivilegedPrompt prompt{"repair"};
            co_await other->repair(prompt);
        });
        step.runReady();
        EXPECT_EQ(addresses->repairs() - before, row.offers ? 1 : 0);
        clock->advance(LinkLocalMonitor::repairSettling);
        step.runReady();
        other->stop();
        step.runReady();
        // An empty set of interfaces ends the gap, so that it does not run on into the next row.
        publish(factsWith({}));
    }
}

TEST_F(LinkLocalMonitorTest, ServicesNetworkdKeepsAreNamedWithTheirConfiguration) {
    /// One link with IPv6 off that systemd-networkd keeps.
    class NetworkdKept final : public LinkLocalAddressService {
    public:
        SecureNeighborState secureNeighborState() override { return {}; }
        std::vector<std::string> servicesWithIPv6Off(std::vector<std::string>) override { return {"eth1"}; }
        // Hands back whatever it is asked about, so each service with IPv6 off counts as managed
        // and nothing remains to repair.
        std::vector<std::string> managedServices(std::vector<std::string> among) override { return among; }
        std::vector<NetworkdService> networkdServices(const std::vector<std::string>&) override {
            return {{"eth1", "/etc/systemd/network/20-eth1.network"}};
        }
        asio::awaitable<void> repair(const PrivilegedPrompt&) override { co_return; }
    };
    // Given neither an account reader nor a recorder for events, the monitor still has to reach
    // its verdict. Questions run at once.
    auto kept = LinkLocalMonitor::make(step.executor(), inspector, std::make_shared<NetworkdKept>(), nullptr, events,
                                       clock, nullptr, log, [](std::function<void()> question) { question(); });
    kept->start();
    publish(factsWith({linkInterface("eth1", LinkKind::ethernet, true, false)}));
    clock->advance(TimeSpan::seconds(20));
    // The verdict carries the link three times over: as having IPv6 off, as managed, and paired
    // with the path of the configuration that keeps it.
    EXPECT_EQ(kept->status().verdict,
              LinkLocalVerdict::missing({"eth1"}, LinkLocalCause::ipv6Off({"eth1"}, {"eth1"},
                                                                           {{"eth1", "/etc/systemd/network/20-eth1.network"}})));
    EXPECT_FALSE(kept->status().offersRepair());
    kept->stop();
    step.runReady();
}

TEST_F(LinkLocalMonitorTest, ARepairIsOfferedOnlyToAnAdministrator) {
    // The fixture's own start has already read the user by the time the test body begins.
    EXPECT_EQ(administrator->reads, 1) << "read once, at the start";
    monitor->start();
    step.runReady();
    EXPECT_EQ(administrator->reads, 1) << "a second start does nothing";

    struct Row {
        const char* who;
        std::shared_ptr<DisplayAccountReader> reader;
        bool canRepair;
        /// pkexec is installed.
        bool canAsk = true;
    };
    // Without a reader the user counts as able to repair. The row without pkexec has to stay last:
    // the log is shared by the rows, and its message would still be found in any row after it.
    const Row rows[] = {
        {"an administrator", std::make_shared<UserReader>(true), true},
        {"another user", std::make_shared<UserReader>(false), false},
        {"nobody asked (no reader)", nullptr, true},
        {"an administrator without pkexec", std::make_shared<UserReader>(true), true, false},
    };
    addresses->setServicesWithIPv6Off({"usb0"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.who);
        // Set before the monitor starts, because the status and the log line are checked right
        // after the start, before any link facts.
        addresses->setCanAskForAdministrator(row.canAsk);
        auto other = makeMonitor(row.reader);
        other->start();
        step.runReady();
        EXPECT_EQ(other->status().canRepair, row.canRepair);
        EXPECT_EQ(other->status().canAskForAdministrator, row.canAsk);
        EXPECT_EQ(log->contains("pkexec is not installed, so no link-local repair is offered"), !row.canAsk);
        publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
        clock->advance(TimeSpan::seconds(20));
        ASSERT_EQ(other->status().verdict, LinkLocalVerdict::missing({"usb0"}, LinkLocalCause::ipv6Off({"usb0"})));
        // Both conditions are needed, the right user and a way to ask. The last row has the first
        // without the second, so it gets no offer.
        const bool offers = row.canRepair && row.canAsk;
        EXPECT_EQ(other->status().offersRepair(), offers);
        const int before = addresses->repairs();
        auto repair = spawnTask(step.executor(), [other]() -> asio::awaitable<void> {
            const PrivilegedPrompt prompt{"repair"};
            co_await other->repair(prompt);
        });
        step.runReady();
        EXPECT_EQ(addresses->repairs() - before, offers ? 1 : 0);
        clock->advance(LinkLocalMonitor::repairSettling);
        step.runReady();
        EXPECT_TRUE(repair.isFinished());
        other->stop();
        // Publishes a healthy link after the stop, which closes the gap for the fixture's own
        // monitor before the next row opens a new one.
        publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, true)}));
        step.runReady();
    }
}

TEST_F(LinkLocalMonitorTest, AMonitorStoppedWhileTheUserIsReadFollowsNothing) {
    /// A reader whose answer waits until the test lets it through.
    class HeldReader final : public DisplayAccountReader {
    public:
        asio::awaitable<DisplayAccountRecordReading> record() override { co_return DisplayAccountRecordReading{}; }
        asio::awaitable<CurrentUserFacts> currentUser() override {
            // Keeps the start waiting at this point until the test pushes a value into the gate.
            co_await gate.next();
            co_return CurrentUserFacts{"ada", 1000, true};
        }
        asio::awaitable<DisplayAccountFacts> facts() override { co_return DisplayAccountFacts{}; }
        AsyncQueue<int> gate;
    };
    auto reader = std::make_shared<HeldReader>();
    // Within this test the name stands for the monitor and hides the fixture's list of held
    // questions.
    auto held = makeMonitor(reader);
    held->start();
    step.runReady();
    // The stop comes while the start is still waiting for the user, before any link facts could be
    // followed.
    held->stop();
    step.runReady();
    // Lets the answer through after the stop. A start that simply went on from here would begin to
    // follow the links.
    reader->gate.push(1);
    step.runReady();
    publish(factsWith({linkInterface("usb0", LinkKind::usbNetwork, true, false)}));
    // Four times the fifteen seconds a gap needs, so a monitor that did follow the facts would
    // have reported it by now.
    clock->advance(TimeSpan::seconds(60));
    EXPECT_FALSE(held->status().isMissing()) << "no facts are followed after the stop";
}

} // namespace
} // namespace ov::link_local_monitor_test
