// How the router attaches proven files connections to their session, with the files connection
// itself over a fake channel.

#include "transport/admission/ProvenConnectionRouter.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include "../support/FakeByteChannel.h"

#include <gtest/gtest.h>

namespace ov::incoming_files_connections_test {
namespace {

using testing::FakeByteChannel;
using wire::ChannelKind;
using wire::ConnectionPreamble;
using wire::ProtocolVersions;

// Writes each callback down as a short string, so that a test can compare both what was told and
// in which order.
class RecordingService final : public FilesConnectionOutput {
public:
    void filesConnectionDidReceive(FilesConnection&, const wire::FilesRequest& request) override {
        calls.push_back("request " + std::to_string(request.id));
    }
    void filesConnectionDidAsk(FilesConnection&) override { calls.emplace_back("ask"); }
    void filesConnectionDidReceive(FilesConnection&, const wire::FileContent&) override { calls.emplace_back("content"); }
    void filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause& cause) override {
        calls.push_back("close " + cause.description());
    }
    std::vector<std::string> calls;
};

/// A files connection that passed its vetting and proof, as the newcomer hands it to the router.
struct ProvenFiles {
    Newcomer::Proven proven;
    std::shared_ptr<SealedChannel> computer; ///< the computer's end of the connection's sealing
};

// Member order matters: the router is built from the clock and the log, and the admission from the
// log, so those come first. The makers capture this fixture and read its fields only when a
// connection is built, which lets a test change canCarryFiles after the router exists.
struct FilesRoutingFixture : ::testing::Test {
    asio::io_context io;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    bool canCarryFiles = true;
    ProvenConnectionRouter router{std::make_shared<SessionTable>(), clock, log, makers()};
    SealedAdmission admission = identified();
    ConnectionIdentitySeed computerSeed = SigningIdentitySeedFactory().makeSeed();
    PeerIdentityKey computerKey = *SigningIdentitySeedFactory().identityKey(computerSeed);

    SealedAdmission identified() {
        ListenerSecurity security;
        security.identitySeed = SigningIdentitySeedFactory().makeSeed();
        security.installationID = InstallationID::random();
        return SealedAdmission(security, *log);
    }
    DataConnectionMakers makers() {
        DataConnectionMakers makers;
        makers.files = [this](std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                              const FilesChallenge& challenge, std::shared_ptr<LogSink>) {
            // An empty result tells the router that nothing could be built over this channel.
            if (!canCarryFiles) {
                return BuiltDataConnection{};
            }
            // The connection takes over the sealing from the challenge. That sealing has already
            // opened the proof, so its counter stands at the computer's next record.
            auto connection = TCPDisplayFilesConnection::make(
                std::move(channel), [](ByteChannel::Processed) {}, std::move(reader), challenge.sealing,
                challenge.handshake.computerKey, io.get_executor(), ProvenConnectionRouter::defaultReadLength, log);
            return BuiltDataConnection{connection, nullptr};
        };
        return makers;
    }
    std::shared_ptr<FakeByteChannel> channel() { return std::make_shared<FakeByteChannel>(io.get_executor()); }
    // An io_context that ran out of work is stopped, and poll would then do nothing, so it is
    // restarted first. Poll runs what is ready and does not wait.
    void run() {
        io.restart();
        io.poll();
    }

    // Routes a control connection, which makes the session that files connections with the same
    // token join. The session must also be told which computer key it admits for files, or they
    // are turned away.
    std::shared_ptr<ChannelDisplayPeerConnection> session(wire::SessionToken token) {
        const ConnectionPreamble preamble{ProtocolVersions::thisBuild(), token, ChannelKind::control(), std::nullopt};
        auto peer = router.route(channel(), Newcomer::Proven{preamble, preamble.encoded(), std::nullopt, std::nullopt}, admission);
        peer->admitFilesConnections(computerKey);
        return peer;
    }
    /// Vets a files offer for `token`, answers it as the computer and proves the key, as the newcomer does.
    ProvenFiles prove(wire::SessionToken token) {
        const FilesHandshake::Offer offer(token, computerSeed, ProtocolVersions::thisBuild());
        auto vetting = admission.vet(offer.preamble(), *router.sessions());
        auto& challenge = std::get<PreambleVetting::Files>(vetting.value).challenge;
        // Checks the display's answer and yields the computer's keys and the proof to send back,
        // so it has to come before any sealing.
        const auto computerSide = offer.verify(challenge.handshake.answerPreamble, std::nullopt, std::nullopt);
        auto computer = std::make_shared<SealedChannel>(computerSide.keys);
        // The proof uses up the first counter of the computer's sealer. The same channel is
        // returned to the test, so records sealed later follow on from it.
        const auto proof = computer->sealer().withLock([&](RecordSealer& sealer) { return sealer.seal(computerSide.proof); });
        // Opening the proof moves the display's sealing on by one record. If it were skipped, the
        // first message after the proof would fail to open.
        const auto opened = challenge.sealing->openOnlyRecord(proof.bytes);
        EXPECT_TRUE(opened);
        challenge.handshake.verifyProof(*opened);
        auto preamble = challenge.preamble;
        // The challenge refers into the vetting result, and its preamble was copied out above
        // before the challenge itself is moved away here.
        return ProvenFiles{Newcomer::Proven{std::move(preamble), offer.preamble(), std::nullopt, std::move(challenge)}, std::move(computer)};
    }
    // Takes all connections waiting in the peer's stream and returns the newest, or null when none
    // is waiting. A second call returns only one that arrived in between.
    std::shared_ptr<FilesConnection> nextFilesConnection(ChannelDisplayPeerConnection& peer) {
        auto connections = testing::drain(peer.incomingFilesConnections(), io);
        return connections.empty() ? nullptr : connections.back();
    }
};

TEST_F(FilesRoutingFixture, AProvenFilesConnectionJoinsItsSessionAndReadsFromJustAfterItsPreamble) {
    const auto token = wire::SessionToken::random();
    const auto peer = session(token);
    auto first = prove(token);
    const auto firstChannel = channel();
    // Routing a files connection returns no peer, also when it succeeds; the connection turns up
    // in the stream of its session instead.
    EXPECT_FALSE(router.route(firstChannel, first.proven, admission));
    EXPECT_TRUE(firstChannel->sentBytes().empty()) << "the files answer went out during vetting";
    const auto connection = nextFilesConnection(*peer);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->computerKey(), computerKey);

