#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"

#include <cstdint>

namespace ov {

/// A count as analytics reports it: "none", "upToTen", "upToHundred", "upToThousand", "overThousand".
enum class FrameCountBucket { none, upToTen, upToHundred, upToThousand, overThousand };

template <>
struct EnumTokens<FrameCountBucket> {
    static constexpr std::array<std::string_view, 5> tokens{"none", "upToTen", "upToHundred", "upToThousand",
                                                            "overThousand"};
};

/// The share of windows with waiting file content in which the content yielded to the picture.
enum class YieldedShareBucket { none, underTenPercent, tenToFiftyPercent, overFiftyPercent };

template <>
struct EnumTokens<YieldedShareBucket> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "underTenPercent", "tenToFiftyPercent",
                                                            "overFiftyPercent"};
};

FrameCountBucket frameCountBucket(std::int64_t count) noexcept;
/// The whole-number percentage, rounded down, decides; "none" when either count is not positive.
YieldedShareBucket yieldedShareBucket(std::int64_t yielded, std::int64_t of) noexcept;

/// The product-analytics summary of a span of file transfers: bucketed counts only.
struct FilesTransferSummary {
    FrameCountBucket downloads = FrameCountBucket::none;
    FrameCountBucket uploads = FrameCountBucket::none;
    FrameCountBucket failures = FrameCountBucket::none;
    LinkKind link = LinkKind::unknown;
    YieldedShareBucket yieldedShare = YieldedShareBucket::none;

    static FilesTransferSummary of(std::int64_t downloads, std::int64_t uploads, std::int64_t failures, LinkKind link,
                                   std::int64_t yieldedWindows, std::int64_t windowsWithContent) noexcept {
        return {frameCountBucket(downloads), frameCountBucket(uploads), frameCountBucket(failures), link,
                yieldedShareBucket(yieldedWindows, windowsWithContent)};
    }

    friend constexpr bool operator==(const FilesTransferSummary&, const FilesTransferSummary&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FilesTransferSummary> {
    std::size_t operator()(const ov::FilesTransferSummary& s) const noexcept {
        return ov::hashValues(static_cast<int>(s.downloads), static_cast<int>(s.uploads), static_cast<int>(s.failures),
                              static_cast<int>(s.link), static_cast<int>(s.yieldedShare));
    }
};
