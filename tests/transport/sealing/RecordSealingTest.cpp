/*
 * Seals records, joins them into a byte stream and feeds that stream to an opener, whole or in
 * pieces, to check that the two sides stay in step. Sealer and opener share just the starting key
 * and the limits; each counts records for itself and takes the nonce from that count, so records
 * must be opened in the order they were sealed and both sides must replace the key at the same
 * record. Opened plaintext reaches the caller through a callback, straight from places the caller
 * lends if it offers fitting ones, and a refused record surfaces as a thrown SealingFailure.
 */
#include "transport/sealing/KeySchedule.h"
#include "transport/sealing/RecordOpener.h"
#include "transport/sealing/RecordSealer.h"
#include "transport/sealing/SealingFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <set>

namespace ov::record_sealing_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using wire::SealedRecord;

// Counts up from the seed, so keys of two different seeds differ in every byte.
crypto::SymmetricKey testKey(std::uint8_t seed) {
    crypto::SymmetricKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(seed + i);
    }
    return key;
}

// Byte i is seed + 31 * i modulo 256, so pattern(3) is 1, 32, 63. As 31 is odd, all 256 values
// come up before the sequence repeats, and lost or shifted bytes show in a comparison.
Bytes pattern(std::size_t length, std::uint8_t seed = 1) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    }
    return bytes;
}

/// Feeds `stream` in pieces of the given sizes (the last size repeats) and collects each plaintext.
std::vector<Bytes> openInPieces(RecordOpener& opener, const Bytes& stream, const std::vector<std::size_t>& sizes) {
    std::vector<Bytes> plaintexts;
    std::size_t at = 0;
    std::size_t index = 0;
    while (at < stream.size()) {
        // The inner minimum stays on the last size once the list is used up and the outer one
        // trims the final piece: {2, 19, 4} cuts 30 bytes into 2, 19, 4, 4 and 1. The list must
        // not be empty, and a last size of 0 would loop for ever.
        const std::size_t size = std::min(sizes[std::min(index, sizes.size() - 1)], stream.size() - at);
        // Each callback adds one entry, so comparing the result with the sealed plaintexts checks
        // the record boundaries as well as the bytes.
        opener.open(std::span(stream).subspan(at, size),
                    [&](std::span<const std::uint8_t> plaintext) { plaintexts.emplace_back(plaintext.begin(), plaintext.end()); });
        at += size;
        ++index;
    }
    return plaintexts;
}

// Feeds the stream in a single call and returns the case that was thrown. If nothing is thrown the
// test is marked as failed, and the returned cipherFailed is a filler that no caller here expects.
SealingFailure::Case failureOf(RecordOpener& opener, const Bytes& stream) {
    try {
        opener.open(stream, [](std::span<const std::uint8_t>) {});
    } catch (const SealingFailure& failure) {
        return failure.which();
    }
    ADD_FAILURE() << "the stream opened";
    return SealingFailure::Case::cipherFailed;
}

// Far above what these tests seal, so a test using these limits keeps one key throughout.
const KeyUpdateLimits standard = KeyUpdateLimits::standard();

TEST(RecordSealingTest, anEmptyPlaintextSealsToAZeroHeaderAndATagAndOpensToNothing) {
    RecordSealer sealer(testKey(1), standard);
    const auto record = sealer.seal({});
    // 4 header bytes and 16 tag bytes with no ciphertext between them.
    ASSERT_EQ(record.bytes.size(), 20U);
    // The header names the plaintext length without the tag, so it is 0 here and not 16.
    EXPECT_EQ(Bytes(record.header().begin(), record.header().end()), Bytes(4, 0));

    RecordOpener opener(testKey(1), standard);
    std::vector<Bytes> plaintexts = openInPieces(opener, record.bytes, {20});
    // An empty record is still handed on, as one callback with an empty span.
    ASSERT_EQ(plaintexts.size(), 1U);
    EXPECT_TRUE(plaintexts[0].empty());
}

