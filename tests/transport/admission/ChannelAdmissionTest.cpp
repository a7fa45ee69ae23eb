/*
 * Drives channel admission through a fake carrier: a test pushes byte channels into the carrier's
 * queue, delivers preambles on them, and takes the sessions that come out of the admitted queue.
 * Nothing moves by itself. Queued work runs when a test calls runReady on its executor, and time
 * passes when it advances the virtual clock, so the order of these calls is the order of events.
 * The last two tests ask CarrierTerms directly, without a carrier.
 */
#include "transport/admission/ChannelAdmission.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "ports/listener/IncomingChannels.h"
#include "transport/admission/CarrierTerms.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/support/FakeByteChannel.h"
#include "wire/files/ClipboardMessage.h"

#include <asio/bind_executor.hpp>
#include <gtest/gtest.h>

namespace ov::channel_admission_test {
namespace {

using testing::FakeByteChannel;
using wire::ChannelKind;
using wire::ConnectionPreamble;
using wire::ProtocolVersions;

/// A carrier whose channels the test hands over one by one.
class FakeCarrier final : public IncomingChannels {
public:
    // The material, or its absence, decides how sessions come out: with it the tests see sealed
    // ones, with nullopt plain ones.
    explicit FakeCarrier(std::optional<std::vector<std::uint8_t>> material) : material_(std::move(material)) {}
    std::optional<std::vector<std::uint8_t>> protectionMaterial() const override { return material_; }
    AsyncQueue<std::shared_ptr<ByteChannel>>& channels() override { return channels_; }
    AsyncQueue<std::shared_ptr<ByteChannel>>::Feeder feeder() const { return channels_.feeder(); }

private:
    std::optional<std::vector<std::uint8_t>> material_;
    AsyncQueue<std::shared_ptr<ByteChannel>> channels_;
};

// Encodes a preamble with this build's versions and no security part. Tests also use it as the
// expected answer, because the answer to such a preamble has the same bytes.
std::vector<std::uint8_t> carrierPreamble(ChannelKind kind, wire::SessionToken token) {
    return ConnectionPreamble{ProtocolVersions::thisBuild(), token, kind, std::nullopt}.encoded();
}

// Member order matters: the clock is built on the executor and the shared pointer on the clock.
// Destruction runs backwards, so the executor outlives the rest.
struct CarrierFixture {
    StepExecutor step;
    VirtualClock clock{step};
    // Aliases an empty owner, so this pointer refers to the member clock without owning it and
    // never deletes it. Copies do not keep the clock alive and must not be used once the fixture
    // is gone.
    std::shared_ptr<VirtualClock> sharedClock{std::shared_ptr<VirtualClock>(), &clock};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<FakeCarrier> carrier;
    std::optional<AsyncQueue<std::shared_ptr<DisplayPeerConnection>>> admitted;
    wire::SessionToken token = wire::SessionToken::random();

    explicit CarrierFixture(bool isProtected = false)
        : carrier(std::make_shared<FakeCarrier>(isProtected ? std::optional(std::vector<std::uint8_t>{1, 2, 3}) : std::nullopt)) {
        // The ChannelAdmission is a temporary that dies at the end of this statement, so the
        // admission that goes on behind the returned queue cannot rely on that object.
        admitted.emplace(ChannelAdmission(sharedClock, log, step.executor()).admit(carrier));
        step.runReady();
    }
    /// The consumer stops, and the welcoming loop sees it before the executor goes.
    ~CarrierFixture() {
        admitted.reset();
        step.runReady();
    }

