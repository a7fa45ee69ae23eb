/*
 * Checks how a display decides on incoming connections. SealedAdmission turns a preamble into a
 * verdict: control() judges a control connection by the display's security terms alone, while
 * vet() judges the other kinds and also looks at the live sessions of a SessionTable. The table
 * keeps sessions by token, and its tests drive replacement, capacity and the share one address may
 * hold before greeting. Tests steer a FakeSessionPeer by setting its fields directly and read back
 * the causes it was closed with. A peer has to be admitted before vetting can find it, and the
 * order of admission decides which peer gives way.
 */
#include "transport/admission/SealedAdmission.h"
#include "transport/admission/SessionTable.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealedChannel.h"

#include "transport/admission/FakeSessionPeer.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/identity/ConnectionIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ov::sealed_admission_test {
namespace {

using testing::FakeSessionPeer;
using wire::ChannelKind;
using wire::ConnectionPreamble;
using wire::PreambleSecurity;
using wire::ProtocolVersions;

// The seed and the installation ID are set together or not at all, so a display without identity
// keeps the defaults of both. Each call makes a new seed, so no expectation may depend on its
// value.
ListenerSecurity security(bool requiresEncryption, bool withIdentity) {
    ListenerSecurity value;
    value.requiresEncryption = requiresEncryption;
    if (withIdentity) {
        value.identitySeed = SigningIdentitySeedFactory().makeSeed();
        value.installationID = InstallationID::random();
    }
    return value;
}

// What the computer's preamble carries. The last value is a security part that is not an offer,
// used to show that such a part counts as no offer at all.
enum class Offered { nothing, sessionSealingData, sessionControlOnly, encryptionRequired };
// The nested variants of ControlAdmission flattened into one value, so that a table row can state
// its expected verdict and compare it directly.
enum class Decision { admitPlain, admitSealed, closeAfterPlainAnswer, closeAfterEncryptionRequired };

// One row of the control table: the two flags build the display's terms, versions and offered
// build the computer's preamble, and name labels the row when it fails.
struct ControlCase {
    const char* name;
    bool requiresEncryption;
    bool withIdentity;
    ProtocolVersions versions;
    Offered offered;
    Decision expected;
};

// Reduces a verdict to a Decision and checks the answer's form on the way, so a row also fails
// when the right verdict comes with a wrong answer. The sizes tell the answers apart: 28 bytes for
// a plain admission, 176 for a sealed one and 32 for the demand for encryption.
Decision decisionOf(const ControlAdmission& admission) {
    if (const auto* admit = std::get_if<ControlAdmission::Admit>(&admission.value)) {
        if (std::holds_alternative<SessionProtection::Plain>(admit->protection.value)) {
            EXPECT_EQ(admit->answer.size(), 28U);
            return Decision::admitPlain;
        }
        EXPECT_EQ(admit->answer.size(), 176U);
        return Decision::admitSealed;
    }
    // std::get throws when the verdict is not a Close, so an unexpected alternative fails the test
    // instead of being read as a closure.
    const auto& close = std::get<ControlAdmission::Close>(admission.value);
    // The answer is decoded in the display's role because the display wrote it. It must name this
    // build's versions whatever the computer claimed.
    const auto answer = ConnectionPreamble::decode(close.after, wire::WireRole::display);
    EXPECT_EQ(answer.versions, ProtocolVersions::thisBuild());
    if (!answer.security) {
        return Decision::closeAfterPlainAnswer;
    }
    EXPECT_TRUE(std::holds_alternative<PreambleSecurity::EncryptionRequired>(answer.security->value));
    EXPECT_EQ(close.after.size(), 32U);
    return Decision::closeAfterEncryptionRequired;
}

TEST(SealedAdmissionTest, ControlConnectionsAreAdmittedAsTheSecurityTermsSay) {
    // The first number is the version spoken and the second the oldest one accepted. In both pairs
    // the first is not below the second, so these rows turn on the security terms and not on the
    // versions: {1, 1} is still admitted in plain where encryption is optional.
    const ProtocolVersions current{3, 1};
    const ProtocolVersions old{1, 1};
    // Two rules are easy to miss here. An offer to seal the control connection only is admitted
    // where encryption is optional, but does not meet a requirement for it. A display without
    // identity closes an offer with a plain answer even when it requires encryption, so the
    // missing identity outweighs the requirement.
    const ControlCase cases[] = {
        {"plain computer, encryption optional", false, true, current, Offered::nothing, Decision::admitPlain},
        {"old computer, encryption optional", false, false, old, Offered::nothing, Decision::admitPlain},
        {"plain computer, encryption required", true, true, current, Offered::nothing, Decision::closeAfterEncryptionRequired},
        // Never admitted in plain while encryption is required, however old it says it is.
        {"old computer, encryption required", true, true, old, Offered::nothing, Decision::closeAfterEncryptionRequired},
        {"sealing offer, encryption required", true, true, current, Offered::sessionSealingData, Decision::admitSealed},
        {"control-only offer, encryption required", true, true, current, Offered::sessionControlOnly,
         Decision::closeAfterEncryptionRequired},
        {"control-only offer, encryption optional", false, true, current, Offered::sessionControlOnly, Decision::admitSealed},
        {"offer without identity", false, false, current, Offered::sessionSealingData, Decision::closeAfterPlainAnswer},
        {"offer without identity, encryption required", true, false, current, Offered::sessionSealingData,
         Decision::closeAfterPlainAnswer},
        {"another security part, encryption optional", false, true, current, Offered::encryptionRequired, Decision::admitPlain},
        {"another security part, encryption required", true, true, current, Offered::encryptionRequired,
         Decision::closeAfterEncryptionRequired},
    };
    RecordingLogSink log;
    for (const auto& c : cases) {
        const SealedAdmission admission(security(c.requiresEncryption, c.withIdentity), log);
        const auto token = wire::SessionToken::random();
        std::vector<std::uint8_t> bytes;
        // control() takes the decoded preamble together with its raw bytes, so both must describe
        // the same message. Each case below therefore sets bytes and, where a security part is
        // added, the preamble too.
        ConnectionPreamble preamble{c.versions, token, ChannelKind::control(), std::nullopt};
        switch (c.offered) {
            case Offered::nothing: bytes = preamble.encoded(); break;
            case Offered::sessionSealingData:
            case Offered::sessionControlOnly:
                bytes = computer::SessionOffer(token, c.offered == Offered::sessionSealingData, c.versions).preamble();
                // The offer writes its own preamble, security part included. Without this decoding
                // the value would still have no security part, and the row would be judged as if
                // nothing had been offered.
                preamble = ConnectionPreamble::decode(bytes, wire::WireRole::computer);
                break;
            case Offered::encryptionRequired:
                // Decoded as sent by a display would be; the admission only reads the value.
                preamble.security = PreambleSecurity::encryptionRequired();
                bytes = preamble.encoded();
                break;
        }
        EXPECT_EQ(decisionOf(admission.control(preamble, bytes)), c.expected) << c.name;
    }
}

// {2, 3} speaks version 2 but accepts nothing older than 3, which contradicts itself. The terms
// require encryption and the preamble offers none, which in the table above leads to the demand
// for encryption; the plain answer here shows that the versions are checked first.
TEST(SealedAdmissionTest, AVersionBelowItsOwnOldestIsAnsweredPlainAndClosedBeforeAnySecurityIsConsidered) {
    RecordingLogSink log;
    const SealedAdmission admission(security(true, true), log);
    const ConnectionPreamble preamble{ProtocolVersions{2, 3}, wire::SessionToken::random(), ChannelKind::control(), std::nullopt};
    EXPECT_EQ(decisionOf(admission.control(preamble, {})), Decision::closeAfterPlainAnswer);
}

TEST(SealedAdmissionTest, AnUnusableSeedLeavesNoIdentityAndSaysSo) {
    RecordingLogSink log;
    ListenerSecurity value = security(false, true);
    // Five bytes replace the usable seed. Construction still succeeds: the display goes on without
    // an identity and logs the consequence.
    value.identitySeed = ConnectionIdentitySeed{std::vector<std::uint8_t>(5, 1)};
    const SealedAdmission admission(value, log);
    EXPECT_FALSE(admission.hasIdentity());
    EXPECT_TRUE(log.contains("This display's connection identity is unusable: sealed offers are closed"));
    EXPECT_FALSE(log.contains("<connection identity seed>"));
}

// Members are initialised in the order they are declared, and admission is given log, so log has
// to stay above it. The single token is shared by the peers and offers of a test, so successive
// peers stand for the same session.
struct VettingFixture : ::testing::Test {
    RecordingLogSink log;
    SealedAdmission admission{security(false, true), log};
    SessionTable sessions;
    wire::SessionToken token = wire::SessionToken::random();

