#include "core/clipboard/ClipboardCaps.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::clipboard_caps_test {
namespace {

using Fit = ClipboardCaps::Fit;

TEST(ClipboardCaps, FitAllowsTheLargestLengthAndDownscalesPicturesOnce) {
    struct Case {
        ClipboardKind kind;
        std::int64_t length;
        bool isDownscaled;
        Fit expected;
    };
    const Case cases[] = {
        {ClipboardKind::text, 1'048'576, false, Fit::fits},
        {ClipboardKind::text, 1'048'577, false, Fit::tooLarge},
        {ClipboardKind::text, 1'048'577, true, Fit::tooLarge},
        {ClipboardKind::url, 8'192, false, Fit::fits},
        {ClipboardKind::url, 8'192, true, Fit::fits},
        {ClipboardKind::url, 8'193, false, Fit::tooLarge},
        {ClipboardKind::jpeg, 9'000'000, false, Fit::downscale},
        {ClipboardKind::jpeg, 9'000'000, true, Fit::tooLarge},
        {ClipboardKind::png, 8'388'608, false, Fit::fits},
        {ClipboardKind::png, 8'388'608, true, Fit::fits},
        {ClipboardKind::png, 8'388'609, false, Fit::downscale},
        {ClipboardKind::png, 8'388'609, true, Fit::tooLarge},
        {ClipboardKind::text, 0, false, Fit::fits},
        {ClipboardKind::png, std::numeric_limits<std::int64_t>::max(), false, Fit::downscale},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardCaps::fit(c.kind, c.length, c.isDownscaled), c.expected)
            << toToken(c.kind) << ' ' << c.length << (c.isDownscaled ? " downscaled" : "");
    }
    EXPECT_EQ(ClipboardCaps::maximumLength(ClipboardKind::text), 1'048'576);
    EXPECT_EQ(ClipboardCaps::maximumLength(ClipboardKind::url), 8'192);
    EXPECT_EQ(ClipboardCaps::maximumLength(ClipboardKind::jpeg), 8'388'608);
    EXPECT_EQ(ClipboardCaps::downscaleLongestSide, 4096);
    for (const auto fit : allCases<Fit>()) {
        EXPECT_EQ(fromToken<Fit>(toToken(fit)), fit);
    }
    EXPECT_EQ(toToken(Fit::tooLarge), "tooLarge");
}

} // namespace
} // namespace ov::clipboard_caps_test
