// Sound, microphone and camera connections of plain and sealed sessions, through the real listener
// on a loopback address, driven by the test computer.

#include "support/LoopbackListenerFixture.h"

#include "ports/camera/CameraSender.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"
#include "wire/media/CameraFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <algorithm>

namespace ov::media_channels_loopback_test {
namespace {

using namespace std::chrono_literals;
using computer::TestComputerConnection;
using wire::ChannelKind;
using Bytes = std::vector<std::uint8_t>;

/// What one output heard, in order, for a test thread to wait on.
class Journal {
public:
    void note(std::string line) {
        {
            const std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    /// The lines once there are at least `count`; what there is after `limit` otherwise.
    std::vector<std::string> await(std::size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return lines_.size() >= count; });
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

struct SoundOutput final : SoundReceiverOutput {
    Journal journal;
    std::mutex mutex;
    std::vector<wire::SoundPacketHeader> headers;
    std::vector<Bytes> samples;

    void soundReceiverDidReceive(SoundReceiver&, const wire::SoundPacket& packet) override {
        {
            const std::lock_guard lock(mutex);
            headers.push_back(packet.header);
            samples.emplace_back(packet.samples.begin(), packet.samples.end());
        }
        journal.note("packet " + std::to_string(packet.header.sequence));
    }
    void soundReceiverDidClose(SoundReceiver&, const ConnectionClosureCause& cause) override {
        journal.note("close " + cause.description());
    }
};

struct MicrophoneOutput final : MicrophoneSenderOutput {
    Journal journal;
    void microphoneSenderDidClose(MicrophoneSender&, const ConnectionClosureCause& cause) override {
        journal.note("close " + cause.description());
    }
};

struct CameraOutput final : CameraSenderOutput {
    Journal journal;
    std::mutex mutex;
    std::vector<FrameSendCompletion> completions;

    void cameraSenderDidComplete(CameraSender&, const FrameSendCompletion& completion) override {
        {
            const std::lock_guard lock(mutex);
            completions.push_back(completion);
        }
        const auto failure = completion.outcome.failure();
        journal.note("complete " + completion.sequence.description() + " " +
                     (failure ? std::string(toToken(*failure)) : std::string("sent")));
    }
    void cameraSenderDidClose(CameraSender&, const ConnectionClosureCause& cause) override {
        journal.note("close " + cause.description());
    }
};

wire::SoundPacketHeader pcmHeader(std::uint32_t sequence, std::uint32_t frames, std::uint8_t channels = 2) {
    wire::SoundPacketHeader header;
    header.sequence = sequence;
    header.frameCount = frames;
    header.channels = channels;
    header.firstFrameIndex = std::uint64_t{sequence} * frames;
    return header;
}

Bytes samplesFor(const wire::SoundPacketHeader& header) {
    Bytes samples(header.sampleLength().value_or(0));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(header.sequence * 7 + i);
    }
    return samples;
}

/// An H.264 camera frame with two parameter sets and an access unit of `length` bytes.
struct CameraPicture {
    Bytes parameterSets = wire::ParameterSetSection::encode({{0x67, 0x42, 0x00, 0x1f}, {0x68, 0xce, 0x3c, 0x80}});
    Bytes accessUnit;
    wire::FrameHeader header;

    CameraPicture(std::uint64_t sequence, std::size_t length) : accessUnit(length) {
        for (std::size_t i = 0; i < length; ++i) {
            accessUnit[i] = static_cast<std::uint8_t>(i * 31 + sequence);
        }
        header.content = wire::FrameContent{wire::CompressedPicture{
            wire::WireCodec::h264, 1280, 720, 4, 2, static_cast<std::uint32_t>(parameterSets.size()),
            static_cast<std::uint32_t>(length), {}}};
        header.flags = wire::FrameFlags::standsAlone() | wire::FrameFlags::carriesParameterSets();
        header.sequence = sequence;
    }
    OutboundFrame frame() const {
        return OutboundFrame{header, std::make_shared<FrameLease>(nullptr, parameterSets, accessUnit, [] {})};
    }
};

enum class Security { plain, sealed };

struct MediaChannels : testing::LoopbackListenerFixture<::testing::TestWithParam<Security>> {
    // The session under test.
    wire::SessionToken token = wire::SessionToken::random();
    std::unique_ptr<TestComputerConnection> control;
    std::optional<SessionSecret> secret;
    std::shared_ptr<DisplayPeerConnection> peer;

