/*
 * Checks how received bytes and channel states turn into reads, requests for more and a closure
 * cause. Content goes to the reading callback and then back to the channel, and an end is reported
 * last, unless reading stopped first. State changes take a separate path, through a handler that
 * holds its owner weakly. The fixture drives both paths by hand over a fake channel, so no socket
 * is needed.
 */
#include "transport/channel/ReceiveLoop.h"

#include "transport/sealing/SealedChannel.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::receive_loop_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;

/// Records what the loop hands it.
struct Owner {
    std::vector<Bytes> read;
    std::vector<ConnectionClosureCause> ends;
    std::vector<ChannelReceived<ReceivedBytes>> received;
    void process(ChannelReceived<ReceivedBytes> value) { received.push_back(std::move(value)); }
};

class ReceiveLoopTest : public ::testing::Test {
protected:
    // Uses a plain byte source unless a test supplies another; 512 is the read length the receive
    // test expects to see asked for.
    ReceiveLoop makeLoop(std::unique_ptr<ByteSource> source = std::make_unique<PlainByteSource>()) {
        return ReceiveLoop(channel, std::move(source), 512);
    }
    /// Runs one receive's result through `loop`; `goesOn` is what reading the content answers.
    bool handle(ReceiveLoop& loop, ChannelReceived<ReceivedBytes> received, bool goesOn = true) {
        return loop.handle(
            received,
            [&](const ReceivedBytes& chunk) {
                owner.read.emplace_back(chunk.begin(), chunk.end());
                return goesOn;
            },
            [&](const ConnectionClosureCause& cause) { owner.ends.push_back(cause); });
    }

    // Declared before the channel, which is built from its executor, and so destroyed after the
    // fixture's reference to it.
    asio::io_context io;
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(io.get_executor());
    Owner owner;
};

TEST_F(ReceiveLoopTest, onlyWaitingAndFailedStatesEndTheConnection) {
    const ChannelFailure lost{ChannelFailure::Cause::other, "gone"};
    const ChannelFailure peerEnded{ChannelFailure::Cause::endedByPeer, "reset"};
    struct Case {
        std::string name;
        ChannelState state;
        bool denies;
        std::optional<ConnectionClosureCause> cause;
    };
    // The preparing row shows that denial alone does not end a connection. For failed and waiting
    // states the cause comes from the failure: other becomes linkLost and endedByPeer stays the
    // peer's end, while denial turns the same other failure into localNetworkDenied.
    const std::vector<Case> cases{
        {"ready", {ChannelState::Ready{}}, false, std::nullopt},
        {"preparing", {ChannelState::Preparing{}}, true, std::nullopt},
        {"setup", {ChannelState::Setup{}}, false, std::nullopt},
        {"cancelled", {ChannelState::Cancelled{}}, false, std::nullopt},
        {"failed", {ChannelState::Failed{lost}}, false, ConnectionClosureCause::linkLost()},
        {"waiting", {ChannelState::Waiting{lost}}, false, ConnectionClosureCause::linkLost()},
        {"failed, ended by peer", {ChannelState::Failed{peerEnded}}, false, ConnectionClosureCause::endedByPeer()},
        {"waiting, denied", {ChannelState::Waiting{lost}}, true, ConnectionClosureCause::localNetworkDenied()},
    };
    // Held by shared_ptr, unlike the fixture's owner, because the handler takes a weak reference
    // that must expire at the end of the test.
    auto shared = std::make_shared<Owner>();
    auto loop = makeLoop();
    const auto handler = loop.stateHandler(std::weak_ptr<Owner>(shared), [](Owner& self, const ConnectionClosureCause& cause) {
        self.ends.push_back(cause);
    });
    for (const auto& c : cases) {
        // Set before the state is judged: the two waiting rows differ in this flag alone and
        // expect different causes.
        channel->denies = c.denies;
        shared->ends.clear();
        EXPECT_EQ(loop.closureOn(c.state), c.cause) << c.name;
        handler(c.state);
        EXPECT_EQ(shared->ends, c.cause ? std::vector{*c.cause} : std::vector<ConnectionClosureCause>{}) << c.name;
    }
    // A handler outliving its owner does nothing.
    shared.reset();
    handler({ChannelState::Failed{lost}});
}

