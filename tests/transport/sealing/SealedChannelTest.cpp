/*
 * Seals bytes with one end of a link, lets a fake channel catch the result, and opens it with the
 * other end to compare it with what went in. The sealed output can then be fed to a source in
 * pieces, which shows when a record counts as cut. A last test throws faults inside a source's
 * consumer and checks which wire error comes out. Both ends keep state between calls, so each test
 * works on the fresh pair that its fixture makes.
 */
#include "transport/sealing/SealedByteSource.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

namespace ov::sealed_channel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;

/// The two ends of one link: what one seals the other opens.
struct Link {
    // The display sends under bytes of 1 and the computer receives under bytes of 1; the other
    // direction uses 2 at both ends. Equal arguments on both lines would leave neither end able to
    // open the other's records.
    std::shared_ptr<SealedChannel> display = std::make_shared<SealedChannel>(keysOf(1, 2));
    std::shared_ptr<SealedChannel> computer = std::make_shared<SealedChannel>(keysOf(2, 1));
};

// Yields one entry for each opened record, so an empty record appears as an empty entry and stays
// distinct from no record. The opener is reached only inside its lock, and each span is copied
// because it owns no bytes.
std::vector<Bytes> openAll(SealedChannel& sealing, const Bytes& stream) {
    std::vector<Bytes> plaintexts;
    sealing.opener().withLock([&](RecordOpener& opener) {
        opener.open(stream, [&](std::span<const std::uint8_t> p) { plaintexts.emplace_back(p.begin(), p.end()); });
    });
    return plaintexts;
}

class SealedChannelTest : public ::testing::Test {
protected:
    asio::io_context io;
    FakeByteChannel channel{io.get_executor()};
    Link link;
};

