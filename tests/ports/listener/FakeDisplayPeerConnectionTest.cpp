/*
 * Runs the shared display-connection contract against `FakeDisplayPeerConnection` and adds two
 * rules tested on the fake alone: files connections are admitted by key, and a channel that
 * arrives after the end receives the cause of that end. The harness makes a fake channel for each
 * arrival and hands it to the connection together with an ender made by `enderOf`. Channels that
 * take an executor share the harness's one, so the tests decide when their work runs.
 */
#include "ports/files/FilesConnection.h"
#include "ports/listener/DisplayPeerConnectionContract.h"
#include "ports/testing/FakeCameraSender.h"
#include "ports/testing/FakeClipboardChannel.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakeFrameReceiver.h"
#include "ports/testing/FakeMicrophoneSender.h"

#include <cerrno>

namespace ov::testing {
namespace {

struct FakeDisplayPeerConnectionHarness {
    // Must stay above `fake`: members are initialized in order of declaration, and the fake's
    // initializer already uses this executor.
    StepExecutor steps;
    std::shared_ptr<FakeDisplayPeerConnection> fake =
        std::make_shared<FakeDisplayPeerConnection>(steps.executor(), FakePeerConnection::Facts{});

    DisplayPeerConnection& connection() { return *fake; }

    // The fake receiver is returned through its port type, so the contract can only use what every
    // `FrameReceiver` offers.
    std::shared_ptr<FrameReceiver> arriveVideoStream(std::uint8_t index) {
        auto receiver = std::make_shared<FakeFrameReceiver>(steps.executor(), index);
        fake->arriveVideoStream(receiver, FakeDisplayPeerConnection::enderOf(receiver));
        return receiver;
    }
    std::shared_ptr<MicrophoneSender> arriveMicrophone() {
        auto sender = std::make_shared<FakeMicrophoneSender>(steps.executor());
        fake->arriveMicrophoneConnection(sender, FakeDisplayPeerConnection::enderOf(sender));
        return sender;
    }
    std::shared_ptr<CameraSender> arriveCamera() {
        auto sender = std::make_shared<FakeCameraSender>();
        fake->arriveCameraConnection(sender, FakeDisplayPeerConnection::enderOf(sender));
        return sender;
    }
    std::shared_ptr<ClipboardChannel> arriveClipboard() {
        auto channel = std::make_shared<FakeClipboardChannel>(steps.executor());
        fake->arriveClipboardChannel(channel, FakeDisplayPeerConnection::enderOf(channel));
        return channel;
    }
    // Ends the control channel with a POSIX timeout error, which the contract expects its channels
    // and the last event to report as `linkLost`.
    void loseLink() { fake->endChannel(false, ChannelFailure::fromPosixError(ETIMEDOUT)); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, DisplayPeerConnectionContract, ::testing::Types<FakeDisplayPeerConnectionHarness>);

/// A files connection that only proves a key and remembers how it ended.
class ProvenFilesConnection final : public FilesConnection {
public:
    explicit ProvenFilesConnection(PeerIdentityKey key) : key_(std::move(key)) {}
    const PeerIdentityKey& computerKey() const override { return key_; }
    // This executor is empty and cannot run work, so the class suits only tests that post nothing
    // to its queue.
    asio::any_io_executor queue() const override { return {}; }
    void attach(std::shared_ptr<FilesConnectionOutput>) override {}
    void send(const wire::FilesMessage&) override {}
    void sendContent(std::span<const std::uint8_t>, Processed) override {}
    ReadingHold holdReading() override { return {}; }
    void close() override { end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }
    // Appends rather than overwrites, so a connection that is ended twice shows two causes.
    void end(const ConnectionClosureCause& cause) { closures.push_back(cause); }

    std::vector<ConnectionClosureCause> closures;

private:
    PeerIdentityKey key_;
};

// Follows three arrivals: one before any key is admitted, one with the wrong key, and one with the
// admitted key.
TEST(FakeDisplayPeerConnectionTest, FilesConnectionsMustProveTheAdmittedKey) {
    FakeDisplayPeerConnectionHarness h;
    // Both keys have 32 bytes and differ only in value, 7 against 8, so the refusal must come from
    // comparing the contents.
    const PeerIdentityKey admittedKey{std::vector<std::uint8_t>(32, 7)};
    const PeerIdentityKey otherKey{std::vector<std::uint8_t>(32, 8)};
    // Returns the connection along with whether it was handed out, so a test can check a refusal
    // and its closure together.
    const auto arrive = [&](const PeerIdentityKey& key) {
        auto connection = std::make_shared<ProvenFilesConnection>(key);
        const bool handedOut = h.fake->arriveFilesConnection(connection, FakeDisplayPeerConnection::enderOf(connection));
        return std::pair{connection, handedOut};
    };
    const auto sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);

    const auto [beforeAdmission, handedOutBefore] = arrive(admittedKey);
    EXPECT_FALSE(handedOutBefore) << "no files connection is admitted at first";
    EXPECT_EQ(beforeAdmission->closures, std::vector{sessionEnded});

    h.fake->admitFilesConnections(admittedKey);
    const auto [stranger, strangerHandedOut] = arrive(otherKey);
    EXPECT_FALSE(strangerHandedOut);
    const auto [proven, provenHandedOut] = arrive(admittedKey);
    EXPECT_TRUE(provenHandedOut);
    EXPECT_TRUE(proven->closures.empty());

    // Withdrawing the key ends the connection already handed out. The next check runs no steps in
    // between, so the end must happen within this call.
    h.fake->admitFilesConnections(std::nullopt);
    EXPECT_EQ(proven->closures, std::vector{sessionEnded});
    // Of the three arrivals only the proven one was queued, and it stays in the stream although it
    // has since been ended.
    EXPECT_EQ(drainReady(h.fake->incomingFilesConnections(), h.steps).values.size(), 1U);
}

TEST(FakeDisplayPeerConnectionTest, AChannelArrivingAfterTheEndEndsWithTheSameCause) {
    FakeDisplayPeerConnectionHarness h;
    // Uses a reason other than `sessionEnded`, so the late channel passes only if it receives the
    // actual cause and not a default.
    h.fake->close(ConnectionCloseReason::linkChanged);
    auto late = std::make_shared<FakeClipboardChannel>(h.steps.executor());
    EXPECT_FALSE(h.fake->arriveClipboardChannel(late, FakeDisplayPeerConnection::enderOf(late)));
    auto output = std::make_shared<RecordingClipboardOutput>();
    // The output is attached after the channel was ended, so the channel must keep its cause and
    // report it to an output that comes later.
    late->attach(output);
    h.steps.runReady();
    EXPECT_EQ(output->closures,
              std::vector{ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::linkChanged)});
}

} // namespace
} // namespace ov::testing