    /// A new channel of the carrier, ready and read by its newcomer; `queue` defaults to the test's.
    std::shared_ptr<FakeByteChannel> arrive(StepExecutor* queue = nullptr) {
        // With a queue of its own the channel's completions wait there, so a test can let the
        // channel proceed while the admission's executor stands still. Without one, both share
        // `step`.
        auto channel = std::make_shared<FakeByteChannel>((queue ? *queue : step).executor());
        carrier->feeder().push(channel);
        step.runReady();
        if (queue) {
            queue->runReady();
        }
        // Reported last, once the admission has had its turn to take the channel up. Nothing runs
        // after it in here, so the caller has to run the executor after delivering bytes.
        channel->reportState(ChannelState{ChannelState::Ready{}});
        return channel;
    }
    /// The sessions published so far.
    std::vector<std::shared_ptr<DisplayPeerConnection>> take() {
        std::vector<std::shared_ptr<DisplayPeerConnection>> taken;
        // Asks only while something is buffered. A request on an empty queue would stay open after
        // the return, and its handler holds a reference to the local `taken`.
        while (admitted->bufferedCount() > 0) {
            admitted->next(asio::bind_executor(step.executor(), [&](std::error_code, std::optional<std::shared_ptr<DisplayPeerConnection>> peer) {
                if (peer) {
                    taken.push_back(std::move(*peer));
                }
            }));
            step.runReady();
        }
        return taken;
    }
};

TEST(ChannelAdmissionTest, AProvenControlChannelOfAPlainCarrierIsAnsweredAndPublished) {
    CarrierFixture f;
    const auto channel = f.arrive();
    channel->deliverBytes(carrierPreamble(ChannelKind::control(), f.token));
    f.step.runReady();

    const auto peers = f.take();
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0]->sessionToken(), f.token);
    EXPECT_EQ(peers[0]->securityMode(), ConnectionSecurityMode::plain);
    EXPECT_FALSE(peers[0]->isControlSealed());
    EXPECT_EQ(channel->sentBytes(), carrierPreamble(ChannelKind::control(), f.token));
    EXPECT_EQ(channel->cancels, 0);
}

// The second control repeats the token of a live session and must fail without harm to it: it gets
// no answer, no second session is published, and the first control stays open.
TEST(ChannelAdmissionTest, AProtectedCarrierSealsItsSessionsAndRefusesASecondControlWithTheirToken) {
    CarrierFixture f(true);
    const auto first = f.arrive();
    first->deliverBytes(carrierPreamble(ChannelKind::control(), f.token));
    f.step.runReady();
    const auto second = f.arrive();
    second->deliverBytes(carrierPreamble(ChannelKind::control(), f.token));
    f.step.runReady();

    const auto peers = f.take();
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0]->securityMode(), ConnectionSecurityMode::sealed);
    EXPECT_TRUE(peers[0]->isControlSealed());
    EXPECT_TRUE(f.log->contains("Closed a control connection that carried the token of a live sealed session"));
    EXPECT_TRUE(second->sentBytes().empty());
    EXPECT_FALSE(std::dynamic_pointer_cast<ChannelDisplayPeerConnection>(peers[0])->isControlClosed());
}

TEST(ChannelAdmissionTest, AChannelSilentUntilItsDeadlineIsCancelled) {
    CarrierFixture f;
    const auto channel = f.arrive();
    // Stops one second short of the deadline, where the channel must still be untouched; the
    // second added below reaches it exactly. The clock has not moved since the arrival, so both
    // steps count in full.
    f.clock.advance(UnprovenConnectionLimits::proofDeadline - TimeSpan::seconds(1));
    f.step.runReady();
    EXPECT_EQ(channel->cancels, 0);

    f.clock.advance(TimeSpan::seconds(1));
    f.step.runReady();
    EXPECT_GE(channel->cancels, 1);
    EXPECT_TRUE(f.take().empty());
    // The deadline costs only the silent channel: the stream of sessions stays open for later
    // ones.
    EXPECT_FALSE(f.admitted->isClosed());
}

