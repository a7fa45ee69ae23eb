/*
 * Exercises the browse session against a fake daemon, with virtual time and an executor that runs
 * on request. The owner holds the session and collects the events it reports; tests start the
 * session, let the fake reply or fail, and compare events and state. A start opens a one-second
 * window: a reply or silence leads to allowed, a refusal to denied, another failure to
 * unavailable. Refused and failed browses are retried after a delay, which the tests measure by
 * moving the clock. Lookups adopted by the session share its life but can fail alone.
 */
#include "discovery/DNSServiceBrowseSession.h"

#include "FakeDNSServiceDaemon.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "discovery/DNSServiceBrowseEvent.h"
#include "discovery/DNSServiceBrowseOwner.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace ov::dns_service_browse_session_test {
namespace {

using Event = DNSServiceBrowseEvent;
using State = DNSServiceBrowseState;

// Owns the session and is handed to it as its owner on start. Reported events are appended in
// order, so tests can compare whole sequences.
class RecordingOwner final : public DNSServiceBrowseOwner {
public:
    RecordingOwner(asio::any_io_executor executor, std::unique_ptr<DNSServiceDaemon> daemon,
                   ClockService& clock, LogSink& log)
        : executor_(std::move(executor)),
          session_(*DNSServiceType::make("_orvane._tcp"), std::move(daemon), clock, log) {}

    DNSServiceBrowseSession& browseSession() override { return session_; }
    void browseReported(const DNSServiceBrowseEvent& event) override { events.push_back(event); }
    asio::any_io_executor browseExecutor() const override { return executor_; }

    std::vector<Event> events;

private:
    asio::any_io_executor executor_;
    DNSServiceBrowseSession session_;
};

class BrowseSessionTest : public ::testing::Test {
protected:
    StepExecutor step;
    VirtualClock clock{step};
    RecordingLogSink log;
    std::shared_ptr<FakeDNSServiceDaemon::State> daemon =
        std::make_shared<FakeDNSServiceDaemon::State>();
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>(
        step.executor(), std::make_unique<FakeDNSServiceDaemon>(daemon), clock, log);
    // Refers into the owner, so it must not be used once the owner is gone.
    DNSServiceBrowseSession& session = owner->browseSession();

    void start() {
        session.start(owner);
        step.runReady();
    }
    void advance(TimeSpan span) {
        clock.advance(span);
        step.runReady();
    }
    // Returns the latest request started, which is the browse only as long as no lookup has
    // followed it. Tests that start lookups keep a copy of the browse first.
    const FakeDNSServiceDaemon::Started& browse() const { return daemon->started.back(); }
    void reply(DNSServiceReply reply) {
        browse().reply(std::move(reply));
        step.runReady();
    }
    // Hands over the events and empties the list, so each check sees only what came since the last
    // call.
    std::vector<Event> taken() { return std::exchange(owner->events, {}); }
    // The started list also holds lookups, so only browse requests are counted. Tries the daemon
    // refused are added, which lets the retry tests count failed attempts as well.
    std::size_t browsesStarted() const {
        return static_cast<std::size_t>(std::ranges::count_if(
                   daemon->started,
                   [](const auto& started) {
                       return std::holds_alternative<DNSServiceRequest::Browse>(
                           started.request.value);
                   })) +
               daemon->refused;
    }
};

TEST_F(BrowseSessionTest, StartsOneBrowseOfTheTypeInLocalOnEveryInterface) {
    start();
    // A start while a browse is running does nothing: there is still one request and one settled
    // event.
    start();
    ASSERT_EQ(daemon->started.size(), 1u);
    // Interface index 0 asks for every interface.
    EXPECT_EQ(browse().request, (DNSServiceRequest{DNSServiceRequest::Browse{
                                    *DNSServiceType::make("_orvane._tcp"), "local.", 0}}));
    EXPECT_TRUE(session.isBrowsing());
    EXPECT_EQ(session.state(), State::searching);
    EXPECT_EQ(taken(), std::vector{Event::settled()});
}

TEST_F(BrowseSessionTest, RepliesBecomeEvents) {
    using Flags = DNSReplyFlags;
    struct Case {
        const char* name;
        DNSServiceReply reply;
        std::vector<Event> events;
    };
    const DNSServiceInstance display{"Display", 3};
    // The add flag separates found from lost, and settled follows only when no more replies are
    // announced. A reply that lacks the name or the domain can't identify an instance, so it
    // yields no found or lost event but still closes its batch.
    const std::vector<Case> cases = {
        {"added, last of its batch",
         browseReply(Flags::add, "Display", 3),
         {Event::found(display, "local"), Event::settled()}},
        {"added, more coming",
         browseReply(Flags::add | Flags::moreComing, "Display", 3),
         {Event::found(display, "local")}},
        {"removed", browseReply(0, "Display", 3), {Event::lost(display), Event::settled()}},
        {"removed, more coming",
         browseReply(Flags::moreComing, "Display", 3),
         {Event::lost(display)}},
        {"no instance", browseReply(0), {Event::settled()}},
        {"name without domain",
         browseReply(Flags::add, "Display", 3, std::nullopt),
         {Event::settled()}},
    };
    start();
    // Drops the settled event of the start, which would otherwise show up in the first case.
    taken();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.reply);
        EXPECT_EQ(taken(), c.events);
        EXPECT_EQ(session.state(), State::allowed);
    }
}