    auto service = std::make_shared<RecordingService>();
    connection->attach(service);
    const auto request = wire::FilesMessage{wire::FilesAsk{}}.encoded();
    // Sealed by the channel that sealed the proof, so this is its second record. It opens only if
    // the router kept the challenge's sealing instead of starting a new one.
    const auto record = first.computer->sealer().withLock([&](RecordSealer& sealer) { return sealer.seal(request); });
    firstChannel->deliverBytes(record.bytes);
    run();
    EXPECT_EQ(service->calls, std::vector<std::string>{"ask"});

    // A second files connection of the session replaces the first.
    const auto secondChannel = channel();
    // The second connection has its own handshake and sealing, and shares only the token and the
    // computer's key with the first.
    router.route(secondChannel, prove(token).proven, admission);
    run();
    EXPECT_EQ(service->calls.back(), "close closedByThisDisplay(superseded)");
    EXPECT_EQ(firstChannel->cancels, 1);
    const auto second = nextFilesConnection(*peer);
    ASSERT_TRUE(second);
    auto secondService = std::make_shared<RecordingService>();
    second->attach(secondService);

    // Withdrawing the computer's files admission ends it as session ended.
    peer->admitFilesConnections(std::nullopt);
    run();
    EXPECT_EQ(secondService->calls, std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
    EXPECT_EQ(secondChannel->cancels, 1);
}

TEST_F(FilesRoutingFixture, FilesConnectionsThatCannotAttachAreClosedWithTheirLine) {
    const auto token = wire::SessionToken::random();
    const auto peer = session(token);
    const auto otherToken = wire::SessionToken::random();
    session(otherToken);
    const std::string unproven = "Closed a files connection that did not prove a Computer's key";
    struct Case {
        const char* name;
        std::function<Newcomer::Proven()> proven;
        std::string line;
    };
    const Case cases[] = {
        {"no files challenge",
         [&] {
             const ConnectionPreamble preamble{ProtocolVersions::thisBuild(), token, ChannelKind::files(), std::nullopt};
             return Newcomer::Proven{preamble, preamble.encoded(), std::nullopt, std::nullopt};
         },
         unproven},
        {"a challenge that names another session",
         [&] {
             // Both proofs are genuine. Only the mix is wrong: the preamble and bytes name this
             // session, while the challenge was proven for the other one.
             auto proven = prove(otherToken).proven;
             auto own = prove(token).proven;
             proven.preamble = own.preamble;
             proven.bytes = own.bytes;
             return proven;
         },
         unproven},
        {"a channel that cannot carry files",
         [&] {
             canCarryFiles = false;
             return prove(token).proven;
         },
         unproven},
        {"a session that no longer admits files",
         [&] {
             // The proof is made while files are still admitted, and the admission is withdrawn
             // before the router runs, because the argument is evaluated before the call.
             auto proven = prove(token).proven;
             peer->admitFilesConnections(std::nullopt);
             return proven;
         },
         "Closed a files connection: its session no longer admits files"},
    };
    for (const auto& c : cases) {
        // Cases change the shared state: one turns canCarryFiles off and one withdraws the
        // admission. Both are set back here so that the order of the cases does not matter, and
        // the log is cleared so that a line cannot be left over from an earlier case.
        canCarryFiles = true;
        peer->admitFilesConnections(computerKey);
        log->clear();
        const auto on = channel();
        EXPECT_FALSE(router.route(on, c.proven(), admission)) << c.name;
        run();
        EXPECT_EQ(on->cancels, 1) << c.name;
        EXPECT_TRUE(log->contains(c.line)) << c.name;
        EXPECT_FALSE(nextFilesConnection(*peer)) << c.name;
    }
    // The log was last cleared at the start of the final case, so this line is from there: that
    // connection had been built before the session refused it, and it closed with its own line.
    EXPECT_TRUE(log->contains("The files connection closed: closedByThisDisplay(sessionEnded)"));
}

TEST_F(FilesRoutingFixture, TheEndOfTheSessionEndsItsFilesConnectionWithTheSameCause) {
    const auto token = wire::SessionToken::random();
    const auto peer = session(token);
    const auto on = channel();
    router.route(on, prove(token).proven, admission);
    const auto connection = nextFilesConnection(*peer);
    ASSERT_TRUE(connection);
    auto service = std::make_shared<RecordingService>();
    connection->attach(service);
    // Ending the control connection must pass its cause on unchanged, so the service hears
    // linkLost and not a general end of session.
    peer->closeControl(ConnectionClosureCause::linkLost());
    run();
    EXPECT_EQ(service->calls, std::vector<std::string>{"close linkLost"});
    // The stream closes as well, so whoever waits on it learns that no further files connection
    // will come.
    EXPECT_TRUE(peer->incomingFilesConnections().isClosed());
}

} // namespace
} // namespace ov::incoming_files_connections_test