TEST(RecordSealingTest, aRecordIsTheHeaderThenAesGcmUnderTheCounterNonceWithTheHeaderAuthenticated) {
    RecordSealer sealer(testKey(3), standard);
    const Bytes first = pattern(300);
    const Bytes second = pattern(5, 9);
    // Uses up nonce 0, so the record compared below must be sealed under nonce 1. A nonce that
    // never moved would go unnoticed with a single record.
    sealer.seal(first);
    const auto record = sealer.seal(second);

    // Rebuilds the second record from the bare cipher. The header goes in as authenticated data,
    // and the body takes 5 bytes of ciphertext followed by the 16-byte tag.
    crypto::AesGcmCipher reference(crypto::AesGcmCipher::Direction::seal, testKey(3));
    const auto header = SealedRecord::header(5);
    Bytes body(5 + 16);
    reference.seal(SealedRecord::nonce(1), header, second, body);
    Bytes expected(header.begin(), header.end());
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(record.bytes, expected);
    // The length is stored with its lowest byte first.
    EXPECT_EQ(Bytes({5, 0, 0, 0}), Bytes(record.header().begin(), record.header().end()));
}

TEST(RecordSealingTest, recordsSplitAnywhereOpenExactlyAsWhole) {
    const std::vector<Bytes> plaintexts{pattern(0), pattern(1), pattern(100, 7), pattern(70'000, 3), pattern(17)};
    RecordSealer sealer(testKey(5), standard);
    Bytes stream;
    for (const auto& plaintext : plaintexts) {
        const auto record = sealer.seal(plaintext);
        stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
    }
    // The sizes cut at the awkward places: inside a header (1, 3, 2), exactly between the first
    // header and its tag and then one byte into the next record (4, 16, 1), and before the very
    // last tag byte. The 70,000-byte record also spans several pieces of 4096.
    const std::vector<std::vector<std::size_t>> splits{
        {stream.size()}, {1}, {3}, {2, 19, 4}, {4096}, {4, 16, 1, 65'536}, {stream.size() - 1, 1}, {21, 5, 99'999}};
    for (const auto& split : splits) {
        RecordOpener opener(testKey(5), standard);
        EXPECT_EQ(openInPieces(opener, stream, split), plaintexts) << "first piece " << split.front();
        // The stream ends on a record boundary, so no part of a header or body may be left
        // waiting.
        EXPECT_FALSE(opener.isInsideRecord());
    }
}

TEST(RecordSealingTest, anyChangedCiphertextOrTagByteIsRejected) {
    RecordSealer sealer(testKey(7), standard);
    const auto record = sealer.seal(pattern(24));
    // Starts behind the header, because a changed length need not fail at once: 24 ^ 1 is 25, and
    // the opener would simply wait for one more byte.
    for (std::size_t at = SealedRecord::headerLength; at < record.bytes.size(); ++at) {
        Bytes altered = record.bytes;
        altered[at] ^= 0x01;
        RecordOpener opener(testKey(7), standard);
        EXPECT_EQ(failureOf(opener, altered), SealingFailure::Case::recordRejected) << "byte " << at;
        // Arriving in pieces, the record is opened as it comes: it is still refused, and nothing of
        // it is handed on.
        RecordOpener piecewise(testKey(7), standard);
        std::size_t handedOn = 0;
        try {
            for (std::size_t from = 0; from < altered.size(); from += 5) {
                piecewise.open(std::span(altered).subspan(from, std::min<std::size_t>(5, altered.size() - from)),
                               [&](std::span<const std::uint8_t>) { ++handedOn; });
            }
            ADD_FAILURE() << "byte " << at << ": the record opened in pieces";
        } catch (const SealingFailure& failure) {
            EXPECT_EQ(failure.which(), SealingFailure::Case::recordRejected) << "byte " << at;
        }
        EXPECT_EQ(handedOn, 0U) << "byte " << at;
    }
    // A header naming a shorter record cuts the tag short: rejected as well.
    Bytes shorter = record.bytes;
    // With 23 instead of 24, the last ciphertext byte is read as the first tag byte and the real
    // last tag byte is left over.
    shorter[0] = 23;
    RecordOpener opener(testKey(7), standard);
    EXPECT_EQ(failureOf(opener, shorter), SealingFailure::Case::recordRejected);
}

/// Two areas a caller lends for a record's first bytes, each followed by guard bytes no opening
/// may reach.
struct LentAreas {
    static constexpr std::size_t guard = 32;
    static constexpr std::uint8_t guardByte = 0xEE;
    std::array<Bytes, 2> areas;
    // Serves as a counter of holders. A use count of 1 means that this struct alone still refers
    // to it, so the opener has let the lent memory go.
    std::shared_ptr<const void> keepAlive = std::make_shared<int>(0);

    // Fills the lent part with the guard byte too, not just the tail, so that a write into places
    // that should have gone unused can be seen.
    LentAreas(std::size_t first, std::size_t second) : areas{Bytes(first + guard, guardByte), Bytes(second + guard, guardByte)} {}
    // Lends the front of each area and gives out copies of keepAlive, which hold its use count
    // above 1 until the places are dropped.
    PlaintextPlaces places(std::size_t first, std::size_t second) {
        PlaintextPlaces lent;
        lent.runs = {std::span(areas[0]).first(first), std::span(areas[1]).first(second)};
        lent.keepAlive = {keepAlive, keepAlive};
        return lent;
    }
    // Looks at everything from the end of each run onwards. With (0, 0) that is both areas in
    // full, which means nothing was written at all.
    bool guardsIntact(std::size_t first, std::size_t second) const {
        auto intact = [](const Bytes& area, std::size_t from) {
            return std::all_of(area.begin() + static_cast<std::ptrdiff_t>(from), area.end(), [](std::uint8_t b) { return b == guardByte; });
        };
        return intact(areas[0], first) && intact(areas[1], second);
    }
};

TEST(RecordSealingTest, aRecordIsOpenedStraightIntoLentPlacesAndHandedOnFromThereOnlyOnceWhole) {
    const std::vector<Bytes> plaintexts{pattern(300), pattern(70'000, 3), pattern(17, 5)};
    RecordSealer sealer(testKey(4), standard);
    Bytes stream;
    for (const auto& plaintext : plaintexts) {
        const auto record = sealer.seal(plaintext);
        stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
    }
    struct Case {
        const char* name;
        std::size_t first, second; // what is lent for the second record
        std::size_t inPlace;       // of it, how much opens in the lent places
    };
    // Places are used if together they are no longer than the record and the first is not empty.
    // 1000 + 500 fits in 70,000, so 1500 bytes open there and the other 68,500 elsewhere; 60,000 +
    // 10,001 is one byte too many, so none of it is used, not even the first run.
    const Case cases[] = {
        {"two runs and the rest", 1000, 500, 1500},
        {"one run", 69'999, 0, 69'999},
        {"the whole record", 60'000, 10'000, 70'000},
        {"more than the record: not used", 60'000, 10'001, 0},
        {"a second run without a first: not used", 0, 10, 0},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{5}, std::size_t{4096}, stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            LentAreas lent(c.first, c.second);
            RecordOpener opener(testKey(4), standard);
            std::vector<Bytes> opened;
            std::vector<std::span<const std::uint8_t>> runs;
            std::vector<std::size_t> asked;
            auto lend = [&](std::size_t length) {
                asked.push_back(length);
                // Asked only once everything before the record was handed on.
                EXPECT_EQ(opened.size(), asked.size() - 1);
                // The second request is the one for the 70,000-byte record. The records before and
                // after it get empty places, which shows that lending for one record does not
                // affect its neighbours.
                return asked.size() == 2 ? lent.places(c.first, c.second) : PlaintextPlaces{};
            };
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                opener.open(std::span(stream).subspan(at, std::min(piece, stream.size() - at)),
                            [&](std::span<const std::uint8_t> plaintext) {
                                // One record may arrive in several runs. Fewer entries than
                                // requests means that this is the first run of a new record; later
                                // runs are appended to the same entry.
                                if (opened.size() < asked.size()) {
                                    opened.emplace_back();
                                }
                                opened.back().insert(opened.back().end(), plaintext.begin(), plaintext.end());
                                if (asked.size() == 2) {
                                    // Kept for its address and length; the bytes were copied just
                                    // above and are not read through this span again.
                                    runs.push_back(plaintext);
                                }
                            },
                            lend);
            }
            // One request for each record, made with the plaintext length, even when pieces of 5
            // bytes split the header.
            EXPECT_EQ(asked, (std::vector<std::size_t>{300, 70'000, 17}));
            EXPECT_EQ(opened, plaintexts);
            ASSERT_FALSE(runs.empty());
            std::size_t inPlace = 0;
            for (const auto& run : runs) {
                // Adds up the runs that start inside a lent area. For the case of 69,999 bytes,
                // the single remaining byte must come from somewhere else.
                for (const auto& area : lent.areas) {
                    if (run.data() >= area.data() && run.data() < area.data() + area.size()) {
                        inPlace += run.size();
                    }
                }
            }
            EXPECT_EQ(inPlace, c.inPlace);
            if (c.inPlace > 0) {
                // The runs must come in order, beginning at the start of the first area.
                EXPECT_EQ(runs.front().data(), lent.areas[0].data());
                EXPECT_TRUE(lent.guardsIntact(c.first, c.second));
            } else {
                EXPECT_TRUE(lent.guardsIntact(0, 0)) << "places that do not fit were written";
            }
            // Checked while the opener still exists, so the release cannot be the work of its
            // destructor.
            EXPECT_EQ(lent.keepAlive.use_count(), 1) << "the lent memory is still held after its record";
        }
    }
}

TEST(RecordSealingTest, aTamperedRecordOpenedIntoLentPlacesIsRefusedWithNothingHandedOnAndThePlacesLetGo) {
    RecordSealer sealer(testKey(6), standard);
    Bytes record = sealer.seal(pattern(5000)).bytes;
    // The ciphertext stays genuine, so nothing is wrong with the record until its tag is compared
    // at the very end.
    record[record.size() - 3] ^= 0x40; // the tag
    for (const std::size_t piece : {std::size_t{7}, record.size()}) {
        SCOPED_TRACE(piece);
        // 3000 + 2000 is exactly the record's 5000 bytes, so the places fit and the refusal has to
        // give them up again.
        LentAreas lent(3000, 2000);
        RecordOpener opener(testKey(6), standard);
        std::size_t handedOn = 0;
        try {
            for (std::size_t at = 0; at < record.size(); at += piece) {
                opener.open(std::span(record).subspan(at, std::min(piece, record.size() - at)),
                            [&](std::span<const std::uint8_t>) { ++handedOn; },
                            [&](std::size_t) { return lent.places(3000, 2000); });
            }
            ADD_FAILURE() << "the tampered record opened";
        } catch (const SealingFailure& failure) {
            EXPECT_EQ(failure.which(), SealingFailure::Case::recordRejected);
        }
        EXPECT_EQ(handedOn, 0U);
        // The opener is still alive here as well, so failing must itself drop the places, without
        // waiting for another record.
        EXPECT_EQ(lent.keepAlive.use_count(), 1);
    }
}

TEST(RecordSealingTest, replayedReorderedDroppedOrForeignRecordsAreRejected) {
    RecordSealer sealer(testKey(9), standard);
    std::vector<Bytes> records;
    for (int i = 0; i < 3; ++i) {
        records.push_back(sealer.seal(pattern(10, static_cast<std::uint8_t>(i))).bytes);
    }
    RecordSealer foreign(testKey(10), standard);
    // It is the first record of its sealer and the first to be opened, so the counters agree and
    // the key alone is wrong.
    const Bytes foreignRecord = foreign.seal(pattern(10)).bytes;

    struct Case {
        const char* name;
        std::vector<Bytes> stream;
    };
    // The opener expects nonces 0, 1, 2 in turn. The replayed records[0] was sealed under 0 but
    // meets 1, the reordered records[1] was sealed under 1 but meets 0, and after a dropped
    // record, records[2] was sealed under 2 but meets 1. The tag fails in each case.
    const std::vector<Case> cases{
        {"replayed", {records[0], records[0]}},
        {"reordered", {records[1], records[0]}},
        {"dropped", {records[0], records[2]}},
        {"other key", {foreignRecord}},
    };
    for (const auto& c : cases) {
        RecordOpener opener(testKey(9), standard);
        Bytes stream;
        for (const auto& r : c.stream) {
            stream.insert(stream.end(), r.begin(), r.end());
        }
        EXPECT_EQ(failureOf(opener, stream), SealingFailure::Case::recordRejected) << c.name;
        // A failed opener stays failed, even for a record it would have taken.
        EXPECT_EQ(failureOf(opener, records[0]), SealingFailure::Case::recordRejected) << c.name;
    }
}

TEST(RecordSealingTest, aHeaderOverTheLimitFailsAsSoonAsItsFourthByteArrives) {
    // Lowest byte first, this is 0x01 + 0x10 * 65,536 = 1 + 1,048,576, one more than a record may
    // hold.
    const Bytes header{0x01, 0x00, 0x10, 0x00}; // 1,048,577
    RecordOpener opener(testKey(1), standard);
    for (std::size_t i = 0; i < 3; ++i) {
        // Three bytes do not settle the length yet, so the opener must neither throw nor call
        // back.
        opener.open(std::span(header).subspan(i, 1), [](std::span<const std::uint8_t>) { FAIL(); });
    }
    try {
        // No byte of the body follows, so the header alone has to bring about the failure.
        opener.open(std::span(header).subspan(3, 1), [](std::span<const std::uint8_t>) {});
        FAIL() << "accepted an over-long header";
    } catch (const SealingFailure& failure) {
        EXPECT_EQ(failure, SealingFailure::recordTooLarge(1'048'577));
    }
}

TEST(RecordSealingTest, theSealerRefusesMoreThanOneMebibyteAndCountsNothingForIt) {
    RecordSealer sealer(testKey(2), standard);
    const Bytes tooLong(1'048'577);
    // EXPECT_THROW needs the exception to leave its block, so the inner catch checks the value and
    // then throws it again.
    EXPECT_THROW(
        {
            try {
                sealer.seal(tooLong);
            } catch (const SealingFailure& failure) {
                EXPECT_EQ(failure, SealingFailure::recordTooLarge(1'048'577));
                throw;
            }
        },
        SealingFailure);
    // A refused plaintext must not use up a nonce. Otherwise the sealer would run one ahead of the
    // opener, and the next record, opened below by a fresh opener, would be rejected.
    EXPECT_EQ(sealer.state().records, 0U);
    const Bytes largest(1'048'576, 0xAB);
    const auto record = sealer.seal(largest);
    EXPECT_EQ(record.bytes.size(), largest.size() + 20);
    RecordOpener opener(testKey(2), standard);
    EXPECT_EQ(openInPieces(opener, record.bytes, {65'536}), std::vector<Bytes>{largest});
}

TEST(RecordSealingTest, aRecordSealedWhereItLiesIsTheRecordSealedFromACopy) {
    // With a key replaced every third record, so that in-place sealing keeps the count too.
    const KeyUpdateLimits limits{1'000'000'000, 3};
    RecordSealer copying(testKey(6), limits);
    RecordSealer inPlace(testKey(6), limits);
    RecordOpener opener(testKey(6), limits);
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{262'166},
                                     std::size_t{1'048'576}, std::size_t{17}, std::size_t{4096}}) {
        SCOPED_TRACE(length);
        const Bytes plaintext = pattern(length, static_cast<std::uint8_t>(length));
        // The caller leaves 4 bytes free before the plaintext and 16 after it, where the sealer
        // writes header and tag. The 0xEE filler makes a byte that was left unwritten show up in
        // the comparison.
        Bytes room(SealedRecord::headerLength + length + SealedRecord::tagLength, 0xEE);
        std::copy(plaintext.begin(), plaintext.end(), room.begin() + SealedRecord::headerLength);
        inPlace.sealInPlace(room);
        EXPECT_EQ(room, copying.seal(plaintext).bytes);
        EXPECT_EQ(openInPieces(opener, room, {room.size()}), std::vector<Bytes>{plaintext});
    }
    // Equal counts and keys mean that either way of sealing can follow the other without losing
    // step.
    EXPECT_EQ(inPlace.state().records, copying.state().records);
    EXPECT_EQ(inPlace.state().key, copying.state().key);

    struct Refusal {
        const char* name;
        std::size_t size;
        SealingFailure failure;
    };
    // The plaintext length is the room less 20 bytes. The second room has just 7 bytes, where an
    // unsigned subtraction would wrap round to a huge length and give recordTooLarge instead of
    // cipherFailed.
    const std::vector<Refusal> refusals{
        {"more than a mebibyte", SealedRecord::headerLength + 1'048'577 + SealedRecord::tagLength,
         SealingFailure::recordTooLarge(1'048'577)},
        {"no room for the tag", SealedRecord::headerLength + 3, SealingFailure(SealingFailure::Case::cipherFailed)},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Bytes room(refusal.size, 0x11);
        const auto records = inPlace.state().records;
        try {
            inPlace.sealInPlace(room);
            ADD_FAILURE() << "sealed";
        } catch (const SealingFailure& failure) {
            EXPECT_EQ(failure, refusal.failure);
        }
        // The refusal has to come before anything is changed: the count stays, and the caller
        // finds its bytes as they were.
        EXPECT_EQ(inPlace.state().records, records);
        EXPECT_EQ(room, Bytes(refusal.size, 0x11));
    }
}

TEST(RecordSealingTest, keysAreReplacedAtTheRecordAndByteLimitsInStepOnBothSides) {
    struct Case {
        const char* name;
        KeyUpdateLimits limits;
        std::size_t plaintextLength;
        std::size_t recordsBeforeUpdate;
    };
    // The key changes after the record that reaches or passes a limit. One 60-byte record stays
    // under 100 and the second passes it, so the third is the first under the new key. At 120 the
    // second record lands exactly on the limit, and that is enough.
    const std::vector<Case> cases{
        {"3 records per key", {1'000'000, 3}, 10, 3},
        {"100 bytes per key", {100, 1'000}, 60, 2},
        {"exactly the byte limit", {120, 1'000}, 60, 2},
    };
    for (const auto& c : cases) {
        RecordSealer sealer(testKey(4), c.limits);
        RecordOpener opener(testKey(4), c.limits);
        RecordOpener unaware(testKey(4), standard);
        std::set<std::pair<crypto::SymmetricKey, std::uint64_t>> nonces;
        Bytes stream;
        std::vector<Bytes> expected;
        // Goes one record past three full keys. At 3 records per key that is 10 records, the last
        // of them under the fourth key.
        for (std::size_t i = 0; i <= c.recordsBeforeUpdate * 3; ++i) {
            const auto plaintext = pattern(c.plaintextLength, static_cast<std::uint8_t>(i));
            // The count starts again with each new key, so a nonce is unique only together with
            // its key. Using such a pair twice would break AES-GCM.
            EXPECT_TRUE(nonces.insert({sealer.state().key, sealer.state().records}).second) << c.name << " reused a nonce";
            const auto record = sealer.seal(plaintext);
            stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
            expected.push_back(plaintext);
        }
        EXPECT_EQ(openInPieces(opener, stream, {7}), expected) << c.name;

        // The first record under the new key is the old key's successor with the counter at 0.
        RecordSealer successor(KeySchedule::nextKey(testKey(4)), c.limits);
        // The seed is the loop index of the first record after the update, since the plaintexts
        // must match for the bytes to match.
        const auto updated = successor.seal(pattern(c.plaintextLength, static_cast<std::uint8_t>(c.recordsBeforeUpdate)));
        const std::size_t recordLength = c.plaintextLength + 20;
        // A 60-byte plaintext makes an 80-byte record, so after two records the new key's first
        // one occupies bytes 160 to 239.
        EXPECT_EQ(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(recordLength * c.recordsBeforeUpdate),
                        stream.begin() + static_cast<std::ptrdiff_t>(recordLength * (c.recordsBeforeUpdate + 1))),
                  updated.bytes)
            << c.name;
        // An opener that does not replace its key refuses that record.
        EXPECT_EQ(failureOf(unaware, stream), SealingFailure::Case::recordRejected) << c.name;
    }
}

TEST(RecordSealingTest, onlyOneWholeRecordOpensAsAProof) {
    RecordSealer sealer(testKey(6), standard);
    const Bytes first = sealer.seal(pattern(0)).bytes;
    const Bytes second = sealer.seal(pattern(64)).bytes;
    Bytes two = first;
    two.insert(two.end(), second.begin(), second.end());
    Bytes withByte = first;
    withByte.push_back(0);
    Bytes andAHalf = first;
    // Adds the 4-byte header and 26 of the 64 ciphertext bytes, with no tag.
    andAHalf.insert(andAHalf.end(), second.begin(), second.begin() + 30);
    Bytes altered = first;
    // An empty record is a 4-byte header and its tag, so byte 10 lies in the tag.
    altered[10] ^= 0x80;

    struct Case {
        const char* name;
        Bytes data;
        bool opens;
    };
    // A single genuine record passes, and one byte more is already too much. The header alone
    // names an empty record but lacks the tag that would prove it.
    const std::vector<Case> cases{{"one record", first, true},        {"a further byte", withByte, false},
                                  {"a record and a half", andAHalf, false}, {"two records", two, false},
                                  {"altered", altered, false},            {"a header alone", Bytes(4, 0), false}};
    for (const auto& c : cases) {
        RecordOpener opener(testKey(6), standard);
        // Reports a refusal as an empty optional, even for an altered tag, where open throws. The
        // value must therefore be checked before it is used.
        const auto plaintext = opener.openOnlyRecord(c.data);
        EXPECT_EQ(plaintext.has_value(), c.opens) << c.name;
        if (plaintext) {
            EXPECT_TRUE(plaintext->empty());
        }
    }
}

TEST(RecordSealingTest, failuresMapToTheWireAndToTheSession) {
    using Case = SealingFailure::Case;
    using Kind = ConnectionFailure::Kind;
    struct Row {
        SealingFailure failure;
        wire::WireError wireError;
        Kind session;
    };
    // For the session, identityChanged alone keeps a kind of its own. On the wire it looks like a
    // failed tag, signature or cipher, so the wire error does not tell these apart. A length of -5
    // is reported there as 0, while the failure itself keeps the number it was given.
    const std::vector<Row> rows{
        {SealingFailure::recordTooLarge(2'000'000), wire::WireError::recordTooLarge(2'000'000, 1'048'576), Kind::encryptionFailed},
        {SealingFailure::recordTooLarge(-5), wire::WireError::recordTooLarge(0, 1'048'576), Kind::encryptionFailed},
        {SealingFailure(Case::truncatedRecord), wire::WireError::truncated(20, 0), Kind::encryptionFailed},
        {SealingFailure(Case::recordRejected), wire::WireError::recordRejected(), Kind::encryptionFailed},
        {SealingFailure(Case::invalidSignature), wire::WireError::recordRejected(), Kind::encryptionFailed},
        {SealingFailure(Case::cipherFailed), wire::WireError::recordRejected(), Kind::encryptionFailed},
        {SealingFailure(Case::identityChanged), wire::WireError::recordRejected(), Kind::identityChanged},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.failure.wireError(), row.wireError) << row.failure.description();
        EXPECT_EQ(row.failure.connectionFailure().kind(), row.session) << row.failure.description();
    }
    EXPECT_EQ(SealingFailure::recordTooLarge(7).description(), "recordTooLarge(7)");
}

} // namespace
} // namespace ov::record_sealing_test
