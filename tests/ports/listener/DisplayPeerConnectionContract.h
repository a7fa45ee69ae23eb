/*
 * Checks how a display-role connection treats the channels that arrive beside its control channel:
 * when one replaces another, when one is refused, and how all of them end. Each test lets channels
 * arrive through the harness, attaches a recording output to them, runs the step executor, and
 * then compares the recorded closure causes. The incoming streams are drained last, which shows
 * what was handed out and whether the stream has finished. Channels, connection and drains share
 * the harness's step executor, so a closure may stay unseen until `runReady` has run.
 */
#pragma once

// The promises of every `DisplayPeerConnection` about the session's other connections, as a
// typed test suite. A harness builds one open display-role connection and plays the transport:
//
//   struct Harness {
//       StepExecutor steps;                      // runs every channel's queue and the test's waits
//       DisplayPeerConnection& connection();
//       std::shared_ptr<FrameReceiver> arriveVideoStream(std::uint8_t index);
//       std::shared_ptr<MicrophoneSender> arriveMicrophone();
//       std::shared_ptr<CameraSender> arriveCamera();
//       std::shared_ptr<ClipboardChannel> arriveClipboard();
//       void loseLink();                         // the control channel fails
//   };

#include "ports/camera/CameraSenderContract.h"
#include "ports/clipboard/ClipboardChannelContract.h"
#include "ports/frame/FramePath.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "ports/sound/MicrophoneSenderContract.h"
#include "ports/support/Drain.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::testing {

// Keeps the closure causes in order of arrival. Comparing the whole vector therefore also catches
// a channel that is closed twice.
class RecordingFrameReceiverOutput final : public FrameReceiverOutput {
public:
    std::vector<ConnectionClosureCause> closures;
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader&) override {
        // No test here sends a frame, so there is no body to collect and no sink is needed.
        return nullptr;
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader&, FrameEnd) override {}
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause& cause) override { closures.push_back(cause); }
};

// The test framework builds a new fixture for each test, so admissions, arrivals and closures do
// not carry over from one test to the next.
template <class Harness>
class DisplayPeerConnectionContract : public ::testing::Test {
protected:
    Harness harness;
    using Causes = std::vector<ConnectionClosureCause>;

    // Shortens the expected cause when this side ended the channel. A lost link has a different
    // cause, `linkLost`, and is written out where it is expected.
    static ConnectionClosureCause closedBy(ConnectionCloseReason reason) {
        return ConnectionClosureCause::closedByThisDisplay(reason);
    }

    // The `watch` overloads attach a fresh recorder and return it, so a test can read the closures
    // without keeping the channel itself.
    std::shared_ptr<RecordingFrameReceiverOutput> watch(const std::shared_ptr<FrameReceiver>& receiver) {
        auto output = std::make_shared<RecordingFrameReceiverOutput>();
        receiver->attach(output);
        return output;
    }
    std::shared_ptr<RecordingMicrophoneOutput> watch(const std::shared_ptr<MicrophoneSender>& sender) {
        auto output = std::make_shared<RecordingMicrophoneOutput>();
        sender->attach(output);
        return output;
    }
    std::shared_ptr<RecordingCameraOutput> watch(const std::shared_ptr<CameraSender>& sender) {
        auto output = std::make_shared<RecordingCameraOutput>();
        // The camera sender takes the executor together with its output. Passing the harness's own
        // lets `runReady` deliver the camera's callbacks along with the others.
        sender->attach(output, harness.steps.executor());
        return output;
    }
    std::shared_ptr<RecordingClipboardOutput> watch(const std::shared_ptr<ClipboardChannel>& channel) {
        auto output = std::make_shared<RecordingClipboardOutput>();
        channel->attach(output);
        return output;
    }

    // Collects what is ready without waiting for more; `finished` tells a stream that has ended
    // from one that is merely empty for now.
    template <class T>
    Drained<T> drain(AsyncQueue<T>& stream) {
        return drainReady(stream, harness.steps);
    }
};

TYPED_TEST_SUITE_P(DisplayPeerConnectionContract);

// Index 3 arrives twice with index 5 in between, so a connection that closed the latest stream, or
// every older one, would fail on `only5`.
TYPED_TEST_P(DisplayPeerConnectionContract, AVideoStreamWithAnIndexInUseSupersedesOnlyThatStream) {
    const auto first3 = this->watch(this->harness.arriveVideoStream(3));
    const auto only5 = this->watch(this->harness.arriveVideoStream(5));
    const auto second3 = this->watch(this->harness.arriveVideoStream(3));
    this->harness.steps.runReady();
    // `Causes` depends on the harness type, so it needs `typename TestFixture::`, just as fixture
    // members need `this->`.
    EXPECT_EQ(first3->closures, typename TestFixture::Causes{this->closedBy(ConnectionCloseReason::superseded)});
    EXPECT_TRUE(only5->closures.empty());
    EXPECT_TRUE(second3->closures.empty());
    // Superseding a stream does not take it back out of the queue: the indices read 3, 5, 3 in
    // order of arrival, including the stream that is already closed.
    const auto streams = this->drain(this->harness.connection().incomingVideoStreams());
    ASSERT_EQ(streams.values.size(), 3U);
    EXPECT_EQ(streams.values[0]->streamIndex(), 3);
    EXPECT_EQ(streams.values[1]->streamIndex(), 5);
    EXPECT_EQ(streams.values[2]->streamIndex(), 3);
    // Replacing one stream leaves the session open, so more video streams may still arrive.
    EXPECT_FALSE(streams.finished);
}

