/*
 * Drives a newly arrived connection from its first bytes to its one outcome, with a fake channel
 * supplying the bytes and a virtual clock moving the deadline. The newcomer reads a 28-byte fixed
 * part, then the rest of a longer preamble, and gives the whole to the vetting callback. The
 * verdict decides what follows: proven at once, ended unproven, or challenged, in which case the
 * newcomer sends the display's answer and waits for one sealed record as proof. The completion
 * callback then receives either a Proven or an UnprovenEnding, unless someone else has claimed the
 * settlement first.
 */
#include "transport/admission/Newcomer.h"

#include "transport/admission/DisplayIdentity.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "transport/admission/FakeSessionPeer.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/admission/JoinHandshake.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/support/FakeByteChannel.h"

#include <gtest/gtest.h>

namespace ov::newcomer_test {
namespace {

using testing::FakeByteChannel;
using wire::ChannelKind;
using wire::ConnectionPreamble;
using wire::ProtocolVersions;

// Declaration order matters: the clock is built on the executor, and the newcomer on the channel.
// The callbacks passed in start() capture this, so a fixture has to stay where it is once started.
struct NewcomerFixture {
    StepExecutor step;
    VirtualClock clock{step};
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(step.executor());
    std::shared_ptr<Newcomer> newcomer = Newcomer::make(channel, std::nullopt);
    std::optional<Newcomer::Outcome> outcome;
    int completions = 0;
    std::vector<std::vector<std::uint8_t>> vetted;
    // Read when the vetting callback runs, so a test may set it before or after start(), as long
    // as it does so before the preamble is complete.
    PreambleVetting verdict{PreambleVetting::Admit{}};

