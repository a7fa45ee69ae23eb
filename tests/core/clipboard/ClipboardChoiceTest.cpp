#include "core/clipboard/ClipboardChoice.h"
#include "core/clipboard/ClipboardHoldings.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace ov::clipboard_choice_test {
namespace {

using Choice = ClipboardChoice;
using Format = ClipboardPictureFormat;

ClipboardHoldings holdings(std::optional<std::string> text, std::optional<std::string> link = std::nullopt,
                           std::set<Format> pictures = {}, bool hasFileReference = false) {
    return ClipboardHoldings{hasFileReference, std::move(text), std::move(link), std::move(pictures)};
}

TEST(ClipboardChoice, ChoosesOneThingFromTheHoldings) {
    const std::string link = "https://example.org/a?b=1";
    struct Case {
        const char* name;
        ClipboardHoldings holdings;
        Choice expected;
    };
    const Case cases[] = {
        {"file reference with text", holdings("notes.txt", std::nullopt, {}, true), Choice::Unsupported{}},
        {"file reference with link and picture", holdings(std::nullopt, link, {Format::png}, true),
         Choice::Unsupported{}},
        {"padded link text with its link", holdings("  " + link + "\n", link), Choice::Url{link}},
        {"padded link text without a link", holdings("  " + link + "\n"), Choice::Text{"  " + link + "\n"}},
        {"text unlike the link", holdings("see " + link, link), Choice::Text{"see " + link}},
        {"link text padded with wide spaces and a line separator",
         holdings("\t\u00a0\u3000" + link + "\r\n\u2028\u0085", link), Choice::Url{link}},
        {"inner white space is kept", holdings(" a b ", "a b"), Choice::Url{"a b"}},
        {"text goes before pictures", holdings("hello", std::nullopt, {Format::png}), Choice::Text{"hello"}},
        {"only blanks still go as text", holdings("  \n"), Choice::Text{"  \n"}},
        {"malformed tail stops the trimming", holdings(" ab\xc2", "ab\xc2"), Choice::Url{"ab\xc2"}},
        {"malformed text without a link", holdings("\xe2\x80"), Choice::Text{"\xe2\x80"}},
        {"empty text, pictures and a link", holdings("", link, {Format::heic, Format::png}),
         Choice::Picture{Format::png}},
        {"heic before other", holdings(std::nullopt, std::nullopt, {Format::other, Format::heic}),
         Choice::Picture{Format::heic}},
        {"jpeg before heic", holdings(std::nullopt, std::nullopt, {Format::heic, Format::jpeg}),
         Choice::Picture{Format::jpeg}},
        {"pictures before a link", holdings(std::nullopt, link, {Format::other}), Choice::Picture{Format::other}},
        {"a link alone goes untrimmed", holdings(std::nullopt, " " + link), Choice::Url{" " + link}},
        {"a link beside empty text", holdings("", link), Choice::Url{link}},
        {"empty holdings", holdings(std::nullopt), Choice::Nothing{}},
        {"only an empty link", holdings(std::nullopt, ""), Choice::Nothing{}},
        {"only an empty text", holdings(""), Choice::Nothing{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Choice(c.holdings), c.expected) << c.name;
    }
}

TEST(ClipboardChoice, PicturesTravelAsPngOrJpeg) {
    struct Case {
        Format format;
        ClipboardKind sent;
    };
    const Case cases[] = {{Format::png, ClipboardKind::png},
                          {Format::jpeg, ClipboardKind::jpeg},
                          {Format::heic, ClipboardKind::jpeg},
                          {Format::other, ClipboardKind::png}};
    for (const auto& c : cases) {
        EXPECT_EQ(sentKind(c.format), c.sent) << toToken(c.format);
        EXPECT_TRUE(isPicture(sentKind(c.format)));
        EXPECT_EQ(fromToken<Format>(toToken(c.format)), c.format);
    }
    EXPECT_FALSE(isPicture(ClipboardKind::text));
    EXPECT_FALSE(isPicture(ClipboardKind::url));
    EXPECT_EQ(fromToken<ClipboardKind>("jpeg"), ClipboardKind::jpeg);
    EXPECT_EQ(fromToken<ClipboardKind>("URL"), std::nullopt);
    EXPECT_EQ(fromToken<Format>("heic"), Format::heic);
}

TEST(ClipboardChoice, ChoicesAndHoldingsCompareAndHashByEveryCaseAndField) {
    const Choice choices[] = {Choice::Text{"a"},           Choice::Text{"b"},          Choice::Url{"a"},
                              Choice::Picture{Format::png}, Choice::Picture{Format::heic}, Choice::Unsupported{},
                              Choice::Nothing{}};
    std::unordered_set<Choice> distinct(std::begin(choices), std::end(choices));
    EXPECT_EQ(distinct.size(), std::size(choices));
    EXPECT_TRUE(distinct.contains(Choice::Url{"a"}));
    EXPECT_FALSE(distinct.contains(Choice::Url{"b"}));

    const ClipboardHoldings variants[] = {
        holdings(std::nullopt),
        holdings(""),
        holdings(std::nullopt, ""),
        holdings(std::nullopt, std::nullopt, {}, true),
        holdings(std::nullopt, std::nullopt, {Format::png}),
        holdings(std::nullopt, std::nullopt, {Format::png, Format::other}),
    };
    std::unordered_set<ClipboardHoldings> distinctHoldings(std::begin(variants), std::end(variants));
    EXPECT_EQ(distinctHoldings.size(), std::size(variants));
    EXPECT_TRUE(distinctHoldings.contains(holdings(std::nullopt, std::nullopt, {Format::other, Format::png})));
}

} // namespace
} // namespace ov::clipboard_choice_test
