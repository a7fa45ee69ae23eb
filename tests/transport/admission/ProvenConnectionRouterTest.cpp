/*
 * Sends connections that have already proven themselves to the session their token names, with
 * fakes for the channels and for the data connections built on them. A control connection comes
 * first: it is answered, entered in the session table and started. A data connection is then
 * matched by token and security mode, built, adopted by its slot and, if plain, answered. One that
 * finds no place has its channel cancelled and a line written to the log. Closing the control
 * connection closes the session's data connections with the same cause.
 */
#include "transport/admission/ProvenConnectionRouter.h"

#include "core/identity/FrameSequenceNumber.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/camera/CameraSender.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "ports/frame/FramePath.h"
#include "ports/sound/SoundPorts.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/support/FakeByteChannel.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace ov::proven_connection_router_test {
namespace {

using testing::FakeByteChannel;
using wire::ChannelKind;
using wire::ConnectionPreamble;
using wire::ProtocolVersions;

/// What became of one built data connection.
struct Record {
    // Shared between the fixture and the fake, so a test can still read what happened after the
    // router has let go of the connection itself.
    std::vector<ConnectionClosureCause> closes;
    // Counts calls of the start function that the maker returned beside the connection. Video has
    // no such function here, so its count stays at 0.
    int starts = 0;
    /// The log it was built to write through.
    std::shared_ptr<LogSink> log;
};

/// A data connection as the router sees it: closable, and the port of its slot.
struct FakeData final : ClosableConnection, SoundReceiver, CameraSender {
    explicit FakeData(std::shared_ptr<Record> record) : record(std::move(record)) {}
    std::shared_ptr<Record> record;

    void close(const ConnectionClosureCause& cause) override { record->closes.push_back(cause); }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    // An empty executor, to which nothing may be posted. That is enough here because attach()
    // ignores its output and no callback is ever delivered.
    asio::any_io_executor deliveryQueue() const override { return {}; }
    void attach(std::shared_ptr<SoundReceiverOutput>) override {}
    // Recorded as sessionEnded, so in closes it looks the same as a close that was given this
    // cause.
    void close() override { close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }
    std::int64_t maximumFramesInFlight() const override { return 1; }
    void attach(std::shared_ptr<CameraSenderOutput>, asio::any_io_executor) override {}
    void send(OutboundFrame) override {}
};

struct FakeVideo final : IncomingVideoStream {
    FakeVideo(std::shared_ptr<Record> record, std::uint8_t index) : record(std::move(record)), index(index) {}
    std::shared_ptr<Record> record;
    std::uint8_t index;

    void close(const ConnectionClosureCause& cause) override { record->closes.push_back(cause); }
    void close() override { close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }
    // Derived from the record, so one close() through either overload is enough to make the stream
    // count as closed.
    bool isClosed() const override { return !record->closes.empty(); }
    std::uint8_t streamIndex() const override { return index; }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return {}; }
    void attach(std::weak_ptr<FrameReceiverOutput>) override {}
    void limitFrameLength(std::uint32_t) override {}
    void admitTiles(const wire::WireTileLimits&) override {}
};

const auto superseded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded);
const auto sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);

struct RouterFixture : ::testing::Test {
    asio::io_context io;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<std::shared_ptr<Record>> built;
    // makers() runs while the fixture is still being constructed. That works because its lambdas
    // just capture this and touch built later, when a connection is routed. The clock and the log
    // are passed here and must therefore be declared above.
    ProvenConnectionRouter router{std::make_shared<SessionTable>(), clock, log, makers()};
    // Handed to the router with each call, so a test changes the terms by assigning a new value
    // before it routes the next connection.
    SealedAdmission admission = SealedAdmission::plain();
    wire::SessionToken token = wire::SessionToken::random();

    DataConnectionMakers makers() {
        const auto make = [this](std::shared_ptr<ByteChannel>, wire::MessageReader, std::shared_ptr<SealedChannel>,
                                 std::uint8_t, std::shared_ptr<LogSink> log) {
            // Copies the shared pointer out of the reference that emplace_back returns. The fake
            // and the start function keep that copy, so later growth of built does not affect
            // them.
            auto record = built.emplace_back(std::make_shared<Record>(Record{{}, 0, std::move(log)}));
            return BuiltDataConnection{std::make_shared<FakeData>(record), [record] { ++record->starts; }};
        };
        const auto video = [this](std::shared_ptr<ByteChannel>, wire::MessageReader, std::shared_ptr<SealedChannel>,
                                  std::uint8_t index, std::shared_ptr<LogSink> log) {
            auto record = built.emplace_back(std::make_shared<Record>(Record{{}, 0, std::move(log)}));
            // No start function: a stream is complete once it has been built and adopted.
            return BuiltDataConnection{std::make_shared<FakeVideo>(record, index), nullptr};
        };
        // The last maker is null; no test here routes a connection that gets as far as needing it.
        return DataConnectionMakers{video, make, make, make, nullptr};
    }
    std::shared_ptr<FakeByteChannel> channel() { return std::make_shared<FakeByteChannel>(io.get_executor()); }