    // sealed and secret are independent: a sealed peer without a secret seals its control
    // connection only. As the token is shared, a live sealed peer must be marked closed before
    // another enters, or the table may refuse the newcomer. The returned pointer lets a test
    // change state that the table then sees.
    std::shared_ptr<FakeSessionPeer> enter(bool sealed, std::optional<SessionSecret> secret) {
        auto peer = std::make_shared<FakeSessionPeer>(token, sealed);
        EXPECT_TRUE(sessions.admit(peer, secret, log));
        return peer;
    }
    template <class Case>
    bool is(const PreambleVetting& vetting) {
        return std::holds_alternative<Case>(vetting.value);
    }
};

// The table stays empty throughout, so the verdicts rest on the bytes alone. A well-formed plain
// preamble is admitted even though no session has its token, because vetting does not settle
// whether the session exists.
TEST_F(VettingFixture, PlainAndUndecodablePreamblesAndClipboards) {
    const auto plain = ConnectionPreamble{ProtocolVersions::thisBuild(), token, ChannelKind::sound(), std::nullopt}.encoded();
    EXPECT_TRUE(is<PreambleVetting::Admit>(admission.vet(plain, sessions)));
    auto broken = plain;
    broken[0] = 'X';
    EXPECT_TRUE(is<PreambleVetting::Refuse>(admission.vet(broken, sessions)));
    // Truncated input must come back as a Refuse verdict, not as an exception leaving vet().
    EXPECT_TRUE(is<PreambleVetting::Refuse>(admission.vet(std::span(plain).first(20), sessions)));
    const auto clipboard = ConnectionPreamble{ProtocolVersions::thisBuild(), token, ChannelKind::clipboard(), std::nullopt}.encoded();
    EXPECT_TRUE(is<PreambleVetting::Refuse>(admission.vet(clipboard, sessions)));
}

// One offer meets four states of the table: no session, a sealed session without a secret, one
// with a secret, and that one closed. Only the third yields a Join; the others are admitted
// unanswered.
TEST_F(VettingFixture, JoinOffersAreAnsweredOnlyForALiveSessionWithAJoinSecret) {
    const computer::JoinOffer offer(token, ChannelKind::video(2));
    EXPECT_TRUE(is<PreambleVetting::Admit>(admission.vet(offer.preamble(), sessions))); // no session: routing closes it

    const auto controlOnly = enter(true, std::nullopt);
    EXPECT_TRUE(is<PreambleVetting::Admit>(admission.vet(offer.preamble(), sessions)));
    // Without this the next enter would fail, since a live sealed session would still hold the
    // token.
    controlOnly->closed = true;

    // The table's session and offer.keys() below must use the same secret, because both ends
    // derive their keys from it.
    const SessionSecret secret{crypto::SymmetricKey{7}};
    const auto peer = enter(true, secret);
    const auto vetting = admission.vet(offer.preamble(), sessions);
    ASSERT_TRUE(is<PreambleVetting::Join>(vetting));
    const auto& join = std::get<PreambleVetting::Join>(vetting.value);
    // The challenge carries the peer it was vetted for, and SessionTable::peer accepts such a
    // challenge to find the session again.
    EXPECT_EQ(join.challenge.peer, peer);
    EXPECT_EQ(join.challenge.answer.size(), 48U);
    ASSERT_TRUE(join.challenge.sealing);
    // The joined keys open what the computer seals with its side of the same join.
    RecordSealer computerSealer(offer.keys(join.challenge.answer, secret).sending, KeyUpdateLimits::standard());
    // Sealing an empty payload still produces a record, which opens to an empty vector only when
    // the keys of both ends match.
    EXPECT_EQ(join.challenge.sealing->openOnlyRecord(computerSealer.seal({}).bytes), std::vector<std::uint8_t>{});

    peer->closed = true;
    EXPECT_TRUE(is<PreambleVetting::Admit>(admission.vet(offer.preamble(), sessions)));
}

// The conditions are met one after another, so each verdict can be traced to the one still
// lacking: the session, its consent to files, the exact key, and finally the display's own
// identity. Unlike a join offer, a files offer for an unknown session is refused outright.
TEST_F(VettingFixture, FilesOffersNeedTheSessionsAdmissionAndItsExactKey) {
    const auto computerSeed = SigningIdentitySeedFactory().makeSeed();
    const auto computerKey = *SigningIdentitySeedFactory().identityKey(computerSeed);
    const FilesHandshake::Offer offer(token, computerSeed, ProtocolVersions::thisBuild());

    // Each decline says why, for the display's log.
    const auto declinedBecause = [&](const SealedAdmission& vetting) -> std::string {
        const auto verdict = vetting.vet(offer.preamble(), sessions);
        const auto* declined = std::get_if<PreambleVetting::Decline>(&verdict.value);
        // The reason is copied into a string because the verdict it belongs to ends with this
        // lambda. Any other verdict gives a text of its own, so a mismatch prints readably.
        return declined != nullptr ? std::string(declined->reason) : std::string("not declined");
    };
    EXPECT_TRUE(is<PreambleVetting::Refuse>(admission.vet(offer.preamble(), sessions))); // unknown session
    const auto peer = enter(true, std::nullopt);
    EXPECT_EQ(declinedBecause(admission), "its session admits no files connection now: file sharing is off, the "
                                          "computer named no files key, or it is not shown on this display yet");
    peer->filesAdmitted = true;
    auto otherKey = computerKey;
    // Flips a single bit of byte 31, so a comparison that stopped short of that byte would take
    // the keys for equal.
    otherKey.bytes[31] ^= 1;
    peer->key = otherKey;
    EXPECT_EQ(declinedBecause(admission), "it offers a key other than the one its computer named in its greeting");
    peer->key = computerKey;
    const auto vetting = admission.vet(offer.preamble(), sessions);
    ASSERT_TRUE(is<PreambleVetting::Files>(vetting));
    const auto& files = std::get<PreambleVetting::Files>(vetting.value).challenge;
    EXPECT_EQ(files.peer, peer);
    EXPECT_EQ(files.handshake.computerKey, computerKey);
    // Runs the exchange to its end: the offer checks the display's answer and makes a proof, which
    // the display's half must accept without throwing.
    EXPECT_NO_THROW(files.handshake.verifyProof(offer.verify(files.handshake.answerPreamble, std::nullopt, std::nullopt).proof));

    // The session still admits files and holds the right key, so only the missing identity is left
    // to cause the decline.
    const SealedAdmission withoutIdentity(security(false, false), log);
    EXPECT_EQ(declinedBecause(withoutIdentity), "this display has no usable connection identity");
}

TEST_F(VettingFixture, AClipboardIsRefusedWhateverItsSecurityPart) {
    // The session is live, sealed and has a secret, which is what earned the video offer a Join.
    // Only the channel kind differs, so it alone causes the refusal.
    enter(true, SessionSecret{});
    const computer::JoinOffer offer(token, ChannelKind::clipboard());
    EXPECT_TRUE(is<PreambleVetting::Refuse>(admission.vet(offer.preamble(), sessions)));
}

TEST(SessionTableTest, ClosedEntriesArePrunedOnLookup) {
    SessionTable sessions;
    RecordingLogSink log;
    const auto token = wire::SessionToken::random();
    auto peer = std::make_shared<FakeSessionPeer>(token, false);
    ASSERT_TRUE(sessions.admit(peer, std::nullopt, log));
    EXPECT_TRUE(sessions.session(token));
    peer->closed = true;
    EXPECT_FALSE(sessions.session(token));
    // Read after the failed lookup, because that lookup is what is expected to drop the closed
    // entry.
    EXPECT_EQ(sessions.count(), 0U);
}

// A newcomer with a known token takes over a plain session, and the older peer is closed as
// superseded. Against a live sealed session the newcomer is the one closed, admit returns false
// and the sealed peer is left untouched.
TEST(SessionTableTest, ANewControlConnectionReplacesAPlainSessionButNotASealedOne) {
    SessionTable sessions;
    RecordingLogSink log;
    const auto token = wire::SessionToken::random();
    const auto superseded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded);
    const auto sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);

    auto plain = std::make_shared<FakeSessionPeer>(token, false);
    auto newer = std::make_shared<FakeSessionPeer>(token, true);
    ASSERT_TRUE(sessions.admit(plain, std::nullopt, log));
    EXPECT_TRUE(sessions.admit(newer, SessionSecret{}, log));
    EXPECT_EQ(plain->closes, std::vector{superseded});
    EXPECT_TRUE(log.contains("A proven control connection replaced the live one of its session"));
    EXPECT_EQ(sessions.session(token)->peer, newer);

    auto intruder = std::make_shared<FakeSessionPeer>(token, false);
    EXPECT_FALSE(sessions.admit(intruder, std::nullopt, log));
    EXPECT_EQ(intruder->closes, std::vector{sessionEnded});
    EXPECT_TRUE(newer->closes.empty());
    EXPECT_TRUE(log.contains("Closed a control connection that carried the token of a live sealed session"));
    EXPECT_EQ(sessions.session(token)->peer, newer);
}

