/*
 * Runs a ServiceInstanceFinder on a step executor and a virtual clock, so time and handlers move
 * only when a test says so. Operation 0 is the browse; an add reply for a wanted instance makes
 * the finder start a resolve as the next operation. The search ends when a resolve reply brings an
 * address or when the time limit passes, and its answer is stored in the fixture's result. After
 * each reply or clock step the ready handlers must be run before anything is checked.
 */
#include "discovery/ServiceInstanceFinder.h"

#include "FakeDNSServiceDaemon.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>
#include <net/if.h>

namespace ov::service_instance_finder_test {
namespace {

// Dereferences the conversion without a check, so callers must pass a full address: 4 bytes for
// IPv4 or 16 for IPv6.
IPAddress address(std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> all(bytes);
    return *IPAddress::fromBytes(all);
}

DNSServiceReply resolveReply(std::string name, std::optional<IPAddress> at, std::uint16_t port,
                             std::string text = "protocol=3") {
    DNSServiceReply reply;
    reply.name = std::move(name);
    reply.hostTarget = "display.local";
    reply.port = port;
    // The record is one string after its length byte, 10 for "protocol=3", so the text must not
    // exceed 255 bytes.
    reply.textRecord.push_back(static_cast<std::uint8_t>(text.size()));
    reply.textRecord.insert(reply.textRecord.end(), text.begin(), text.end());
    reply.address = std::move(at);
    return reply;
}

class FinderTest : public ::testing::Test {
protected:
    // Comes first because the clock and the finder are built from it during member initialisation.
    StepExecutor step;
    VirtualClock clock{step};
    RecordingLogSink log;
    std::shared_ptr<FakeDNSServiceDaemon::State> daemon =
        std::make_shared<FakeDNSServiceDaemon::State>();
    std::shared_ptr<ServiceInstanceFinder> finder =
        ServiceInstanceFinder::make(step.executor(), *DNSServiceType::make("_orvane._tcp"),
                                    clock, log, std::make_unique<FakeDNSServiceDaemon>(daemon));
    std::optional<ServiceInstanceFinder::Result> result;

    // Starts the search with a limit of 10 seconds; no name accepts any instance. The result stays
    // empty until the coroutine completes, which the tests read as "not answered yet".
    void find(std::optional<std::string> name) {
        asio::co_spawn(step.executor(), finder->find(std::move(name), TimeSpan::seconds(10)),
                       [this](std::exception_ptr, ServiceInstanceFinder::Result found) {
                           result = std::move(found);
                       });
        step.runReady();
    }
    // Delivery only announces the reply; running the ready handlers lets the finder act on it. An
    // operation that was never started throws from at().
    void reply(std::size_t operation, DNSServiceReply reply) {
        daemon->started.at(operation).reply(std::move(reply));
        step.runReady();
    }
    // Null when the operation is not a resolve.
    const DNSServiceRequest::Resolve* resolveOf(std::size_t operation) const {
        return std::get_if<DNSServiceRequest::Resolve>(
            &daemon->started.at(operation).request.value);
    }
};

TEST_F(FinderTest, AnswersTheFirstNamedInstanceThatResolvesToAnAddress) {
    find("Display");
    ASSERT_EQ(daemon->started.size(), 1u);
    reply(0, browseReply(DNSReplyFlags::add | DNSReplyFlags::moreComing, "Other", 2));
    reply(0, browseReply(DNSReplyFlags::add, "Display", 2));
    // Two operations, not three: "Other" was announced first but does not match the name, so no
    // resolve was started for it.
    ASSERT_EQ(daemon->started.size(), 2u);
    ASSERT_NE(resolveOf(1), nullptr);
    // The interface index of the browse reply must be carried into the resolve.
    EXPECT_EQ(resolveOf(1)->instance, (DNSServiceInstance{"Display", 2}));
    EXPECT_EQ(resolveOf(1)->domain, "local");

    // Records without an address yet are not enough to connect.
    reply(1, resolveReply("Display", std::nullopt, 5000));
    EXPECT_FALSE(result);
    reply(1, resolveReply("Display", address({192, 0, 2, 7}), 5000));
    ASSERT_TRUE(result && result->instance);
    EXPECT_EQ(result->instance->instance, (DNSServiceInstance{"Display", 2}));
    EXPECT_EQ(result->instance->port, 5000);
    EXPECT_EQ(result->instance->hostTarget, "display.local");
    EXPECT_EQ(result->instance->textRecord, (DNSServiceTextRecord::TextEntries{{"protocol", "3"}}));
    EXPECT_EQ(result->state, DNSServiceBrowseState::allowed);
    // Browsing stopped with the answer.
    EXPECT_TRUE(*daemon->started[0].ended);
    EXPECT_TRUE(*daemon->started[1].ended);
}

TEST_F(FinderTest, AFailedResolveIsDroppedAndTheInstanceResolvedWhenFoundAgain) {
    find(std::nullopt);
    reply(0, browseReply(DNSReplyFlags::add, "Display", 2));
    reply(1, failedReply(DNSServiceOutcome::failed(-65541)));
    // Only the resolve ends here; the browse goes on and can report the instance again.
    EXPECT_TRUE(*daemon->started[1].ended);
    EXPECT_TRUE(log.contains("Could not resolve \"Display\": failed(-65541)"));

    // Removal followed by a new add is what makes the instance count as found again.
    reply(0, browseReply(0, "Display", 2));
    reply(0, browseReply(DNSReplyFlags::add, "Display", 2));
    // The browse, the failed resolve and the new resolve, which is operation 2.
    ASSERT_EQ(daemon->started.size(), 3u);
    reply(2, resolveReply("Display", address({192, 0, 2, 9}), 6000));
    ASSERT_TRUE(result && result->instance);
    EXPECT_EQ(result->instance->port, 6000);
}

TEST_F(FinderTest, NothingInTimeAnswersNoneWithTheBrowseState) {
    // Several refusals are scripted so that a browse tried again within the limit is denied as
    // well.
    daemon->outcomes.assign(10, DNSServiceOutcome::localNetworkDenied());
    find(std::nullopt);
    // At 9 of 10 seconds there must be no answer yet, although the browse was already denied; the
    // next second reaches the limit.
    clock.advance(TimeSpan::seconds(9));
    step.runReady();
    EXPECT_FALSE(result);
    clock.advance(TimeSpan::seconds(1));
    step.runReady();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->instance);
    EXPECT_EQ(result->state, DNSServiceBrowseState::denied);
    // No restart after the answer.
    const auto refused = daemon->refused;
    clock.advance(TimeSpan::seconds(10));
    step.runReady();
    EXPECT_EQ(daemon->refused, refused);
}

TEST(ResolvedServiceInstance, ConnectableHostScopesOnlyLinkLocalIPv6) {
    // A real interface is needed because its name is looked up from the index; 0 would mean that
    // there is none.
    const std::uint32_t loopback = ::if_nametoindex("lo");
    ASSERT_NE(loopback, 0u);
    struct Case {
        IPAddress at;
        const char* host;
    };
    const Case cases[] = {
        {address({192, 0, 2, 7}), "192.0.2.7"},
        {address({169, 254, 1, 2}), "169.254.1.2"},
        {address({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
        {address({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "fe80::1%lo"},
    };
    for (const auto& c : cases) {
        const ResolvedServiceInstance instance{
            {"Display", loopback}, "display.local", c.at, 5000, {}};
        EXPECT_EQ(instance.connectableHost(), c.host);
    }
}

} // namespace
} // namespace ov::service_instance_finder_test
