/*
 * Finds records by process and closeness of frame, searching from the newest, as no window
 * identity is stored. Recording absorbs the match it continues and taking consumes it, so a record
 * answers one return.
 */
#include "computer/core/placement/SnapHistory.h"

#include "computer/core/windows/WindowRecords.h"

namespace ov::computer {

std::vector<SnapHistory::Record>::iterator SnapHistory::newestMatch(std::int32_t process, const DesktopRect& frame) {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->process == process && WindowGeometry::isClose(it->snapped, frame)) {
            // base() points one past the element that a reverse iterator names, hence the step
            // back before callers use it with erase.
            return std::prev(it.base());
        }
    }
    return records_.end();
}

void SnapHistory::record(std::int32_t process, const DesktopRect& before, const DesktopRect& snapped) {
    auto original = before;
    // A snapped to B, then B to C, leaves a single record from A to C.
    if (const auto earlier = newestMatch(process, before); earlier != records_.end()) {
        original = earlier->before;
        records_.erase(earlier);
    }
    records_.push_back({process, original, snapped});
    // Trimming follows the push, so the new record survives.
    if (records_.size() > capacity) {
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(records_.size() - capacity));
    }
}

std::optional<DesktopRect> SnapHistory::take(std::int32_t process, const DesktopRect& frame) {
    const auto match = newestMatch(process, frame);
    if (match == records_.end()) {
        return std::nullopt;
    }
    // Copied out first, because erase invalidates `match`.
    const auto before = match->before;
    records_.erase(match);
    return before;
}

} // namespace ov::computer