    // A connection that went through neither a join nor a files challenge, hence the two empty
    // optionals. The token is a parameter so that a test can name a session that does not exist.
    Newcomer::Proven plain(ChannelKind kind, wire::SessionToken of) {
        const ConnectionPreamble preamble{ProtocolVersions::thisBuild(), of, kind, std::nullopt};
        return Newcomer::Proven{preamble, preamble.encoded(), std::nullopt, std::nullopt};
    }
    // Opens the session that the fixture's token names, under the terms in force at this moment.
    // The result is null when those terms refuse the connection.
    std::shared_ptr<ChannelDisplayPeerConnection> control(const std::shared_ptr<FakeByteChannel>& on) {
        return router.route(on, plain(ChannelKind::control(), token), admission);
    }
};

TEST_F(RouterFixture, AnAdmittedControlConnectionIsAnsweredEnteredAndStarted) {
    const auto on = channel();
    const auto peer = control(on);
    ASSERT_TRUE(peer);
    // The answer to a plain preamble repeats its token and its channel.
    EXPECT_EQ(on->sentBytes(), (ConnectionPreamble{ProtocolVersions::thisBuild(), token, ChannelKind::control(), std::nullopt}.encoded()));
    // A receive is outstanding, which shows that the control connection was started and not merely
    // entered in the table.
    EXPECT_TRUE(on->hasPendingReceive());
    EXPECT_EQ(router.sessions()->session(token)->peer, peer);
}

TEST_F(RouterFixture, DataConnectionsWithoutALiveSessionAreCancelledWithTheirName) {
    struct Case {
        ChannelKind kind;
        const char* line;
    };
    const Case cases[] = {
        {ChannelKind::sound(), "Closed a sound connection: no live session has its token and its security mode"},
        {ChannelKind::microphone(), "Closed a microphone connection: no live session has its token and its security mode"},
        {ChannelKind::video(4), "Closed video stream 4: no live session has its token and its security mode"},
        {ChannelKind::camera(), "Closed a camera connection: no live session has its token and its security mode"},
        {ChannelKind::clipboard(), "Closed a clipboard channel: no live session has its token and its security mode"},
    };
    for (const auto& c : cases) {
        const auto on = channel();
        // No control connection has been routed, so the token names nothing for any of the five
        // kinds.
        EXPECT_FALSE(router.route(on, plain(c.kind, token), admission));
        EXPECT_EQ(on->cancels, 1) << c.line;
        EXPECT_TRUE(log->contains(c.line)) << c.line;
        EXPECT_TRUE(on->sentBytes().empty()) << c.line;
    }
    // The session is looked up before a maker is called, so a refused connection costs no built
    // object that would have to be closed again.
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(router.sessions()->count(), 0U);
}

TEST_F(RouterFixture, APlainDataConnectionIsAnsweredOnlyAfterItsSlotAdoptedItAndANewerOneSupersedes) {
    const auto peer = control(channel());
    // Kept in a variable because its sent bytes are read further down, after a newer connection
    // has taken its place.
    const auto firstChannel = channel();
    router.route(firstChannel, plain(ChannelKind::video(2), token), admission);
    router.route(channel(), plain(ChannelKind::video(3), token), admission);
    // Video has one slot for each stream index. This second stream 2 replaces the first one and
    // leaves stream 3 alone.
    router.route(channel(), plain(ChannelKind::video(2), token), admission);
    ASSERT_EQ(built.size(), 3U);
    EXPECT_EQ(firstChannel->sentBytes(), (ConnectionPreamble{ProtocolVersions::thisBuild(), token, ChannelKind::video(2), std::nullopt}.encoded()));
    EXPECT_EQ(built[0]->closes, std::vector{superseded});
    EXPECT_TRUE(built[1]->closes.empty());
    EXPECT_TRUE(built[2]->closes.empty());

    // When the session ends, every data connection ends with its cause.
    peer->closeControl(ConnectionClosureCause::linkLost());
    EXPECT_EQ(built[1]->closes, std::vector{ConnectionClosureCause::linkLost()});
    EXPECT_EQ(built[2]->closes, std::vector{ConnectionClosureCause::linkLost()});
    const auto late = channel();
    // The token is unchanged, but a session whose control connection is closed no longer counts as
    // live.
    router.route(late, plain(ChannelKind::sound(), token), admission);
    EXPECT_EQ(late->cancels, 1);
    EXPECT_TRUE(log->contains("Closed a sound connection: no live session"));
}

