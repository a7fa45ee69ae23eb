#pragma once

#include "core/common/HashCombine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// The point in a display's file changes that the system was last told about. Its byte form is
/// the epoch and the counter in decimal, joined by a colon.
struct FilesSyncAnchor {
    std::uint32_t epoch = 0;
    std::uint64_t counter = 0;

    std::vector<std::uint8_t> data() const;
    /// Empty pieces between colons are skipped ("7::42" reads as "7:42"); anything else that is
    /// not two bare decimal numbers, or is not valid UTF-8, gives nothing.
    static std::optional<FilesSyncAnchor> parse(std::span<const std::uint8_t> bytes) noexcept;

    friend constexpr bool operator==(const FilesSyncAnchor&, const FilesSyncAnchor&) = default;
};

/// Why a display's files cannot be reached.
struct FilesOfflineReason {
    /// The display with this name is not connected.
    std::string notConnectedDisplayName;

    friend bool operator==(const FilesOfflineReason&, const FilesOfflineReason&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::FilesSyncAnchor> {
    std::size_t operator()(const ov::FilesSyncAnchor& a) const noexcept { return ov::hashValues(a.epoch, a.counter); }
};
template <>
struct std::hash<ov::FilesOfflineReason> {
    std::size_t operator()(const ov::FilesOfflineReason& r) const noexcept {
        return std::hash<std::string>{}(r.notConnectedDisplayName);
    }
};