TEST(SessionTableTest, ANewTokenBeyondTheMostSessionsIsRefusedUntilOneCloses) {
    SessionTable sessions(2);
    RecordingLogSink log;
    const auto sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);
    // These peers have not been marked ungreeted, so neither gives way when the table is full.
    // With ungreeted ones the third would be let in and the oldest closed instead.
    auto first = std::make_shared<FakeSessionPeer>(wire::SessionToken::random(), false);
    auto second = std::make_shared<FakeSessionPeer>(wire::SessionToken::random(), false);
    ASSERT_TRUE(sessions.admit(first, std::nullopt, log));
    ASSERT_TRUE(sessions.admit(second, std::nullopt, log));

    auto third = std::make_shared<FakeSessionPeer>(wire::SessionToken::random(), false);
    EXPECT_FALSE(sessions.admit(third, std::nullopt, log));
    EXPECT_EQ(third->closes, std::vector{sessionEnded});
    EXPECT_TRUE(log.contains("Refused a control connection: this display already serves 2 sessions, its most"));
    EXPECT_EQ(sessions.count(), 2U);

    // Replacing a live plain session adds none, so the table being full does not stop it.
    auto replacement = std::make_shared<FakeSessionPeer>(second->sessionToken(), false);
    EXPECT_TRUE(sessions.admit(replacement, std::nullopt, log));
    EXPECT_TRUE(replacement->closes.empty());

    // No lookup comes between this and the next admission, so admit itself must discount closed
    // sessions. The two that remain are the replacement and the fourth.
    first->closed = true;
    auto fourth = std::make_shared<FakeSessionPeer>(wire::SessionToken::random(), false);
    EXPECT_TRUE(sessions.admit(fourth, std::nullopt, log));
    EXPECT_EQ(sessions.count(), 2U);
}