// A data connection writes through the log of the computer whose session its token names, once
// that computer greeted; before, through the log of its address, as a refused one does.
TEST_F(RouterFixture, ADataConnectionWritesThroughTheLogOfTheComputerThatGreetedOnItsSession) {
    const auto peer = control(channel());
    // Routed before the greeting. The log is chosen when the connection is built, so this one
    // keeps the log of the address even after the computer has greeted.
    router.route(channel(), plain(ChannelKind::sound(), token), admission);
    const auto computer = ComputerLog::of(log, InstallationID::random());
    peer->markGreeted(computer);
    router.route(channel(), plain(ChannelKind::video(1), token), admission);
    // A random token names no session, so this connection is refused and its line does not go to
    // the greeted computer's log.
    router.route(channel(), plain(ChannelKind::camera(), wire::SessionToken::random()), admission);
    ASSERT_EQ(built.size(), 2U);
    const auto before = std::dynamic_pointer_cast<ComputerLog>(built[0]->log);
    ASSERT_TRUE(before);
    // The channel has no known address here, so the log falls back to this wording.
    EXPECT_EQ(before->computer(), "a computer of no known address");
    // Compares pointers: the connection was given the very log passed to markGreeted(), not
    // another one made for the same computer.
    EXPECT_EQ(built[1]->log, computer);
    ASSERT_FALSE(log->entries().empty());
    EXPECT_EQ(log->entries().back().message,
              "Closed a camera connection: no live session has its token and its security mode");
}

TEST_F(RouterFixture, AClipboardChannelNeedsNoMakerAndIsHandedToItsSessionUntilTheSessionEnds) {
    const auto peer = control(channel());
    const auto first = channel();
    router.route(first, plain(ChannelKind::clipboard(), token), admission);
    EXPECT_EQ(first->cancels, 0);
    EXPECT_EQ(first->sentBytes(), (ConnectionPreamble{ProtocolVersions::thisBuild(), token, ChannelKind::clipboard(), std::nullopt}.encoded()));
    // Nobody has attached an engine: the channel is held, not read.
    EXPECT_EQ(first->receivesAsked, 0U);
    const auto second = channel();
    router.route(second, plain(ChannelKind::clipboard(), token), admission);
    // Superseding a clipboard channel shows as a cancel on the channel itself, since no built
    // connection lies between to record a cause.
    EXPECT_EQ(first->cancels, 1);

    const auto handed = testing::drain(peer->incomingClipboardChannels(), io);
    // Two channels were adopted but one is handed out: the older one left the stream when it was
    // superseded.
    ASSERT_EQ(handed.size(), 1U);
    EXPECT_EQ(handed[0]->queue(), second->queue());
    EXPECT_TRUE(built.empty());

    peer->closeControl(ConnectionClosureCause::linkLost());
    EXPECT_EQ(second->cancels, 1);
    // Still unread at the end: holding and closing a channel takes no bytes from it.
    EXPECT_EQ(second->receivesAsked, 0U);
    const auto late = channel();
    router.route(late, plain(ChannelKind::clipboard(), token), admission);
    EXPECT_EQ(late->cancels, 1);
    EXPECT_TRUE(log->contains("Closed a clipboard channel: no live session has its token and its security mode"));
}

