/*
 * Checks that the proof a computer sends on joining is an empty sealed record that takes up a
 * counter like any other. Both ends get their keys from one offer and its answer, and the fake
 * channel gathers what the computer sends for the display's end to open.
 */
#include "transport/computer/JoinProof.h"

#include "transport/admission/JoinHandshake.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/sealing/SealedChannel.h"

#include "../support/FakeByteChannel.h"

#include <gtest/gtest.h>

namespace ov::join_proof_test {
namespace {

TEST(JoinProofTest, TheDisplayOpensTheComputersProofAsOneEmptyRecordAndReadsWhatFollowsUnderTheNextCounter) {
    asio::io_context io;
    testing::FakeByteChannel channel(io.get_executor());
    SessionSecret secret;
    secret.key.fill(0x2c);
    const auto token = wire::SessionToken::random();
    const computer::JoinOffer offer(token, wire::ChannelKind::camera());
    const auto answered = DisplayJoinHandshake::answer(offer.preamble(), secret, wire::ProtocolVersions::thisBuild());
    SealedChannel computerSide(offer.keys(answered.answer, secret));
    SealedChannel displaySide(answered.keys);

    computer::sendJoinProof(computerSide, channel);
    const auto proof = channel.sentBytes();
    // An empty plaintext still costs a record's fixed 20 bytes: a 4-byte length and a 16-byte tag.
    ASSERT_EQ(proof.size(), 20U);
    EXPECT_EQ(displaySide.openOnlyRecord(proof), std::vector<std::uint8_t>{});

    // The data that follows the proof is sealed under the next counter and opens in turn.
    const std::vector<std::uint8_t> data{1, 2, 3};
    computerSide.writeCut(data, channel, [](std::optional<ChannelFailure>) {});
    const auto all = channel.sentBytes();
    // The sent bytes pile up from the first send, so the proof, already opened, has to be skipped.
    EXPECT_EQ(displaySide.openOnlyRecord(std::span(all).subspan(20)), data);
}

} // namespace
} // namespace ov::join_proof_test
