/*
 * Tests the record that advertises the remote service as text entries: a version, a salt and a run
 * of tags, the last two in hex. Values go from bytes through make and entries to text, and back
 * through read, which must reproduce the same record. The two directions fail differently: read
 * returns an empty optional for malformed entries, while make throws a WireError for wrong
 * lengths.
 */
#include "computer/remote/wire/RemoteAdvertisementRecord.h"
#include "wire/text/WireError.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::wire::remote_advertisement_record_test {
namespace {

using RemoteEntries = RemoteAdvertisementRecord::Entries;

// Includes bytes below 0x10 and digits above 9, so a missing leading zero or upper-case output
// would show up in the text.
const std::vector<std::uint8_t> kRemoteSalt{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0xff};

// Each tag has six bytes, and only the first one varies, so a tag's index can be read from its
// start.
std::vector<std::vector<std::uint8_t>> remoteTags(int count) {
    std::vector<std::vector<std::uint8_t>> tags;
    for (int i = 0; i < count; ++i) {
        tags.push_back({static_cast<std::uint8_t>(i), 0xab, 0xcd, 0xef, 0x01, 0x23});
    }
    return tags;
}

RemoteEntries remoteEntries(std::string salt, std::string tags) {
    return RemoteEntries{{"v", "1"}, {"s", std::move(salt)}, {"t", std::move(tags)}};
}

TEST(RemoteAdvertisementRecordTest, WritesLowerCaseHexAndReadsItsOwnEntriesBack) {
    EXPECT_EQ(RemoteAdvertisementRecord::serviceType, "_ovremote._udp");
    const auto bare = RemoteAdvertisementRecord::make(kRemoteSalt, {});
    EXPECT_EQ(bare.entries(), remoteEntries("001a2b3c4d5e6fff", ""));
    const auto tagged = RemoteAdvertisementRecord::make(kRemoteSalt, remoteTags(2));
    // Tags are joined without a separator, twelve digits each, so a reader can split them by
    // length alone.
    EXPECT_EQ(tagged.entries().at("t"), "00abcdef012301abcdef0123");
    // Covers no tags, one, and ten, the largest count accepted.
    for (int count : {0, 1, 10}) {
        const auto record = RemoteAdvertisementRecord::make(kRemoteSalt, remoteTags(count));
        EXPECT_EQ(RemoteAdvertisementRecord::read(record.entries()), record) << count;
    }
}

TEST(RemoteAdvertisementRecordTest, ReadingRefusesAnyMalformedPart) {
    const std::string tag = "00abcdef0123";
    struct Case {
        const char* what;
        RemoteEntries entries;
        bool reads;
    };
    // Every one of the eleven tags is well formed, so only their number can cause the refusal.
    std::string eleven;
    for (int i = 0; i < 11; ++i) {
        eleven += tag;
    }
    // Eight salt bytes need exactly 16 digits. Reading accepts upper case although writing gives
    // lower case. Eighteen tag digits are one and a half tags and are refused. An empty tag entry
    // is valid, but a missing one is not.
    const Case cases[] = {
        {"upper-case salt", remoteEntries("001A2B3C4D5E6FFF", ""), true},
        {"one tag", remoteEntries("001a2b3c4d5e6fff", tag), true},
        {"two tags", remoteEntries("001a2b3c4d5e6fff", tag + tag), true},
        {"15-digit salt", remoteEntries("001a2b3c4d5e6ff", ""), false},
        {"17-digit salt", remoteEntries("001a2b3c4d5e6fff0", ""), false},
        {"letter past f", remoteEntries("001a2b3c4d5e6ffg", ""), false},
        {"18 tag digits", remoteEntries("001a2b3c4d5e6fff", tag + "abcdef"), false},
        {"eleven tags", remoteEntries("001a2b3c4d5e6fff", eleven), false},
        {"tag not hex", remoteEntries("001a2b3c4d5e6fff", "00abcdef012z"), false},
        {"no tags entry", RemoteEntries{{"v", "1"}, {"s", "001a2b3c4d5e6fff"}}, false},
        {"version 2", RemoteEntries{{"v", "2"}, {"s", "001a2b3c4d5e6fff"}, {"t", ""}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteAdvertisementRecord::read(c.entries).has_value(), c.reads) << c.what;
    }
    auto extra = remoteEntries("001a2b3c4d5e6fff", tag);
    // An unknown key does not stop the record from being read.
    extra.emplace("other", "ignored");
    EXPECT_TRUE(RemoteAdvertisementRecord::read(extra));
}

TEST(RemoteAdvertisementRecordTest, ConstructionChecksLengthsInOrder) {
    // Answers true only for a WireError whose fault is fieldLength. It gives false when nothing is
    // thrown, which is how ten tags are shown to be allowed.
    const auto fault = [](const std::vector<std::uint8_t>& salt, const std::vector<std::vector<std::uint8_t>>& tags) {
        try {
            RemoteAdvertisementRecord::make(salt, tags);
        } catch (const WireError& error) {
            const auto* invalid = error.as<WireError::InvalidRemoteLink>();
            return invalid != nullptr && invalid->fault.which == RemoteLinkFault::Case::fieldLength;
        }
        return false;
    };
    // The three refusals are a seven-byte salt, one tag too many and a five-byte tag.
    EXPECT_TRUE(fault({1, 2, 3, 4, 5, 6, 7}, {}));
    EXPECT_TRUE(fault(kRemoteSalt, remoteTags(11)));
    EXPECT_TRUE(fault(kRemoteSalt, {{1, 2, 3, 4, 5}}));
    EXPECT_FALSE(fault(kRemoteSalt, remoteTags(10)));
}

}  // namespace
}  // namespace ov::wire::remote_advertisement_record_test