TEST_F(SealedChannelTest, aLongWriteIsCutIntoMebibyteRecordsAndOnlyTheLastCarriesTheCompletion) {
    // Two and a half mebibytes, 2,621,440 bytes, so the cut must give two full records and one
    // half-full one.
    Bytes message(2 * 1'048'576 + 524'288);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // The cast wraps at 256. As 13 is odd, the pattern repeats only after 256 bytes, so a
        // small shift at a record's edge shows in the comparison.
        message[i] = static_cast<std::uint8_t>(i * 13);
    }
    int processed = 0;
    link.display->writeCut(message, channel, [&](std::optional<ChannelFailure>) { ++processed; });

    const auto sends = channel.sends();
    ASSERT_EQ(sends.size(), 3U);
    // A sealed record is 20 bytes longer than its plaintext: 1,048,576 becomes 1,048,596.
    EXPECT_EQ(sends[0].size(), 1'048'576U + 20);
    EXPECT_EQ(sends[1].size(), 1'048'576U + 20);
    EXPECT_EQ(sends[2].size(), 524'288U + 20);
    // The channel runs the completions of all three sends here, skipping empty ones. A count of 1
    // therefore means the caller hears once per write and not once per record.
    channel.settleSends();
    EXPECT_EQ(processed, 1);

    Bytes joined;
    for (const auto& plaintext : openAll(*link.computer, channel.sentBytes())) {
        joined.insert(joined.end(), plaintext.begin(), plaintext.end());
    }
    EXPECT_EQ(joined, message);
}

TEST_F(SealedChannelTest, anEmptyWriteIsOneEmptyRecord) {
    // Zero bytes need no cutting, yet one record must still go out so that the peer sees the
    // write.
    link.display->writeCut({}, channel, [](std::optional<ChannelFailure>) {});
    ASSERT_EQ(channel.sends().size(), 1U);
    EXPECT_EQ(openAll(*link.computer, channel.sentBytes()), std::vector<Bytes>{Bytes{}});
}

TEST_F(SealedChannelTest, aSingleRecordWriteIsPlainWithoutASealingAndRefusesMoreThanARecordWithOne) {
    const Bytes message{1, 2, 3};
    SealedChannel::write(message, nullptr, channel, [](std::optional<ChannelFailure>) {});
    EXPECT_EQ(channel.sentBytes(), message);

    // A second channel keeps the plain bytes sent above out of the stream that the opener gets.
    FakeByteChannel sealed(io.get_executor());
    SealedChannel::write(message, link.display.get(), sealed, [](std::optional<ChannelFailure>) {});
    EXPECT_EQ(openAll(*link.computer, sealed.sentBytes()), std::vector<Bytes>{message});

    // One byte over the 1,048,576 limit. Where writeCut would split this into two records, write
    // throws.
    const Bytes tooLong(1'048'577);
    EXPECT_THROW(SealedChannel::write(tooLong, link.display.get(), sealed, [](std::optional<ChannelFailure>) {}),
                 SealingFailure);
    // Still the one send from before: the refusal comes before anything reaches the channel.
    EXPECT_EQ(sealed.sends().size(), 1U);
}

TEST_F(SealedChannelTest, theSealedSourceReportsACutRecordOnlyWhileOneIsBegun) {
    auto source = SealedChannel::byteSource(link.computer);
    link.display->writeCut(Bytes{9, 9}, channel, [](std::optional<ChannelFailure>) {});
    // Two plaintext bytes and the 20 added by sealing make 22, read below in pieces of 1, 20 and
    // 1.
    const Bytes record = channel.sentBytes();
    auto ignore = [](std::span<const std::uint8_t>) {};

    EXPECT_EQ(source->failureAtEnd(), std::nullopt);
    source->read(std::span(record).first(1), ignore);
    EXPECT_EQ(source->failureAtEnd(), wire::WireError::truncated(20, 0));
    source->read(std::span(record).subspan(1, record.size() - 2), ignore);
    // The error is the same after 1 byte and after all but the last, so it does not depend on how
    // much of the record has arrived.
    EXPECT_EQ(source->failureAtEnd(), wire::WireError::truncated(20, 0));
    Bytes opened;
    source->read(std::span(record).last(1), [&](std::span<const std::uint8_t> p) { opened.assign(p.begin(), p.end()); });
    EXPECT_EQ(opened, (Bytes{9, 9}));
    EXPECT_EQ(source->failureAtEnd(), std::nullopt);

    // Without a sealing there are no records, so an end can never cut one.
    EXPECT_EQ(SealedChannel::byteSource(nullptr)->failureAtEnd(), std::nullopt);
}

TEST_F(SealedChannelTest, feedClassifiesWhatGoesWrong) {
    struct Row {
        const char* name;
        std::function<void()> fault;
        std::optional<wire::WireError> expected;
        /// An exception that is no fault of the peer's is kept as its own text.
        std::optional<std::string> unexpected;
    };
    // Sealing failures turn into their matching wire errors. Anything else becomes readerStopped
    // with a text beside it, and a thrown int, which has no message, gets a fixed one.
    const std::vector<Row> rows{
        {"nothing", [] {}, std::nullopt, std::nullopt},
        {"wire error", [] { throw wire::WireError::invalidMessageKind(7); }, wire::WireError::invalidMessageKind(7),
         std::nullopt},
        {"too large", [] { throw SealingFailure::recordTooLarge(3'000'000); },
         wire::WireError::recordTooLarge(3'000'000, 1'048'576), std::nullopt},
        {"cut", [] { throw SealingFailure(SealingFailure::Case::truncatedRecord); }, wire::WireError::truncated(20, 0),
         std::nullopt},
        {"rejected", [] { throw SealingFailure(SealingFailure::Case::recordRejected); },
         wire::WireError::recordRejected(), std::nullopt},
        {"another exception", [] { throw std::runtime_error("out of buffers"); }, wire::WireError::readerStopped(),
         "out of buffers"},
        {"not an exception class", [] { throw 7; }, wire::WireError::readerStopped(), "an exception of unknown type"},
    };
    PlainByteSource plain;
    const Bytes data{1};
    for (const auto& row : rows) {
        // The fault is thrown from inside the consumer, so feed has to catch it there and return
        // it as a value.
        const auto fault = plain.feed(data, [&](std::span<const std::uint8_t>) { row.fault(); });
        EXPECT_EQ(fault ? std::optional(fault->error) : std::nullopt, row.expected) << row.name;
        EXPECT_EQ(fault ? fault->unexpected : std::nullopt, row.unexpected) << row.name;
    }
    // A record that fails to open reaches the caller of feed as its wire error.
    auto source = SealedChannel::byteSource(link.computer);
    const Bytes garbage(40, 0);
    const auto rejected = source->feed(garbage, [](std::span<const std::uint8_t>) {});
    ASSERT_TRUE(rejected.has_value());
    EXPECT_EQ(rejected->error, wire::WireError::recordRejected());
    EXPECT_EQ(rejected->unexpected, std::nullopt);
}

} // namespace
} // namespace ov::sealed_channel_test