TEST_F(BrowseSessionTest, FirstReplyAllowsEvenWithoutAnInstance) {
    start();
    // Neither an instance nor the end of a batch: a bare reply is enough to prove that browsing is
    // permitted.
    reply(browseReply(DNSReplyFlags::moreComing));
    EXPECT_EQ(session.state(), State::allowed);
    EXPECT_TRUE(log.contains("Browse of _orvane._tcp: allowed"));
    // The window of the running browse finds the state already settled.
    taken();
    advance(TimeSpan::seconds(1));
    EXPECT_TRUE(taken().empty());
}

TEST_F(BrowseSessionTest, SilenceForOneSecondAllows) {
    start();
    taken();
    // The window closes at exactly 1000 ms, so 999 ms of silence must leave the state at
    // searching.
    advance(TimeSpan::milliseconds(999));
    EXPECT_EQ(session.state(), State::searching);
    advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(session.state(), State::allowed);
    EXPECT_EQ(taken(), std::vector{Event::settled()});
}

TEST_F(BrowseSessionTest, DenialRetriesEveryTwoSecondsAndHoldsUntilAnswered) {
    // The first two tries are refused; the third, four seconds after the start, gets through.
    daemon->outcomes = {DNSServiceOutcome::localNetworkDenied(),
                        DNSServiceOutcome::localNetworkDenied()};
    start();
    // The start itself reports settled; the refusal then adds ended and a second settled for the
    // denied state.
    EXPECT_EQ(taken(), (std::vector{Event::settled(), Event::ended(), Event::settled()}));
    EXPECT_EQ(session.state(), State::denied);
    EXPECT_TRUE(log.contains("Browse of _orvane._tcp stopped: localNetworkDenied"));

    advance(TimeSpan::milliseconds(1999));
    EXPECT_EQ(browsesStarted(), 1u);
    advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(browsesStarted(), 2u);
    EXPECT_EQ(session.state(), State::denied);

    // The third try runs; a restart after a denial stays denied until the window ends.
    advance(TimeSpan::seconds(2));
    EXPECT_EQ(browsesStarted(), 3u);
    taken();
    EXPECT_EQ(session.state(), State::denied);
    advance(TimeSpan::seconds(1));
    EXPECT_EQ(session.state(), State::allowed);
    EXPECT_EQ(taken(), std::vector{Event::settled()});

    // A refusal within the window of a restarted browse wins over the window.
    reply(failedReply(DNSServiceOutcome::localNetworkDenied()));
    // Waits out the retry delay, so that the next refusal hits a browse that has just been
    // restarted and whose window is still open.
    advance(TimeSpan::seconds(2));
    reply(failedReply(DNSServiceOutcome::localNetworkDenied()));
    taken();
    // One second would end the window of the refused browse but is too short for the next retry.
    // If the old window still counted, the state would wrongly change to allowed here.
    advance(TimeSpan::seconds(1));
    EXPECT_EQ(session.state(), State::denied);
    EXPECT_TRUE(taken().empty());
}

TEST_F(BrowseSessionTest, OtherFailuresRestartAfterOneSecondAsSearching) {
    const DNSServiceOutcome failures[] = {DNSServiceOutcome::daemonUnavailable(),
                                          DNSServiceOutcome::failed(-65537)};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.description());
        start();
        // Brings the state to allowed first, so that the failure has to change it to unavailable.
        reply(browseReply(0));
        taken();
        // The count grows over both passes of the loop, so the restart is measured against the
        // value just before the failure.
        const auto before = browsesStarted();
        browse().readiness->fail(failure); // the daemon's connection ends under the browse
        step.runReady();
        EXPECT_EQ(taken(), (std::vector{Event::ended(), Event::settled()}));
        EXPECT_EQ(session.state(), State::unavailable);
        EXPECT_TRUE(log.contains("Browse of _orvane._tcp stopped: " + failure.description()));

        // These failures are retried after one second, and the state returns to searching at once,
        // whereas a denial persists through its restart.
        advance(TimeSpan::seconds(1));
        EXPECT_EQ(browsesStarted(), before + 1);
        EXPECT_EQ(session.state(), State::searching);
        EXPECT_EQ(taken(), std::vector{Event::settled()});
        // Ends the restarted browse; without this the next pass's start would be ignored because
        // one is already running.
        session.stop();
    }
}

