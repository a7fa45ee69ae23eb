#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ov::computer {

/// Recent pictures of windows for the switcher, by window number. Holds at most 48 pictures and
/// 40 MiB by the sizes the caller reports, giving up the oldest pictures first; a picture younger
/// than two seconds is fresh enough to show without taking a new one.
template <class Picture> class SwitcherPictureCache {
public:
    static constexpr std::int64_t byteBudget = 41'943'040;
    static constexpr std::size_t capacity = 48;
    static constexpr TimeSpan freshness{2'000'000'000};

    SwitcherPictureCache() = default;

    std::size_t count() const noexcept { return entries_.size(); }
    std::int64_t bytes() const noexcept { return bytes_; }

    const Picture* picture(std::uint32_t window) const noexcept {
        const auto found = entries_.find(window);
        return found == entries_.end() ? nullptr : &found->second.picture;
    }

    /// A picture taken later than `now` counts as fresh.
    bool isFresh(std::uint32_t window, MonotonicInstant now) const noexcept {
        const auto found = entries_.find(window);
        return found != entries_.end() && now - found->second.taken < freshness;
    }

    /// Replaces any earlier picture of the window; the new picture itself may be evicted when it is
    /// the oldest or larger than the whole budget.
    void store(Picture picture, std::uint32_t window, std::int64_t size, MonotonicInstant taken) {
        remove(window);
        const auto counted = std::max<std::int64_t>(size, 0);
        if (counted > byteBudget) {
            // Eviction would give up every picture, this one last; doing it at once keeps the total
            // from overflowing on an absurd size.
            removeAll();
            return;
        }
        entries_.insert_or_assign(window, Entry{std::move(picture), counted, taken});
        bytes_ += counted;
        while (!entries_.empty() && (entries_.size() > capacity || bytes_ > byteBudget)) {
            const auto oldest = std::ranges::min_element(
                entries_, [](const auto& a, const auto& b) { return a.second.taken < b.second.taken; });
            bytes_ -= oldest->second.bytes;
            entries_.erase(oldest);
        }
    }

    /// Drops the pictures of windows the switcher no longer offers.
    void keepOnly(const std::unordered_set<std::uint32_t>& windows) {
        std::erase_if(entries_, [&](const auto& entry) {
            if (windows.contains(entry.first)) {
                return false;
            }
            bytes_ -= entry.second.bytes;
            return true;
        });
    }

    void removeAll() noexcept {
        entries_.clear();
        bytes_ = 0;
    }

private:
    struct Entry {
        Picture picture;
        std::int64_t bytes = 0;
        MonotonicInstant taken;
    };

    void remove(std::uint32_t window) {
        if (const auto found = entries_.find(window); found != entries_.end()) {
            bytes_ -= found->second.bytes;
            entries_.erase(found);
        }
    }

    std::unordered_map<std::uint32_t, Entry> entries_;
    std::int64_t bytes_ = 0;
};

} // namespace ov::computer