TEST(ChannelAdmissionTest, TheEndOfTheCarrierCancelsTheChannelsStillProvingAndEndsTheStream) {
    CarrierFixture f;
    const auto silent = f.arrive();
    const auto proven = f.arrive();
    proven->deliverBytes(carrierPreamble(ChannelKind::control(), f.token));
    f.step.runReady();

    // Closing the feeder ends the carrier. By now one channel has sent nothing and the other is
    // already a session, so only the first may be cancelled.
    f.carrier->feeder().close();
    f.step.runReady();

    EXPECT_GE(silent->cancels, 1);
    EXPECT_EQ(proven->cancels, 0);
    std::vector<bool> ends;
    // The queue still holds the proven session, so the first request gets it and notes false; the
    // second finds the end of the stream and notes true.
    for (int i = 0; i < 2; ++i) {
        f.admitted->next(asio::bind_executor(f.step.executor(), [&](std::error_code, std::optional<std::shared_ptr<DisplayPeerConnection>> peer) {
            ends.push_back(!peer);
        }));
        f.step.runReady();
    }
    EXPECT_EQ(ends, (std::vector<bool>{false, true}));
    // A late byte of the cancelled channel changes nothing.
    silent->deliverBytes(carrierPreamble(ChannelKind::control(), wire::SessionToken::random()));
    f.step.runReady();
    EXPECT_EQ(f.admitted->bufferedCount(), 0u);
}

TEST(ChannelAdmissionTest, ASessionAdmittedAfterTheConsumerStoppedHasItsControlClosed) {
    CarrierFixture f;
    StepExecutor channelQueue;
    const auto channel = f.arrive(&channelQueue);
    // The consumer stops while the channel proves itself: its settlement races the welcoming
    // loop's cancellation, which has not run yet.
    f.admitted.reset();
    channel->deliverBytes(carrierPreamble(ChannelKind::control(), f.token));
    channelQueue.runReady();

    // The proof still succeeds and is answered, but nobody is left to take the session, so its
    // control channel is cancelled. All of this happens before `step` runs again.
    EXPECT_EQ(channel->sentBytes(), carrierPreamble(ChannelKind::control(), f.token));
    EXPECT_GE(channel->cancels, 1);
    f.step.runReady();
}

/// A clipboard engine that notes the items and closures it is told of.
struct CarrierClipboardEngine final : ClipboardChannelOutput {
    void clipboardChannelDidReceiveMessage(ClipboardChannel&, const wire::DecodedClipboardMessage& message) override {
        // std::get throws on any other alternative, so a test with this engine may deliver only
        // item headers.
        items.push_back(std::get<wire::ClipboardItemHeader>(message.message.value).id);
    }
    void clipboardChannelDidReceiveData(ClipboardChannel&, const wire::ClipboardData&) override {}
    void clipboardChannelDidClose(ClipboardChannel&, const ConnectionClosureCause& cause) override { closes.push_back(cause); }
    std::vector<std::uint32_t> items;
    std::vector<ConnectionClosureCause> closes;
};

TEST(ChannelAdmissionTest, AClipboardChannelOfAProtectedCarrierReachesItsSessionAndEndsWithIt) {
    CarrierFixture f(true);
    const auto control = f.arrive();
    control->deliverBytes(carrierPreamble(ChannelKind::control(), f.token));
    f.step.runReady();
    const auto peers = f.take();
    ASSERT_EQ(peers.size(), 1u);

    const auto clipboard = f.arrive();
    clipboard->deliverBytes(carrierPreamble(ChannelKind::clipboard(), f.token));
    f.step.runReady();
    EXPECT_EQ(clipboard->cancels, 0);
    EXPECT_EQ(clipboard->sentBytes(), carrierPreamble(ChannelKind::clipboard(), f.token));
    EXPECT_FALSE(f.log->contains("Closed a clipboard channel"));

    std::vector<std::shared_ptr<ClipboardChannel>> handed;
    // A clipboard channel is not published as a session of its own: it comes out of the queue of
    // the session whose token it carries.
    peers[0]->incomingClipboardChannels().next(
        asio::bind_executor(f.step.executor(), [&](std::error_code, std::optional<std::shared_ptr<ClipboardChannel>> channel) {
            if (channel) {
                handed.push_back(std::move(*channel));
            }
        }));
    f.step.runReady();
    ASSERT_EQ(handed.size(), 1u);
    auto engine = std::make_shared<CarrierClipboardEngine>();
    handed[0]->attach(engine);
    ASSERT_TRUE(clipboard->hasPendingReceive());
    clipboard->deliverBytes(wire::ClipboardMessage{wire::ClipboardItemHeader{9, wire::ClipboardItemType::url, 4, 0}}.encoded());
    f.step.runReady();
    EXPECT_EQ(engine->items, std::vector<std::uint32_t>{9});

    // A clipboard channel with a token no session has is closed.
    const auto stray = f.arrive();
    stray->deliverBytes(carrierPreamble(ChannelKind::clipboard(), wire::SessionToken::random()));
    f.step.runReady();
    EXPECT_GE(stray->cancels, 1);
    EXPECT_TRUE(f.log->contains("Closed a clipboard channel: no live session has its token and its security mode"));

    // Closing the session also closes its clipboard channel, and the engine is told the same
    // reason the session was closed with.
    peers[0]->close(ConnectionCloseReason::sessionEnded);
    f.step.runReady();
    EXPECT_EQ(engine->closes, std::vector{ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)});
    EXPECT_GE(clipboard->cancels, 1);
}