TEST_F(BrowseSessionTest, FailedLookupsLeaveTheBrowseButAFailedBrowseEndsThem) {
    start();
    // A copy, because browse() will return the lookups once they are started.
    const auto browsing = browse();
    const DNSServiceRequest resolve{DNSServiceRequest::Resolve{
        {"Display", 3}, *DNSServiceType::make("_orvane._tcp"), "local"}};
    std::vector<std::uint64_t> resolveReplies;
    const auto callback = [&](std::uint64_t number, const DNSServiceReply&) {
        resolveReplies.push_back(number);
    };
    // Both lookups send the same request with the same callback, so only the returned number tells
    // them apart. In the fake's list the browse is entry 0, these are 1 and 2.
    const auto first = session.adopt(resolve, callback);
    const auto second = session.adopt(resolve, callback);
    ASSERT_TRUE(first && second);
    taken();

    daemon->started[1].reply(DNSServiceReply{});
    step.runReady();
    EXPECT_EQ(resolveReplies, std::vector<std::uint64_t>{*first});

    // A lookup's own failure is reported with its number, and the browse goes on undisturbed.
    daemon->started[1].readiness->fail(DNSServiceOutcome::daemonUnavailable());
    step.runReady();
    EXPECT_EQ(taken(),
              std::vector{Event::lookupFailed(*first, DNSServiceOutcome::daemonUnavailable())});
    EXPECT_FALSE(*browsing.ended);
    EXPECT_TRUE(session.isBrowsing());

    // A refusal on the spot is returned to the caller as the error value, so there is no number to
    // wait for.
    daemon->outcomes = {DNSServiceOutcome::failed(-65540)};
    EXPECT_EQ(session.adopt(resolve, callback), std::unexpected(DNSServiceOutcome::failed(-65540)));

    // The other direction: when the browse fails, the second lookup, which was still running, must
    // end with it and no operation may remain.
    daemon->started[0].reply(failedReply(DNSServiceOutcome::failed(-65537)));
    step.runReady();
    EXPECT_TRUE(*daemon->started[0].ended);
    EXPECT_TRUE(*daemon->started[1].ended);
    EXPECT_TRUE(*daemon->started[2].ended);
    EXPECT_EQ(session.operations().count(), 0u);
}

TEST_F(BrowseSessionTest, StopEndsEverythingAndNoRestartFollows) {
    // The refused start leaves a restart pending, which stop has to cancel. Stop also reports
    // ended although no browse is running.
    daemon->outcomes = {DNSServiceOutcome::daemonUnavailable()};
    start();
    taken();
    session.stop();
    EXPECT_EQ(taken(), std::vector{Event::ended()});
    EXPECT_EQ(session.state(), State::searching);
    EXPECT_FALSE(session.isBrowsing());
    // Well past the one-second retry delay, so a surviving timer would show as a second browse.
    advance(TimeSpan::seconds(5));
    EXPECT_EQ(browsesStarted(), 1u);

    // A stopped session can be started again; this time the browse is really running when stop
    // comes.
    start();
    session.stop();
    EXPECT_TRUE(*browse().ended);
    // A reply announced before the stop finds nothing to process.
    browse().reply(browseReply(DNSReplyFlags::add, "late", 1));
    step.runReady();
    EXPECT_EQ(taken(), (std::vector{Event::settled(), Event::ended()}));
}

TEST_F(BrowseSessionTest, AGoneOwnerStopsEverything) {
    start();
    const auto started = browse();
    // Only queued, since the executor isn't run yet. The owner goes away before the reply is
    // processed, so the pending work must cope with a session that no longer exists.
    started.reply(browseReply(DNSReplyFlags::add, "Display", 1));
    // Drops the test's reference, so the browse ends only if nothing else keeps the owner alive.
    // From here on the test looks at the daemon alone.
    owner.reset();
    step.runReady();
    EXPECT_TRUE(*started.ended);
    // Neither the one-second window nor a restart may act after the owner is gone.
    advance(TimeSpan::seconds(5));
    EXPECT_EQ(daemon->started.size(), 1u);
}

} // namespace
} // namespace ov::dns_service_browse_session_test