    void start() {
        newcomer->start(clock, step.executor(), clock.now() + TimeSpan::seconds(5),
                        [this](std::span<const std::uint8_t> bytes) {
                            vetted.emplace_back(bytes.begin(), bytes.end());
                            return verdict;
                        },
                        [this](const std::shared_ptr<Newcomer>&, Newcomer::Outcome settled) {
                            // Counts the calls, because a second settlement would otherwise just
                            // overwrite outcome and go unnoticed.
                            ++completions;
                            outcome = std::move(settled);
                        });
        // Runs what start() has queued before the channel reports that it is ready.
        step.runReady();
        channel->reportState(ChannelState{ChannelState::Ready{}});
    }
    /// As the channel delivers exactly what each receive asks: the fixed part, then the rest.
    void deliverPreamble(std::span<const std::uint8_t> bytes) {
        // Needs at least 28 bytes, which span::first() requires. A 48-byte join offer goes in as
        // 28 and then 20.
        channel->deliverBytes(bytes.first(28));
        if (bytes.size() > 28) {
            channel->deliverBytes(bytes.subspan(28));
        }
    }
    // Empty both while nothing has settled and when the outcome is Proven, so a comparison with an
    // expected ending fails in either case.
    std::optional<UnprovenEnding> ending() const {
        if (!outcome) {
            return std::nullopt;
        }
        const auto* unproven = std::get_if<UnprovenEnding>(&*outcome);
        return unproven ? std::optional(*unproven) : std::nullopt;
    }
    // Points into outcome, so it is valid until a later settlement replaces that value.
    const Newcomer::Proven* proven() const { return outcome ? std::get_if<Newcomer::Proven>(&*outcome) : nullptr; }
    static std::vector<std::uint8_t> plainPreamble() {
        return ConnectionPreamble{ProtocolVersions::thisBuild(), wire::SessionToken::random(), ChannelKind::sound(), std::nullopt}.encoded();
    }
};

TEST(NewcomerTest, HowAConnectionThatNeverProvesItselfEnds) {
    struct Case {
        const char* name;
        std::function<void(NewcomerFixture&)> act;
        UnprovenEnding expected;
    };
    // Fewer than the 28 bytes of the fixed part, so the first receive is never filled. Because
    // some data did come, the ending differs from that of a channel closed before its first byte.
    const std::vector<std::uint8_t> tenBytes(10, 'O');
    const Case cases[] = {
        {"silent until the deadline", [](NewcomerFixture& f) { f.clock.advance(TimeSpan::seconds(5)); },
         UnprovenEnding::silentUntilProofDeadline},
        {"closed before any byte", [](NewcomerFixture& f) { f.channel->deliverEnd(); }, UnprovenEnding::closedWithoutData},
        {"ten bytes then closed", [&](NewcomerFixture& f) { f.channel->deliverBytes(tenBytes, true); },
         UnprovenEnding::silentUntilProofDeadline},
        {"failed channel", [](NewcomerFixture& f) { f.channel->reportState(ChannelState{ChannelState::Failed{ChannelFailure{}}}); },
         UnprovenEnding::closedWithoutData},
        {"wrong magic", [](NewcomerFixture& f) {
             auto bytes = NewcomerFixture::plainPreamble();
             // Spoils one byte of a complete preamble. The clock has not moved when the ending is
             // checked, so silentUntilProofDeadline also covers connections that are dropped
             // early, not just those that ran out of time.
             bytes[0] = 'X';
             f.channel->deliverBytes(bytes);
         }, UnprovenEnding::silentUntilProofDeadline},
        {"refused preamble", [](NewcomerFixture& f) {
             f.verdict = PreambleVetting{PreambleVetting::Refuse{}};
             f.channel->deliverBytes(NewcomerFixture::plainPreamble());
         }, UnprovenEnding::silentUntilProofDeadline},
        {"declined preamble", [](NewcomerFixture& f) {
             // The bytes delivered are of the same kind as in the refused case; the verdict alone
             // changes the ending to declined.
             f.verdict = PreambleVetting{PreambleVetting::Decline{}};
             f.channel->deliverBytes(NewcomerFixture::plainPreamble());
         }, UnprovenEnding::declined},
    };
    for (const auto& c : cases) {
        NewcomerFixture f;
        f.start();
        c.act(f);
        f.step.runReady();
        EXPECT_EQ(f.ending(), c.expected) << c.name;
        EXPECT_EQ(f.channel->cancels, 1) << c.name;
        EXPECT_TRUE(f.channel->sentBytes().empty()) << c.name; // nothing is ever written back
        // Ten more seconds carry each case past its five-second deadline, so a deadline left armed
        // after settling would show up as a second completion.
        f.clock.advance(TimeSpan::seconds(10));
        EXPECT_EQ(f.completions, 1) << c.name;
    }
}

TEST(NewcomerTest, APlainPreambleIsVettedAtOnceAndALongerOneWaitsForExactlyTheRest) {
    NewcomerFixture plain;
    plain.start();
    const auto bytes = NewcomerFixture::plainPreamble();
    plain.channel->deliverBytes(bytes);
    ASSERT_TRUE(plain.proven());
    EXPECT_EQ(plain.proven()->bytes, bytes);
    // A proven connection is handed on with its channel still open, unlike the unproven endings,
    // which cancel it.
    EXPECT_EQ(plain.channel->cancels, 0);

    NewcomerFixture longer;
    longer.start();
    const computer::JoinOffer offer(wire::SessionToken::random(), ChannelKind::video(1));
    EXPECT_FALSE(longer.newcomer->hasStartedValidly());
    longer.channel->deliverBytes(std::span(offer.preamble()).first(28));
    // The join offer has 48 bytes, and 48 - 28 leaves 20. Asking for exactly that many keeps
    // whatever follows the preamble in the channel for its next reader.
    EXPECT_EQ(longer.channel->pendingReceiveLength(), 20U);
    EXPECT_TRUE(longer.vetted.empty());
    EXPECT_TRUE(longer.newcomer->hasStartedValidly()) << "its valid fixed part came: a computer at work";
    longer.channel->deliverBytes(std::span(offer.preamble()).subspan(28));
    ASSERT_EQ(longer.vetted.size(), 1U);
    EXPECT_EQ(longer.vetted[0], offer.preamble());

    NewcomerFixture halfClosed;
    halfClosed.start();
    // The end arrives together with the fixed part, so the missing 20 bytes can no longer come.
    // The newcomer settles without waiting for the deadline and without vetting half a preamble.
    halfClosed.channel->deliverBytes(std::span(offer.preamble()).first(28), true);
    EXPECT_EQ(halfClosed.ending(), UnprovenEnding::silentUntilProofDeadline);
    EXPECT_TRUE(halfClosed.vetted.empty());

    NewcomerFixture garbage;
    garbage.start();
    // The length is that of a full fixed part, so it is the content that fails.
    garbage.channel->deliverBytes(std::vector<std::uint8_t>(28, 0x55));
    EXPECT_FALSE(garbage.newcomer->hasStartedValidly()) << "28 bytes that are no preamble";
}

TEST(NewcomerTest, AJoinIsProvenOnlyByOneEmptyRecordUnderTheJoinKeys) {
    const SessionSecret secret{crypto::SymmetricKey{4}};
    const auto token = wire::SessionToken::random();
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>(RecordSealer&)> reply;
        bool proven;
    };
    const Case cases[] = {
        {"empty record", [](RecordSealer& sealer) { return sealer.seal({}).bytes; }, true},
        {"one-byte record cut to 20", [](RecordSealer& sealer) {
             const std::vector<std::uint8_t> one{1};
             auto bytes = sealer.seal(one).bytes;
             // Cut to the length of an empty record, so that the reply fills the receive and has
             // to be judged by opening it.
             bytes.resize(20);
             return bytes;
         }, false},
        {"garbage", [](RecordSealer&) { return std::vector<std::uint8_t>(20, 0); }, false},
    };
    for (const auto& c : cases) {
        NewcomerFixture f;
        const computer::JoinOffer offer(token, ChannelKind::camera());
        auto answered = DisplayJoinHandshake::answer(offer.preamble(), secret, ProtocolVersions::thisBuild());
        const auto peer = std::make_shared<testing::FakeSessionPeer>(token, true);
        // The verdict carries everything the newcomer needs for the challenge: the answer to send
        // and the sealing that must open the reply. Both come from the same handshake, or a
        // genuine proof would not open.
        f.verdict = PreambleVetting{PreambleVetting::Join{ConnectionPreamble::decode(offer.preamble(), wire::WireRole::computer),
                                                          JoinChallenge{peer, answered.answer, std::make_shared<SealedChannel>(answered.keys)}}};
        f.start();
        f.deliverPreamble(offer.preamble());
        EXPECT_EQ(f.channel->sentBytes(), answered.answer) << c.name;
        // Room for one empty record and nothing more.
        EXPECT_EQ(f.channel->pendingReceiveLength(), 20U) << c.name;
        // The computer's sending key mirrors the display's receiving key, and can be derived only
        // after the display has answered.
        RecordSealer sealer(offer.keys(answered.answer, secret).sending, KeyUpdateLimits::standard());
        f.channel->deliverBytes(c.reply(sealer));
        // All three replies are 20 bytes long, so the outcome rests on whether the record opens,
        // not on its length.
        EXPECT_EQ(f.proven() != nullptr, c.proven) << c.name;
        if (f.proven()) {
            EXPECT_TRUE(f.proven()->join);
        }
    }
}

TEST(NewcomerTest, AFilesConnectionClosedWithoutAReplyIsDeclinedAndOneThatStaysSilentIsNot) {
    const auto displaySeed = SigningIdentitySeedFactory().makeSeed();
    const DisplayIdentity identity(displaySeed, InstallationID::random());
    const auto token = wire::SessionToken::random();
    // Answers the offer as the display would and packs the result as a files challenge. It must be
    // called with the very offer whose preamble is delivered later, since the handshake belongs to
    // that offer.
    const auto makeVerdict = [&](const FilesHandshake::Offer& offer) {
        auto handshake = FilesHandshake::answer(offer.preamble(), identity, ProtocolVersions::thisBuild());
        // Takes the keys before the handshake is moved into the challenge below; afterwards they
        // could no longer be relied on here.
        auto sealing = std::make_shared<SealedChannel>(handshake.keys);
        return PreambleVetting{PreambleVetting::Files{FilesChallenge{ConnectionPreamble::decode(offer.preamble(), wire::WireRole::computer),
                                                                     std::make_shared<testing::FakeSessionPeer>(token, true),
                                                                     std::move(handshake), std::move(sealing)}}};
    };
    const auto computerSeed = SigningIdentitySeedFactory().makeSeed();

    NewcomerFixture closed;
    const FilesHandshake::Offer first(token, computerSeed, ProtocolVersions::thisBuild());
    closed.verdict = makeVerdict(first);
    closed.start();
    closed.deliverPreamble(first.preamble());
    EXPECT_EQ(closed.channel->sentBytes().size(), 176U);
    // Before its first byte, the same end would count as closedWithoutData. Here the display's
    // answer is already out, and a computer that leaves without replying to it has declined.
    closed.channel->deliverEnd();
    EXPECT_EQ(closed.ending(), UnprovenEnding::declined);
    EXPECT_EQ(closed.newcomer->declineReason(), "the computer ended it before proving its key");

    NewcomerFixture silent;
    const FilesHandshake::Offer second(token, computerSeed, ProtocolVersions::thisBuild());
    silent.verdict = makeVerdict(second);
    silent.start();
    silent.deliverPreamble(second.preamble());
    silent.clock.advance(TimeSpan::seconds(5));
    EXPECT_EQ(silent.ending(), UnprovenEnding::silentUntilProofDeadline);

    NewcomerFixture proving;
    const FilesHandshake::Offer third(token, computerSeed, ProtocolVersions::thisBuild());
    proving.verdict = makeVerdict(third);
    proving.start();
    proving.deliverPreamble(third.preamble());
    const auto answer = proving.channel->sentBytes();
    // Works from the bytes actually sent, since both the keys and the proof depend on them.
    // Installation and key are left open, as they are not what is tested.
    const auto session = third.verify(answer, std::nullopt, std::nullopt);
    RecordSealer sealer(session.keys.sending, KeyUpdateLimits::standard());
    proving.channel->deliverBytes(sealer.seal(session.proof).bytes);
    ASSERT_TRUE(proving.proven());
    EXPECT_TRUE(proving.proven()->files);
}

TEST(NewcomerTest, ASettlementClaimedByTheListenerIsFinal) {
    NewcomerFixture f;
    f.start();
    // The newcomer's own settling and an outside claim compete for one settlement. Whoever takes
    // it first has it, so the second claim comes back empty.
    auto settlement = f.newcomer->claimSettlement();
    ASSERT_TRUE(settlement);
    EXPECT_FALSE(f.newcomer->claimSettlement());
    f.channel->deliverBytes(NewcomerFixture::plainPreamble());
    // One second past the deadline that start() set, so the timer would have fired by now if it
    // still counted.
    f.clock.advance(TimeSpan::seconds(6));
    EXPECT_EQ(f.completions, 0);
    EXPECT_TRUE(f.vetted.empty());
}

} // namespace
} // namespace ov::newcomer_test