/// How many transport lines hold `fragment`.
std::size_t linesWith(const RecordingLogSink& log, std::string_view fragment) {
    const auto lines = log.messages(LogCategory::transport);
    // A line counts once however often it holds the fragment. The result of count_if is signed and
    // is cast so that it compares cleanly with the unsigned expectations.
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

/// A session from `host` (127.0.0.host) whose computer has not greeted yet.
std::shared_ptr<FakeSessionPeer> ungreetedFrom(std::uint8_t host) {
    // A new random token for every peer makes each admission a new session, never the replacement
    // of one.
    auto peer = std::make_shared<FakeSessionPeer>(wire::SessionToken::random(), false);
    peer->greeted = false;
    peer->address = PeerIPAddress::fromOctets(std::array<std::uint8_t, 4>{127, 0, 0, host});
    return peer;
}

TEST(SessionTableTest, OneSourceHoldsAtMostItsShareOfUngreetedSessionsItsOldestGivingWay) {
    // Room for 8 sessions, of which one address may hold 3 ungreeted. The table never holds more
    // than 5 here, so every closure comes from the share and none from lack of room.
    SessionTable sessions(8, 3);
    RecordingLogSink log;
    const auto silent = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent);
    std::vector<std::shared_ptr<FakeSessionPeer>> crowd;
    for (int index = 0; index < 3; ++index) {
        crowd.push_back(ungreetedFrom(9));
        ASSERT_TRUE(sessions.admit(crowd.back(), std::nullopt, log));
    }
    // A greeted computer of that host holds its place whatever its host does.
    auto computer = ungreetedFrom(9);
    // At this moment the computer has not greeted and is the fourth from host 9, so the oldest of
    // the crowd is closed. It greets only afterwards, leaving two ungreeted sessions and room for
    // one more without a closure.
    ASSERT_TRUE(sessions.admit(computer, std::nullopt, log));
    computer->greeted = true;
    EXPECT_EQ(crowd.front()->closes, std::vector{silent}) << "its source's oldest ungreeted session";
    // Dropping the closed peer keeps the front of the crowd equal to the oldest live ungreeted
    // session, the one expected to give way next.
    crowd.erase(crowd.begin());
    // Once greeted, it no longer counts against its host's share.
    crowd.push_back(ungreetedFrom(9));
    ASSERT_TRUE(sessions.admit(crowd.back(), std::nullopt, log));
    EXPECT_TRUE(crowd.front()->closes.empty());
    EXPECT_EQ(linesWith(log, "opens more than 3 of them at once, its most"), 1U);

    for (int index = 0; index < 20; ++index) {
        auto next = ungreetedFrom(9);
        ASSERT_TRUE(sessions.admit(next, std::nullopt, log));
        EXPECT_EQ(crowd.front()->closes, std::vector{silent}) << index;
        crowd.erase(crowd.begin());
        crowd.push_back(next);
    }
    EXPECT_TRUE(computer->closes.empty());
    EXPECT_EQ(sessions.count(), 4U) << "its share and the greeted computer";
    // One more line for the whole burst of twenty.
    EXPECT_EQ(linesWith(log, "opens more than 3 of them at once, its most"), 2U);

    // Another host is not counted against it.
    auto other = ungreetedFrom(10);
    EXPECT_TRUE(sessions.admit(other, std::nullopt, log));
    EXPECT_TRUE(other->closes.empty());
    EXPECT_EQ(sessions.count(), 5U);
}

