/*
 * Drives a remote service browser against a fake DNS service daemon and checks what its stream
 * delivers. Opening a stream starts a browse operation, each instance found starts a resolve
 * operation, and resolve replies turn into sightings on the stream. The tests play the daemon:
 * they look up a started operation, send it a reply, and then run the executor, because the
 * browser reacts only when the executor runs. The fake's shared state lists the started operations
 * in order, including those that have ended.
 */
#include "computer/remote/discovery/RemoteServiceBrowser.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "discovery/DNSServiceTextRecord.h"
#include "discovery/FakeDNSServiceDaemon.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>

namespace ov::remote_service_browser_test {
namespace {

const std::uint32_t loopbackIndex = if_nametoindex("lo");

// Without an address the reply still carries host, port and text record, which stands for an
// instance that is resolved but has no address yet.
DNSServiceReply remoteResolveReply(std::string host, std::optional<IPAddress> at, std::uint16_t port = 7000) {
    DNSServiceReply reply;
    reply.hostTarget = std::move(host);
    reply.port = port;
    reply.textRecord = DNSServiceTextRecord::encodeBytes({{"v", {1}}});
    reply.address = std::move(at);
    return reply;
}

IPAddress remoteAddress(std::uint8_t last) {
    return *IPAddress::fromBytes(std::vector<std::uint8_t>{192, 168, 7, last});
}

class RemoteBrowserTest : public ::testing::Test {
protected:
    StepExecutor step;
    VirtualClock clock{step};
    RecordingLogSink log;
    // Shared with the fake daemon that the browser owns, so the test can see and answer
    // operations. It is declared before the browser because the browser's initializer uses it.
    std::shared_ptr<FakeDNSServiceDaemon::State> daemon = std::make_shared<FakeDNSServiceDaemon::State>();
    std::shared_ptr<RemoteServiceBrowser> browser =
        RemoteServiceBrowser::make(step.executor(), clock, log, std::make_unique<FakeDNSServiceDaemon>(daemon));

    // Runs the executor once so that the browse operation has started by the time a test looks for
    // it. The stream comes back in an optional so that a test can drop it with reset().
    std::optional<AsyncQueue<RemoteServiceBrowse>> open() {
        auto stream = browser->browse();
        step.runReady();
        return stream;
    }
    std::vector<RemoteServiceBrowse> drained(AsyncQueue<RemoteServiceBrowse>& stream) {
        std::vector<RemoteServiceBrowse> taken;
        // Fixed before the loop so that it takes only what is already buffered. Awaiting an empty
        // queue would suspend the coroutine, and it would outlive the locals it holds by
        // reference.
        const std::size_t count = stream.bufferedCount();
        asio::co_spawn(
            step.executor(),
            [&]() -> asio::awaitable<void> {
                for (std::size_t i = 0; i < count; ++i) {
                    if (auto value = co_await stream.next(asio::use_awaitable)) {
                        taken.push_back(*value);
                    }
                }
            },
            asio::detached);
        step.runReady();
        return taken;
    }
    void reply(std::size_t operation, DNSServiceReply reply) {
        // A started operation keeps its index after it ends, so an index found once stays valid.
        // at() throws if it is out of range.
        daemon->started.at(operation).reply(std::move(reply));
        step.runReady();
    }
    void found(std::string name, std::uint32_t flags = DNSReplyFlags::add) {
        reply(browseOperation(), browseReply(flags, std::move(name), loopbackIndex));
    }
    std::size_t browseOperation() const {
        // Searches from the newest operation back, since a reopened stream starts another browse
        // and the old one stays in the list. Call open() first: 0 is also the result when there is
        // no browse.
        for (std::size_t index = daemon->started.size(); index-- > 0;) {
            if (std::holds_alternative<DNSServiceRequest::Browse>(daemon->started[index].request.value)) {
                return index;
            }
        }
        return 0;
    }
    std::optional<std::size_t> resolveOf(const std::string& name) const {
        for (std::size_t index = daemon->started.size(); index-- > 0;) {
            const auto* resolve = std::get_if<DNSServiceRequest::Resolve>(&daemon->started[index].request.value);
            // Ended operations are skipped, so a result means that the instance is being resolved
            // right now.
            if (resolve && resolve->instance.name == name && !*daemon->started[index].ended) {
                return index;
            }
        }
        return std::nullopt;
    }
    std::size_t logged(const std::string& message) const {
        const auto messages = log.messages(LogCategory::discovery);
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }
    // Counts the browse as well as the resolves: one browse with 32 resolves gives 33.
    std::size_t liveOperations() const {
        return std::count_if(daemon->started.begin(), daemon->started.end(),
                             [](const auto& started) { return !*started.ended; });
    }
};

TEST_F(RemoteBrowserTest, BrowsesWhileListenedToAndAStreamOpenedLaterStartsAfresh) {
    // Creating the browser alone must not start any operation.
    EXPECT_TRUE(daemon->started.empty());
    auto first = open();
    ASSERT_EQ(daemon->started.size(), 1U);
    found("Studio");
    const auto resolve = resolveOf("Studio");
    ASSERT_TRUE(resolve);
    reply(*resolve, remoteResolveReply("studio.local", remoteAddress(5)));
    const auto seen = drained(*first);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), RemoteServiceBrowse::sightings({RemoteServiceSighting{
                               "Studio", {{remoteAddress(5), 7000, std::nullopt}}, {{"v", {1}}}}}));

