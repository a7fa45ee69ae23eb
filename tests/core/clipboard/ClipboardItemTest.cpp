#include "core/clipboard/ClipboardItem.h"
#include "core/clipboard/ProcessHash.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ov::clipboard_item_test {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(ProcessHash, MatchesTheSipHashReferenceVectors) {
    // The reference key 00..0f; the message of length n is the bytes 00..n-1.
    std::array<std::uint8_t, 16> key{};
    for (std::size_t index = 0; index < key.size(); ++index) {
        key[index] = static_cast<std::uint8_t>(index);
    }
    std::vector<std::uint8_t> message(16);
    for (std::size_t index = 0; index < message.size(); ++index) {
        message[index] = static_cast<std::uint8_t>(index);
    }
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0, 0x726fdb47dd0e0e31ULL},
        {1, 0x74f839c593dc67fdULL},
        {2, 0x0d6c8009d9a94f5aULL},
        {15, 0xa129ca6149be45e5ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sipHash24(key, std::span(message).first(c.length)), c.expected) << c.length << " bytes";
    }
}

TEST(ClipboardDigest, SameKindAndBytesGiveTheSameDigestWithinARun) {
    const auto picture = bytesOf("\x89PNG\r\n\x1a\n and more than one block of bytes");
    const ClipboardDigest digest(ClipboardKind::png, picture);
    EXPECT_EQ(ClipboardDigest(ClipboardKind::png, picture), digest);
    EXPECT_EQ(digest.length, static_cast<std::int64_t>(picture.size()));

    auto changed = picture;
    changed.back() ^= 1;
    EXPECT_NE(ClipboardDigest(ClipboardKind::png, changed), digest) << "a change in the last byte";
    EXPECT_NE(ClipboardDigest(ClipboardKind::jpeg, picture), digest) << "another kind";
    auto longer = picture;
    longer.push_back(0);
    EXPECT_NE(ClipboardDigest(ClipboardKind::png, longer), digest) << "a trailing zero";

    const ClipboardDigest empty(ClipboardKind::text, std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty, ClipboardDigest(ClipboardKind::text, std::vector<std::uint8_t>{}));
}

TEST(ClipboardItem, CarriesTheDigestOfItsBytesAndComparesByEveryField) {
    const auto age = TimeSpan::milliseconds(1500);
    const ClipboardItem item(ClipboardKind::text, bytesOf("hello"), age);
    EXPECT_EQ(item.digest(), ClipboardDigest(ClipboardKind::text, bytesOf("hello")));
    EXPECT_EQ(item.bytes(), bytesOf("hello"));
    EXPECT_EQ(item.age(), age);

    const ClipboardItem same(ClipboardKind::text, bytesOf("hello"), age);
    EXPECT_EQ(item, same);
    EXPECT_EQ(std::hash<ClipboardItem>{}(item), std::hash<ClipboardItem>{}(same));

    const ClipboardItem others[] = {
        ClipboardItem(ClipboardKind::url, bytesOf("hello"), age),
        ClipboardItem(ClipboardKind::text, bytesOf("hellO"), age),
        ClipboardItem(ClipboardKind::text, bytesOf("hello"), ClipboardItem::unknownAge),
        ClipboardItem(ClipboardKind::text, {}, age),
    };
    std::unordered_set<ClipboardItem> distinct{item};
    for (const auto& other : others) {
        EXPECT_NE(other, item) << toToken(other.kind()) << ' ' << other.bytes().size();
        distinct.insert(other);
    }
    EXPECT_EQ(distinct.size(), std::size(others) + 1);
    EXPECT_EQ(others[3].digest().length, 0);

    EXPECT_EQ(ClipboardItem::unknownAge.nanoseconds(), 4'294'967'295LL * 1'000'000);
}

} // namespace
} // namespace ov::clipboard_item_test