TEST(ChannelAdmissionTest, CarrierTermsAdmitOnlyPlainPreamblesAndClipboardsOfProtectedCarriers) {
    const auto token = wire::SessionToken::random();
    auto security = carrierPreamble(ChannelKind::sound(), token);
    // The terms take the lengthened preamble for one with a security part. A carrier's stream may
    // not have that, so its row expects a refusal and a warning.
    security.resize(60, 0);
    auto undecodable = carrierPreamble(ChannelKind::sound(), token);
    undecodable[0] ^= 0xff;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool isProtected;
        bool admits;
        bool warns;
    };
    const Case cases[] = {
        {"plain sound", carrierPreamble(ChannelKind::sound(), token), false, true, false},
        {"a security part", security, true, false, true},
        {"undecodable", undecodable, false, false, false},
        {"clipboard of a plain carrier", carrierPreamble(ChannelKind::clipboard(), token), false, false, false},
        {"clipboard of a protected carrier", carrierPreamble(ChannelKind::clipboard(), token), true, true, false},
    };
    // Stays empty for every row, yet the clipboard of the protected carrier is admitted. An Admit
    // from vet is therefore no proof that a live session has the token.
    SessionTable sessions;
    for (const auto& c : cases) {
        auto log = std::make_shared<RecordingLogSink>();
        const CarrierTerms terms(c.isProtected ? SessionProtection{SessionProtection::Carrier{}} : SessionProtection{SessionProtection::Plain{}},
                                 log);
        const auto vetting = terms.vet(c.bytes, sessions);
        EXPECT_EQ(std::holds_alternative<PreambleVetting::Admit>(vetting.value), c.admits) << c.name;
        EXPECT_EQ(log->contains("Closed a stream of a carrier: its preamble carries a security extension, a protocol violation there"),
                  c.warns)
            << c.name;
    }
}

TEST(ChannelAdmissionTest, CarrierTermsAlwaysAdmitAControlWithAPlainAnswerAndTheirProtection) {
    const auto token = wire::SessionToken::random();
    const ConnectionPreamble preamble{ProtocolVersions{1, 1}, token, ChannelKind::control(), std::nullopt};
    const CarrierTerms terms(SessionProtection{SessionProtection::Carrier{}}, std::make_shared<RecordingLogSink>());
    const auto decision = terms.control(preamble, preamble.encoded());
    const auto* admit = std::get_if<ControlAdmission::Admit>(&decision.value);
    ASSERT_NE(admit, nullptr);
    // The answer is compared with a preamble of this build's versions, not with the received
    // bytes, whose versions are given as 1 and 1.
    EXPECT_EQ(admit->answer, carrierPreamble(ChannelKind::control(), token));
    EXPECT_TRUE(std::holds_alternative<SessionProtection::Carrier>(admit->protection.value));
}

} // namespace
} // namespace ov::channel_admission_test