    // Dropping the stream is what stops the browsing; the operations end once the executor has
    // run.
    first.reset();
    step.runReady();
    EXPECT_EQ(liveOperations(), 0U);

    auto second = open();
    EXPECT_EQ(liveOperations(), 1U);
    // The new stream may deliver nothing yet or empty lists, but not the "Studio" seen by the
    // first one.
    for (const auto& value : drained(*second)) {
        EXPECT_EQ(value, RemoteServiceBrowse::sightings({}));
    }
}

TEST_F(RemoteBrowserTest, AResolvedInstanceWithoutAddressesIsNotSeenAndANewHostStartsItsAddressesAfresh) {
    auto stream = open();
    found("Studio");
    const auto resolve = *resolveOf("Studio");
    reply(resolve, remoteResolveReply("studio.local", std::nullopt));
    // Accepts any number of values as long as each is empty: an instance without addresses must
    // not show up.
    for (const auto& value : drained(*stream)) {
        EXPECT_EQ(value, RemoteServiceBrowse::sightings({}));
    }
    reply(resolve, remoteResolveReply("studio.local", remoteAddress(5)));
    // The same host with another address adds to the sighting: after .5 and .6 both are listed.
    reply(resolve, remoteResolveReply("studio.local", remoteAddress(6)));
    EXPECT_EQ(drained(*stream).back(),
              RemoteServiceBrowse::sightings({RemoteServiceSighting{
                  "Studio", {{remoteAddress(5), 7000, std::nullopt}, {remoteAddress(6), 7000, std::nullopt}}, {{"v", {1}}}}}));
    // Another host name discards the addresses of the old one, so only .9 is left.
    reply(resolve, remoteResolveReply("moved.local", remoteAddress(9)));
    EXPECT_EQ(drained(*stream).back(), RemoteServiceBrowse::sightings({RemoteServiceSighting{
                                           "Studio", {{remoteAddress(9), 7000, std::nullopt}}, {{"v", {1}}}}}));
}

TEST_F(RemoteBrowserTest, BeyondThirtyTwoInstancesWaitThenTakeAFreedSlot) {
    auto stream = open();
    for (int number = 0; number < 32; ++number) {
        found("Computer " + std::to_string(number), DNSReplyFlags::add | DNSReplyFlags::moreComing);
    }
    EXPECT_EQ(liveOperations(), 33U);
    // Finds 33 more names, 32 to 64. The first 32 of them fill the waiting list and "Computer 64"
    // finds it full.
    for (int number = 32; number < 64 + 1; ++number) {
        found("Computer " + std::to_string(number), DNSReplyFlags::add | DNSReplyFlags::moreComing);
    }
    EXPECT_EQ(liveOperations(), 33U);
    // The message appears once, although 33 instances went past the limit.
    EXPECT_EQ(logged("Remote services beyond 32 wait for a free slot"), 1U);

    // One of the 32 is lost: a waiting one is resolved in its place.
    reply(browseOperation(), browseReply(0, "Computer 3", loopbackIndex));
    // A reply without the add flag takes the instance away, and its resolve ends with it.
    EXPECT_FALSE(resolveOf("Computer 3"));
    // Still one browse and 32 resolves: the freed slot was taken at once.
    EXPECT_EQ(liveOperations(), 33U);
    EXPECT_TRUE(resolveOf("Computer 32") || resolveOf("Computer 33"));
    // The 65th, found while 32 waited, was dropped.
    EXPECT_FALSE(resolveOf("Computer 64"));
}

TEST_F(RemoteBrowserTest, AResolveRefusedByTheLocalNetworkPermissionReportsTheRefusal) {
    auto stream = open();
    found("Studio");
    reply(*resolveOf("Studio"), failedReply(DNSServiceOutcome::localNetworkDenied()));
    const auto seen = drained(*stream);
    ASSERT_FALSE(seen.empty());
    // The refusal hit only the resolve, not the browse, yet the stream reports it as its latest
    // value.
    EXPECT_EQ(seen.back(), RemoteServiceBrowse::localNetworkDenied());
    EXPECT_EQ(logged("A remote service could not be resolved: localNetworkDenied"), 1U);
}

} // namespace
} // namespace ov::remote_service_browser_test