TEST(SessionTableTest, AFullTableClosesTheOldestUngreetedSessionOfTheBusiestSourceAndRefusesOnlyWhenAllGreeted) {
    // The share of 4 is never reached, as host 2 holds only three, so the closures below come from
    // the limit of 6 alone.
    SessionTable sessions(6, 4);
    RecordingLogSink log;
    const auto silent = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent);
    const auto sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);
    // Host 1 holds one ungreeted session, host 2 three, and one computer has greeted.
    auto lone = ungreetedFrom(1);
    std::vector<std::shared_ptr<FakeSessionPeer>> busy{ungreetedFrom(2), ungreetedFrom(2), ungreetedFrom(2)};
    auto greeted = ungreetedFrom(3);
    greeted->greeted = true;
    // The order of admission sets the age of each session. lone is the oldest of all, yet host 2
    // loses its sessions first because the number held by a source counts before age.
    for (const auto& peer : {lone, busy[0], greeted, busy[1], busy[2]}) {
        ASSERT_TRUE(sessions.admit(peer, std::nullopt, log));
    }
    auto sixth = ungreetedFrom(4);
    ASSERT_TRUE(sessions.admit(sixth, std::nullopt, log));
    EXPECT_EQ(sessions.count(), 6U);

    // Full: a newcomer closes host 2's oldest, then its next; then hosts 1, 2 and 4 are level and
    // the oldest of them, host 1's, gives way.
    auto first = ungreetedFrom(5);
    EXPECT_TRUE(sessions.admit(first, std::nullopt, log));
    EXPECT_EQ(busy[0]->closes, std::vector{silent});
    EXPECT_TRUE(busy[1]->closes.empty());
    EXPECT_TRUE(sessions.admit(ungreetedFrom(6), std::nullopt, log));
    EXPECT_EQ(busy[1]->closes, std::vector{silent});
    EXPECT_TRUE(sessions.admit(ungreetedFrom(7), std::nullopt, log));
    EXPECT_EQ(lone->closes, std::vector{silent});
    EXPECT_TRUE(greeted->closes.empty()) << "a greeted computer never gives way";
    EXPECT_EQ(sessions.count(), 6U);
    // Two sessions of host 2 were closed to make room, yet only one line reports it.
    EXPECT_EQ(linesWith(log, "to make room: this display serves 6 sessions, and 127.0.0.2 holds the most of them"), 1U);

    // The five ungreeted sessions left give way to five computers that greet; once every session
    // in the table is a greeted computer's, a newcomer is refused as before.
    for (std::uint8_t host = 20; host < 25; ++host) {
        auto peer = ungreetedFrom(host);
        ASSERT_TRUE(sessions.admit(peer, std::nullopt, log));
        // Greeting before the next round takes this peer out of the candidates, so each round
        // closes one of the older ungreeted sessions. Five rounds and the computer greeted earlier
        // fill all 6 places.
        peer->greeted = true;
    }
    auto refused = ungreetedFrom(40);
    EXPECT_FALSE(sessions.admit(refused, std::nullopt, log));
    EXPECT_EQ(refused->closes, std::vector{sessionEnded});
    EXPECT_TRUE(log.contains("Refused a control connection: this display already serves 6 sessions, its most"));
    EXPECT_TRUE(greeted->closes.empty());
    EXPECT_EQ(sessions.count(), 6U);
}

