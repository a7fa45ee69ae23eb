#pragma once

#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ov::computer {

/// Where snapped windows were before they were snapped, so that snapping "back" returns them. A
/// window snapped again from its snapped place keeps the place it had before the first snap. Holds
/// at most `capacity` records; the oldest go first.
class SnapHistory {
public:
    static constexpr std::size_t capacity = 32;

    SnapHistory() = default;

    void record(std::int32_t process, const DesktopRect& before, const DesktopRect& snapped);
    /// The frame to go back to for a window of `process` now at `frame` (within 2 points of where it
    /// was snapped), removing that record; none, changing nothing, when no record matches.
    std::optional<DesktopRect> take(std::int32_t process, const DesktopRect& frame);

    std::size_t size() const noexcept { return records_.size(); }

    friend bool operator==(const SnapHistory&, const SnapHistory&) = default;

private:
    struct Record {
        std::int32_t process = 0;
        DesktopRect before;
        DesktopRect snapped;

        friend bool operator==(const Record&, const Record&) = default;
    };

    /// The newest record of `process` snapped close to `frame`, or end.
    std::vector<Record>::iterator newestMatch(std::int32_t process, const DesktopRect& frame);

    std::vector<Record> records_; // oldest first

    friend struct std::hash<SnapHistory>;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::SnapHistory> {
    std::size_t operator()(const ov::computer::SnapHistory& history) const noexcept {
        std::size_t seed = 0;
        for (const auto& record : history.records_) {
            ov::hashCombine(seed, ov::hashValues(record.process, record.before, record.snapped));
        }
        return seed;
    }
};