    void SetUp() override {
        LoopbackListenerFixture::SetUp();
        openSession();
    }
    void TearDown() override {
        stopListener();
        peer.reset();
        stopRuntime();
    }

    /// A session that seals its data when the test is about sealed sessions.
    void openSession() {
        control = connect();
        if (GetParam() == Security::sealed) {
            requireEncryption(true);
            auto outcome = control->openSealed(token, true);
            ASSERT_TRUE(outcome.session);
            secret = outcome.session->secret;
        } else {
            control->openPlain(token, ChannelKind::control());
        }
        peer = nextAccepted();
        ASSERT_TRUE(peer);
    }

    /// A further connection of the session: joined when it seals its data, plain otherwise.
    /// `receiveBuffer`: what the computer's socket is asked to keep unread (SO_RCVBUF).
    std::unique_ptr<TestComputerConnection> open(ChannelKind kind, std::optional<int> receiveBuffer = std::nullopt) {
        auto connection = connect(10s, receiveBuffer);
        if (secret) {
            connection->join(token, kind, *secret);
        } else {
            connection->openPlain(token, kind);
        }
        return connection;
    }

    /// The next port the stream announces; none once it ended.
    template <class Port>
    std::shared_ptr<Port> next(AsyncQueue<std::shared_ptr<Port>>& stream) {
        return LoopbackListenerFixture::next(stream).value_or(nullptr);
    }
};

TEST_P(MediaChannels, SoundPacketsReachTheSessionsSoundPortInOrderUntilTheComputerLeaves) {
    auto sound = open(ChannelKind::sound());
    const auto receiver = next(peer->incomingSoundConnections());
    ASSERT_TRUE(receiver);
    auto output = std::make_shared<SoundOutput>();
    receiver->attach(output);

    auto silent = pcmHeader(2, 480);
    silent.flags = wire::SoundPacketFlags::silence();
    const std::vector<wire::SoundPacketHeader> headers{pcmHeader(1, 480), silent, pcmHeader(3, 4'096), pcmHeader(4, 10, 1)};
    for (const auto& header : headers) {
        ASSERT_TRUE(sound->sendSound(header, samplesFor(header)));
    }
    EXPECT_EQ(output->journal.await(4), (std::vector<std::string>{"packet 1", "packet 2", "packet 3", "packet 4"}));
    {
        const std::lock_guard lock(output->mutex);
        EXPECT_EQ(output->headers, headers);
        for (std::size_t index = 0; index < headers.size(); ++index) {
            EXPECT_EQ(output->samples[index], samplesFor(headers[index])) << index;
        }
    }

    sound.reset();
    EXPECT_EQ(output->journal.await(5).back(), "close endedByPeer");
}

TEST_P(MediaChannels, MicrophonePacketsReachTheComputerAndEndingTheSessionClosesTheConnection) {
    auto microphone = open(ChannelKind::microphone());
    const auto sender = next(peer->incomingMicrophoneConnections());
    ASSERT_TRUE(sender);
    auto output = std::make_shared<MicrophoneOutput>();
    sender->attach(output);

    const std::vector<wire::SoundPacketHeader> headers{pcmHeader(1, 480, 1), pcmHeader(2, 480, 1), pcmHeader(3, 960, 2)};
    for (const auto& header : headers) {
        const auto samples = samplesFor(header);
        EXPECT_NE(sender->send(OutboundSoundPacket{header, samples}), MicrophoneSendOutcome::malformed);
    }
    for (const auto& header : headers) {
        const auto packet = microphone->receiveMicrophonePacket();
        EXPECT_EQ(packet.header, header);
        EXPECT_EQ(packet.samples, samplesFor(header));
    }

    peer->close(ConnectionCloseReason::sessionEnded);
    EXPECT_EQ(output->journal.await(1), std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
    EXPECT_TRUE(microphone->waitForEnd());
    const auto header = pcmHeader(4, 480, 1);
    const auto samples = samplesFor(header);
    EXPECT_EQ(sender->send(OutboundSoundPacket{header, samples}), MicrophoneSendOutcome::connectionClosed);
}

// A computer that stops reading its microphone connection for 3 s (its socket keeps 8 KiB unread)
// while the display goes on sending a packet each 5 ms: the system holds only a few packets, so the
// queue fills and drops its oldest, and once the computer reads again it gets few stale packets,
// then the queue's newest, the first of them flagged as following a gap.
TEST_P(MediaChannels, AStalledComputerGetsOnlyAFewMicrophonePacketsLateAndHearsOfTheGap) {
    auto microphone = open(ChannelKind::microphone(), 4'096);
    const auto sender = next(peer->incomingMicrophoneConnections());
    ASSERT_TRUE(sender);
    sender->attach(std::make_shared<MicrophoneOutput>());

    constexpr int sent = 600;
    int dropped = 0;
    for (std::uint32_t sequence = 1; sequence <= sent; ++sequence) {
        const auto header = pcmHeader(sequence, 240, 1);
        const auto samples = samplesFor(header);
        const auto outcome = sender->send(OutboundSoundPacket{header, samples});
        ASSERT_TRUE(outcome == MicrophoneSendOutcome::queued || outcome == MicrophoneSendOutcome::droppedOldest);
        dropped += outcome == MicrophoneSendOutcome::droppedOldest ? 1 : 0;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(dropped, 0) << "the system took every packet: none waits to be dropped";
    const int waiting = static_cast<int>(sender->maximumPacketsWaiting());
    std::vector<wire::SoundPacketHeader> received;
    for (int index = 0; index < sent - dropped; ++index) {
        received.push_back(microphone->receiveMicrophonePacket().header);
    }
    ASSERT_GT(static_cast<int>(received.size()), waiting);
    // The queue's packets come last, the newest sent, the first of them flagged as after a gap.
    const auto& first = received[received.size() - static_cast<std::size_t>(waiting)];
    EXPECT_EQ(first.sequence, static_cast<std::uint32_t>(sent - waiting + 1));
    EXPECT_TRUE(first.flags.contains(wire::SoundPacketFlags::discontinuity())) << "the gap before it is not told";
    EXPECT_EQ(received.back().sequence, static_cast<std::uint32_t>(sent));
    // Before them only what the computer's socket kept (some 12 packets), the system's few and the
    // four in flight: stale by the length of the stall.
    EXPECT_LE(received.size() - static_cast<std::size_t>(waiting), 24u) << "packets held for the computer";
}

// A computer that stops reading its camera connection: the system holds a few frames' bytes, then
// the frame on its way stays unwritten, so the camera's next frames are refused (and dropped by its
// pipeline) instead of queueing in the system to arrive late.
TEST_P(MediaChannels, AStalledComputerHoldsTheCameraFrameOnItsWayAfterAFewFrames) {
    peer->admitCameraConnections(true);
    auto camera = open(ChannelKind::camera(), 4'096);
    const auto sender = next(peer->incomingCameraConnections());
    ASSERT_TRUE(sender);
    auto output = std::make_shared<CameraOutput>();
    sender->attach(output, runtime.executor());

    // Frames of the camera's highest rate, 25 kB each, one after the other as each is written.
    constexpr std::uint64_t frames = 200;
    std::uint64_t written = 0;
    while (written < frames) {
        const CameraPicture picture(written + 1, 25'000);
        sender->send(picture.frame());
        if (output->journal.await(written + 1, 2s).size() <= written) {
            break;
        }
        ++written;
    }
    EXPECT_LT(written, frames) << "the system took every frame while the computer read nothing";
    EXPECT_LE(written, 8u) << "frames the system held for the computer";
    for (std::uint64_t sequence = 1; sequence <= written; ++sequence) {
        EXPECT_EQ(camera->receiveCameraFrame().header.sequence, sequence);
    }
}

TEST_P(MediaChannels, CameraFramesReachTheComputerWithTheirCompletionsOnceTheSessionAdmitsTheCamera) {
    // Before the session admits the camera, a camera connection is turned away.
    {
        std::unique_ptr<TestComputerConnection> early;
        try {
            early = open(ChannelKind::camera());
        } catch (const TestComputerConnection::Failure&) {
            // A plain connection is closed before its answer.
        }
        EXPECT_TRUE(!early || early->waitForEnd());
    }
    EXPECT_TRUE(log->contains("Closed a camera connection: its session does not admit the camera"));

    peer->admitCameraConnections(true);
    auto camera = open(ChannelKind::camera());
    const auto sender = next(peer->incomingCameraConnections());
    ASSERT_TRUE(sender);
    auto output = std::make_shared<CameraOutput>();
    sender->attach(output, runtime.executor());

    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        const CameraPicture picture(sequence, 500'000 * sequence); // the larger ones span two sealed records
        sender->send(picture.frame());
        const auto received = camera->receiveCameraFrame();
        EXPECT_EQ(received.header, picture.header);
        EXPECT_EQ(received.parameterSets, picture.parameterSets);
        EXPECT_EQ(received.accessUnit, picture.accessUnit);
        const auto lines = output->journal.await(sequence);
        ASSERT_EQ(lines.size(), sequence);
        EXPECT_EQ(lines.back(), "complete " + std::to_string(sequence) + " sent");
        const std::lock_guard lock(output->mutex);
        const auto* timings = std::get_if<FrameSendTimings>(&output->completions.back().outcome.value);
        ASSERT_NE(timings, nullptr);
        EXPECT_EQ(timings->bytes.bytes(),
                  static_cast<std::int64_t>(134 + picture.parameterSets.size() + picture.accessUnit.size()));
        EXPECT_LE(timings->started, timings->finished);
    }

    camera.reset();
    EXPECT_EQ(output->journal.await(4).back(), "close endedByPeer");
}

TEST_P(MediaChannels, EndingTheSessionClosesItsSoundMicrophoneAndCameraWithItsCause) {
    peer->admitCameraConnections(true);
    auto sound = open(ChannelKind::sound());
    auto microphone = open(ChannelKind::microphone());
    auto camera = open(ChannelKind::camera());
    const auto receiver = next(peer->incomingSoundConnections());
    const auto microphoneSender = next(peer->incomingMicrophoneConnections());
    const auto cameraSender = next(peer->incomingCameraConnections());
    ASSERT_TRUE(receiver && microphoneSender && cameraSender);
    auto soundOutput = std::make_shared<SoundOutput>();
    auto microphoneOutput = std::make_shared<MicrophoneOutput>();
    auto cameraOutput = std::make_shared<CameraOutput>();
    receiver->attach(soundOutput);
    microphoneSender->attach(microphoneOutput);
    cameraSender->attach(cameraOutput, runtime.executor());

    control.reset(); // the computer's control connection ends: so does its session
    const std::vector<std::string> closed{"close endedByPeer"};
    EXPECT_EQ(soundOutput->journal.await(1), closed);
    EXPECT_EQ(microphoneOutput->journal.await(1), closed);
    EXPECT_EQ(cameraOutput->journal.await(1), closed);
    EXPECT_TRUE(sound->waitForEnd());
    EXPECT_TRUE(microphone->waitForEnd());
    EXPECT_TRUE(camera->waitForEnd());
}

INSTANTIATE_TEST_SUITE_P(Sessions, MediaChannels, ::testing::Values(Security::plain, Security::sealed),
                         [](const auto& info) { return info.param == Security::plain ? "Plain" : "Sealed"; });

} // namespace
} // namespace ov::media_channels_loopback_test