TEST_F(ReceiveLoopTest, receivesAtMostTheReadLengthForALivingOwnerOnly) {
    auto loop = makeLoop();
    auto shared = std::make_shared<Owner>();
    loop.receive<&Owner::process>(std::weak_ptr<Owner>(shared));
    EXPECT_EQ(channel->pendingReceiveLength(), 512U);
    channel->deliverBytes(Bytes{1, 2});
    ASSERT_EQ(shared->received.size(), 1U);
    EXPECT_EQ(shared->received[0].content, ReceivedBytes({1, 2}));

    loop.receive<&Owner::process>(std::weak_ptr<Owner>(shared));
    // The second receive was asked while the owner lived; releasing it now makes the delivery find
    // an expired weak reference.
    shared.reset();
    EXPECT_TRUE(channel->deliverBytes(Bytes{3})); // dropped: its owner is gone
}

TEST_F(ReceiveLoopTest, contentIsReadThenHandedBackAndTheEndComesLast) {
    const ChannelFailure lost{ChannelFailure::Cause::other, "gone"};
    struct Case {
        std::string name;
        ChannelReceived<ReceivedBytes> received;
        bool readGoesOn;
        bool asksForMore;
        std::vector<Bytes> read;
        std::vector<ConnectionClosureCause> ends;
    };
    // For {3} with isFinal set, the callback reads the bytes, endedByPeer is reported and handle
    // answers false. For {5} the callback itself answers false, so no end is reported although
    // isFinal is set. Empty content is not passed to the callback, yet more is asked for.
    const std::vector<Case> cases{
        {"bytes", {ReceivedBytes{1, 2}, false, std::nullopt}, true, true, {{1, 2}}, {}},
        {"bytes with the orderly end", {ReceivedBytes{3}, true, std::nullopt}, true, false, {{3}}, {ConnectionClosureCause::endedByPeer()}},
        {"bytes with a failure", {ReceivedBytes{4}, true, lost}, true, false, {{4}}, {ConnectionClosureCause::linkLost()}},
        {"reading stops before the end", {ReceivedBytes{5}, true, std::nullopt}, false, false, {{5}}, {}},
        {"reading stops", {ReceivedBytes{6}, false, std::nullopt}, false, false, {{6}}, {}},
        {"the end alone", {std::nullopt, true, std::nullopt}, true, false, {}, {ConnectionClosureCause::endedByPeer()}},
        {"empty content", {ReceivedBytes{}, false, std::nullopt}, true, true, {}, {}},
    };
    for (const auto& c : cases) {
        auto loop = makeLoop();
        owner = Owner{};
        channel->recycled.clear();
        EXPECT_EQ(handle(loop, c.received, c.readGoesOn), c.asksForMore) << c.name;
        EXPECT_EQ(owner.read, c.read) << c.name;
        EXPECT_EQ(owner.ends, c.ends) << c.name;
        // Whatever was read goes back to the channel, also when reading stopped.
        EXPECT_EQ(channel->recycledBytes(), c.read) << c.name;
    }
}

TEST_F(ReceiveLoopTest, aSealedRecordCutShortByTheOrderlyEndIsAViolation) {
    // The two ends take their key arguments in opposite order, 2, 1 here and 1, 2 for the loop's
    // source, as the two sides of one connection.
    SealedChannel computer(keysOf(2, 1));
    FakeByteChannel computerSide(io.get_executor());
    computer.writeCut(Bytes{1, 0, 0, 0, 0x48, 0xEE, 9}, computerSide, [](std::optional<ChannelFailure>) {});
    const Bytes record = computerSide.sentBytes();

    auto loop = makeLoop(SealedChannel::byteSource(std::make_shared<SealedChannel>(keysOf(1, 2))));
    // Leaving off the last three bytes leaves an unfinished record in the source, which the
    // closureAtEnd checks below depend on.
    EXPECT_FALSE(loop.source().feed(std::span(record).first(record.size() - 3), [](auto) {}).has_value());
    EXPECT_EQ(loop.closureAtEnd(std::nullopt), ConnectionClosureCause::protocolViolation(wire::WireError::truncated(20, 0)));
    // A failing channel says why the stream ended; the cut record is a consequence.
    EXPECT_EQ(loop.closureAtEnd(ChannelFailure{ChannelFailure::Cause::other, "gone"}), ConnectionClosureCause::linkLost());
    channel->denies = true;
    // The same failure as before: with denial on, it is blamed on the local network instead of a
    // lost link, and the cut record still does not count.
    EXPECT_EQ(loop.closureAtEnd(ChannelFailure{ChannelFailure::Cause::other, "gone"}),
              ConnectionClosureCause::localNetworkDenied());
}

} // namespace
} // namespace ov::receive_loop_test
