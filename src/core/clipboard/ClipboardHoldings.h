#pragma once

#include "core/clipboard/ClipboardPictureFormat.h"
#include "core/common/HashCombine.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace ov {

/// What the local clipboard holds, as read by the clipboard adapter.
struct ClipboardHoldings {
    /// The clipboard holds a reference to a file.
    bool hasFileReference = false;
    std::optional<std::string> text;
    /// A URL on the clipboard.
    std::optional<std::string> link;
    std::set<ClipboardPictureFormat> pictures;

    friend bool operator==(const ClipboardHoldings&, const ClipboardHoldings&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ClipboardHoldings> {
    std::size_t operator()(const ov::ClipboardHoldings& holdings) const noexcept {
        std::size_t seed = ov::hashValues(holdings.hasFileReference, holdings.text, holdings.link);
        for (const auto format : holdings.pictures) {
            ov::hashCombine(seed, std::hash<ov::ClipboardPictureFormat>{}(format));
        }
        return seed;
    }
};