TEST_F(RouterFixture, ACameraAttachesOnlyOnceItsSessionAdmitsCameras) {
    const auto peer = control(channel());
    const auto early = channel();
    router.route(early, plain(ChannelKind::camera(), token), admission);
    // The session is live and the token is right; what is missing is the permission, which is off
    // until it is granted. The check comes before the maker, so nothing gets built.
    EXPECT_EQ(early->cancels, 1);
    EXPECT_TRUE(log->contains("Closed a camera connection: its session does not admit the camera"));
    EXPECT_TRUE(built.empty());

    peer->admitCameraConnections(true);
    // Needs a new connection, because the one refused earlier was cancelled and is not taken up
    // again.
    router.route(channel(), plain(ChannelKind::camera(), token), admission);
    ASSERT_EQ(built.size(), 1U);
    EXPECT_EQ(built[0]->starts, 1);
    peer->admitCameraConnections(false);
    // The cause is sessionEnded although the control connection was not closed, so for a camera it
    // can also mean that cameras are no longer admitted.
    EXPECT_EQ(built[0]->closes, std::vector{sessionEnded});
}

TEST_F(RouterFixture, ASecondControlConnectionSupersedesAPlainSessionWithItsDataConnections) {
    const auto first = control(channel());
    router.route(channel(), plain(ChannelKind::sound(), token), admission);
    // Same token and again plain, so it claims the session that is already live.
    const auto second = control(channel());
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->isControlClosed());
    // The data connections close with the old session instead of passing to the new one, so the
    // computer has to open them again.
    EXPECT_EQ(built[0]->closes, std::vector{superseded});
    EXPECT_TRUE(log->contains("A proven control connection replaced the live one of its session"));
}

TEST_F(RouterFixture, AControlConnectionRefusedByTheTermsGetsTheReplyBeforeItsChannelIsCancelled) {
    ListenerSecurity security;
    // The fixture's control connection is plain, which these terms do not accept.
    security.requiresEncryption = true;
    admission = SealedAdmission(security, *log);
    const auto on = channel();
    EXPECT_FALSE(control(on));
    EXPECT_EQ(on->sentBytes().size(), 32U);
    // The cancel waits until the reply's send has settled. Cancelling at once could discard the
    // reply before the computer has received it.
    EXPECT_EQ(on->cancels, 0);
    on->settleSends();
    EXPECT_EQ(on->cancels, 1);
    EXPECT_EQ(router.sessions()->count(), 0U);
}

TEST_F(RouterFixture, SealedDataSessionsTakeOnlyJoinedConnectionsAndThoseGetNoPlainAnswer) {
    ListenerSecurity security;
    // Answering a sealed offer takes a signing identity, made from this seed and the installation
    // below.
    security.identitySeed = SigningIdentitySeedFactory().makeSeed();
    security.installationID = InstallationID::random();
    admission = SealedAdmission(security, *log);
    // The flag seals the data connections too. That is what shuts out the plain sound connection
    // further down, although its token is right.
    const computer::SessionOffer offer(token, true);
    const auto controlChannel = channel();
    const auto preamble = ConnectionPreamble::decode(offer.preamble(), wire::WireRole::computer);
    // The raw offer travels beside its decoded form because the handshake answers the bytes
    // themselves.
    const auto peer = router.route(controlChannel, Newcomer::Proven{preamble, offer.preamble(), std::nullopt, std::nullopt}, admission);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->securityMode(), ConnectionSecurityMode::sealed);
    EXPECT_EQ(controlChannel->sentBytes().size(), 176U);

    const auto plainSound = channel();
    router.route(plainSound, plain(ChannelKind::sound(), token), admission);
    EXPECT_EQ(plainSound->cancels, 1);

    const computer::JoinOffer join(token, ChannelKind::sound());
    // Must come after the control connection has been routed: vetting looks for the session in the
    // table, and without it there would be nothing to join.
    const auto vetting = admission.vet(join.preamble(), *router.sessions());
    const auto& challenge = std::get<PreambleVetting::Join>(vetting.value);
    const auto joined = channel();
    router.route(joined, Newcomer::Proven{challenge.preamble, join.preamble(), challenge.challenge, std::nullopt}, admission);
    ASSERT_EQ(built.size(), 1U);
    // The answer to a join belongs to the challenge, where the newcomer sends it before the
    // connection is proven. A second answer from the router would reach the computer as stray
    // bytes in front of the sealed records.
    EXPECT_TRUE(joined->sentBytes().empty());
}

TEST_F(RouterFixture, AFilesConnectionWithoutAChallengeIsRefused) {
    // Opens a live session first, so that the refusal comes from the missing challenge and not
    // from an unknown token.
    control(channel());
    const auto on = channel();
    router.route(on, plain(ChannelKind::files(), token), admission);
    EXPECT_EQ(on->cancels, 1);
    EXPECT_TRUE(log->contains("Closed a files connection that did not prove a Computer's key"));
}

} // namespace
} // namespace ov::proven_connection_router_test