// A session sealed for control only takes plain data connections and no secured ones. A session
// with a secret takes just those that come with a join challenge. A lookup in the wrong mode finds
// nothing, as if the token were unknown.
TEST(SessionTableTest, DataConnectionsFindOnlySessionsOfTheirSecurityMode) {
    SessionTable sessions;
    RecordingLogSink log;
    const auto token = wire::SessionToken::random();
    const ConnectionPreamble plain{ProtocolVersions::thisBuild(), token, ChannelKind::sound(), std::nullopt};
    auto withSecurity = plain;
    withSecurity.security = PreambleSecurity::joinOffer(wire::JoinNonce{});

    EXPECT_EQ(sessions.peer(plain, nullptr), nullptr);
    auto controlOnly = std::make_shared<FakeSessionPeer>(token, true);
    sessions.admit(controlOnly, std::nullopt, log);
    EXPECT_EQ(sessions.peer(plain, nullptr), controlOnly);
    EXPECT_EQ(sessions.peer(withSecurity, nullptr), nullptr);

    // Frees the token, since a live sealed session would refuse the next peer.
    controlOnly->closed = true;
    auto sealedData = std::make_shared<FakeSessionPeer>(token, true);
    sessions.admit(sealedData, SessionSecret{}, log);
    EXPECT_EQ(sessions.peer(plain, nullptr), nullptr);
    // Built by hand with an empty answer and no sealing: naming the peer is enough for the lookup.
    const JoinChallenge join{sealedData, {}, nullptr};
    EXPECT_EQ(sessions.peer(withSecurity, &join), sealedData);
}

} // namespace
} // namespace ov::sealed_admission_test