TYPED_TEST_P(DisplayPeerConnectionContract, ASecondConnectionOfAKindHeldOncePerSessionSupersedesTheFirst) {
    // Without admission both cameras would be closed with `sessionEnded`, and the test would not
    // reach the superseding rule.
    this->harness.connection().admitCameraConnections(true);
    // The braces matter: a braced list is evaluated from left to right, so `first` really arrives
    // first. Arguments of an ordinary call such as `std::make_pair` have no such order.
    const auto microphones = std::pair{this->watch(this->harness.arriveMicrophone()), this->watch(this->harness.arriveMicrophone())};
    const auto cameras = std::pair{this->watch(this->harness.arriveCamera()), this->watch(this->harness.arriveCamera())};
    const auto clipboards = std::pair{this->watch(this->harness.arriveClipboard()), this->watch(this->harness.arriveClipboard())};
    this->harness.steps.runReady();
    const typename TestFixture::Causes superseded{this->closedBy(ConnectionCloseReason::superseded)};
    EXPECT_EQ(microphones.first->closures, superseded);
    EXPECT_TRUE(microphones.second->closures.empty());
    EXPECT_EQ(cameras.first->closures, superseded);
    EXPECT_TRUE(cameras.second->closures.empty());
    EXPECT_EQ(clipboards.first->closures, superseded);
    EXPECT_TRUE(clipboards.second->closures.empty());
    // Both connections of a kind are handed out, the superseded one too, so a reader must expect
    // entries that are already closed.
    EXPECT_EQ(this->drain(this->harness.connection().incomingMicrophoneConnections()).values.size(), 2U);
    EXPECT_EQ(this->drain(this->harness.connection().incomingCameraConnections()).values.size(), 2U);
    EXPECT_EQ(this->drain(this->harness.connection().incomingClipboardChannels()).values.size(), 2U);
}

// Admission is switched on, off, on and off again, with one camera arriving while it is on and one
// while it is off.
TYPED_TEST_P(DisplayPeerConnectionContract, WithdrawingCameraAdmissionEndsTheCameraConnection) {
    auto& connection = this->harness.connection();
    connection.admitCameraConnections(true);
    const auto admitted = this->watch(this->harness.arriveCamera());
    connection.admitCameraConnections(false);
    this->harness.steps.runReady();
    const typename TestFixture::Causes ended{this->closedBy(ConnectionCloseReason::sessionEnded)};
    EXPECT_EQ(admitted->closures, ended);

    // The vector must still hold exactly one cause: admitting again neither revives the ended
    // camera nor closes it a second time.
    connection.admitCameraConnections(true);
    this->harness.steps.runReady();
    EXPECT_EQ(admitted->closures, ended) << "admitting again closes nothing";

    connection.admitCameraConnections(false);
    const auto refused = this->watch(this->harness.arriveCamera());
    this->harness.steps.runReady();
    EXPECT_EQ(refused->closures, ended) << "a camera connection is closed while the camera is not admitted";
    // Two cameras arrived but one is in the stream: the refused one was closed without being
    // handed out.
    EXPECT_EQ(this->drain(connection.incomingCameraConnections()).values.size(), 1U);
}

// One loss of the control channel has to reach four open channels, and each must report `linkLost`
// exactly once rather than a closure by this display.
TYPED_TEST_P(DisplayPeerConnectionContract, TheControlConnectionsEndReachesEveryChannelAndFinishesEveryStream) {
    auto& connection = this->harness.connection();
    connection.admitCameraConnections(true);
    const auto video = this->watch(this->harness.arriveVideoStream(0));
    const auto microphone = this->watch(this->harness.arriveMicrophone());
    const auto camera = this->watch(this->harness.arriveCamera());
    const auto clipboard = this->watch(this->harness.arriveClipboard());
    this->harness.loseLink();
    this->harness.steps.runReady();

    const typename TestFixture::Causes lost{ConnectionClosureCause::linkLost()};
    EXPECT_EQ(video->closures, lost);
    EXPECT_EQ(microphone->closures, lost);
    EXPECT_EQ(camera->closures, lost);
    EXPECT_EQ(clipboard->closures, lost);

    EXPECT_TRUE(this->drain(connection.incomingVideoStreams()).finished);
    // No sound or files connection arrived in this test, yet their streams must finish as well;
    // otherwise a reader waiting on them would wait forever.
    EXPECT_TRUE(this->drain(connection.incomingSoundConnections()).finished);
    EXPECT_TRUE(this->drain(connection.incomingMicrophoneConnections()).finished);
    EXPECT_TRUE(this->drain(connection.incomingCameraConnections()).finished);
    EXPECT_TRUE(this->drain(connection.incomingFilesConnections()).finished);
    EXPECT_TRUE(this->drain(connection.incomingClipboardChannels()).finished);
    const auto events = this->drain(connection.events());
    // Stops the test here when there are no events, because `back()` on an empty vector is
    // undefined.
    ASSERT_FALSE(events.values.empty());
    // Earlier events are allowed; the rule is that `Closed` comes last and carries the same cause
    // the channels received.
    EXPECT_EQ(events.values.back(), (PeerConnectionEvent{PeerConnectionEvent::Closed{ConnectionClosureCause::linkLost()}}));
}

REGISTER_TYPED_TEST_SUITE_P(DisplayPeerConnectionContract, AVideoStreamWithAnIndexInUseSupersedesOnlyThatStream,
                            ASecondConnectionOfAKindHeldOncePerSessionSupersedesTheFirst,
                            WithdrawingCameraAdmissionEndsTheCameraConnection,
                            TheControlConnectionsEndReachesEveryChannelAndFinishesEveryStream);

} // namespace ov::testing
