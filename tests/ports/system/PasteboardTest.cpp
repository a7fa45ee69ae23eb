/*
 * Checks the equality and hashing of PasteboardRead, then drives FakePasteboard through the
 * Pasteboard interface. The fake's test is one running story: each step builds on the change count
 * and contents left by the earlier ones, so adding or removing a copy shifts the later expected
 * numbers. Asynchronous calls go through awaitResult, while put, offerPicture and written are
 * called on the fake itself.
 */
#include "ports/system/Pasteboard.h"
#include "ports/testing/FakePasteboard.h"
#include "ports/support/Await.h"

#include <gtest/gtest.h>

#include <string_view>
#include <unordered_set>

namespace ov::testing::pasteboard_test {
namespace {

PasteboardRead holding(std::optional<std::string> text, std::set<ClipboardPictureFormat> pictures = {}) {
    return PasteboardRead{PasteboardRead::Holdings{ClipboardHoldings{false, std::move(text), std::nullopt,
                                                                     std::move(pictures)}}};
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(PasteboardRead, HoldingsCompareByTheirHoldingsAndOtherCasesOnlyToThemselves) {
    const PasteboardRead reads[] = {
        holding("a"),
        holding("b"),
        holding(std::nullopt),
        holding(std::nullopt, {ClipboardPictureFormat::png}),
        PasteboardRead{PasteboardRead::PrivateItem{}},
        PasteboardRead{PasteboardRead::Nothing{}},
    };
    // Compares all 36 ordered pairs, so equality is tried in both directions and with each entry
    // against itself.
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        for (std::size_t j = 0; j < std::size(reads); ++j) {
            EXPECT_EQ(reads[i] == reads[j], i == j) << i << " against " << j;
        }
    }
    EXPECT_EQ(holding("a"), reads[0]);
    EXPECT_NE(holding(std::nullopt), PasteboardRead{PasteboardRead::Nothing{}}) << "empty holdings are not nothing";
    // The set merges reads that compare equal under a matching hash, so six must remain.
    const std::unordered_set<PasteboardRead> distinct(std::begin(reads), std::end(reads));
    EXPECT_EQ(distinct.size(), std::size(reads));
}

TEST(FakePasteboard, WritesReadBackAndRaiseTheCounterSoOwnWritesAreKnown) {
    FakePasteboard fake;
    Pasteboard& pasteboard = fake;
    EXPECT_EQ(awaitResult(pasteboard.changeCount()), 0);
    EXPECT_EQ(awaitResult(pasteboard.read()), PasteboardRead{PasteboardRead::Nothing{}});

    EXPECT_EQ(fake.put(holding("copied here")), 1);
    const ClipboardItem link(ClipboardKind::url, bytesOf("https://example.org"), TimeSpan::zero);
    // write returns the count it produced: put made it 1, this makes it 2, and changeCount then
    // agrees. A caller can remember that number to recognise its own write.
    const auto own = awaitResult(pasteboard.write(link));
    EXPECT_EQ(own, 2);
    EXPECT_EQ(awaitResult(pasteboard.changeCount()), own);
    EXPECT_EQ(awaitResult(pasteboard.read()),
              (PasteboardRead{PasteboardRead::Holdings{
                  ClipboardHoldings{false, "https://example.org", "https://example.org", {}}}}));

    const ClipboardItem picture(ClipboardKind::jpeg, bytesOf("\xff\xd8 jpeg"), ClipboardItem::unknownAge);
    EXPECT_EQ(awaitResult(pasteboard.write(picture)), 3);
    EXPECT_EQ(awaitResult(pasteboard.pictureBytes(ClipboardPictureFormat::jpeg, false)), picture.bytes());
    // The jpeg bytes answer to their own format with the flag false; setting the flag or asking
    // for png finds nothing, as no conversion takes place.
    EXPECT_EQ(awaitResult(pasteboard.pictureBytes(ClipboardPictureFormat::jpeg, true)), std::nullopt);
    EXPECT_EQ(awaitResult(pasteboard.pictureBytes(ClipboardPictureFormat::png, false)), std::nullopt);
    EXPECT_EQ(fake.written(), (std::vector<ClipboardItem>{link, picture}));

    EXPECT_EQ(fake.put(PasteboardRead{PasteboardRead::PrivateItem{}}), 4);
    EXPECT_EQ(awaitResult(pasteboard.pictureBytes(ClipboardPictureFormat::jpeg, false)), std::nullopt)
        << "a new copy drops the pictures of the last one";
    // Offering a picture adds bytes to the current contents without counting as a copy, so the
    // count is still 4 afterwards.
    fake.offerPicture(ClipboardPictureFormat::heic, true, bytesOf("small"));
    EXPECT_EQ(awaitResult(pasteboard.pictureBytes(ClipboardPictureFormat::heic, true)), bytesOf("small"));
    EXPECT_EQ(awaitResult(pasteboard.changeCount()), 4);
}

} // namespace
} // namespace ov::testing::pasteboard_test
