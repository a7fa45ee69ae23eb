#pragma once

#include "core/common/HashCombine.h"
#include "core/logging/LogEntry.h"
#include "core/logging/LogRepeatKey.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov {

/// Keeps a flood of one kind of line from one computer from pushing the log's history out: of the
/// lines of one key, the first `burst` of a window (which opens with the key's first line) are
/// written, the rest only counted, and when the window has passed, the latest line left out comes
/// back with the count (`ended`). A key whose window passed is forgotten, so the next line of it
/// opens a new window. At most `capacity` keys are held, and one more that the lines of any
/// further key share, so the memory is bounded whatever a computer sends. One origin opens keys
/// for at most `computersPerOrigin` computers that are not known (`LogRepeatKey::own`) at once; the
/// lines of its further computers are counted under the origin's one count key, which writes none,
/// so a host that names a new computer each time takes no more of the table than those computers'
/// kinds of line and one. A computer that has a key open opens keys for its other kinds too, so
/// what the log tells of a computer of a crowded origin is its whole story or none of it (its
/// greeting and its end, not one without the other), up to `keysPerOrigin` keys in all. The last
/// `reservedForOwn` places of the table are kept for the keys of known computers, so no number of
/// hosts keeps a known computer's first lines out. Holds no clock and arms no timer:
/// the owner passes the instant and asks for the ended windows by `nextEnd`.
/// A line costs the same whatever the number of keys held: windows are kept in the order they
/// opened, which is the order they pass in, so ending them takes only those that passed.
/// The instants passed in never go back (the owner's monotonic clock). A plain value: the owner
/// serialises access.
class RepeatedLogLimiter {
public:
    struct Settings {
        std::int64_t burst = 10;
        TimeSpan window = TimeSpan::minutes(std::int64_t{1});
        /// Every line a computer causes has a key of its own (its computer and its kind), so a crowd
        /// of hundreds of computers holds thousands at once; a window keeps at most one line, so even
        /// a full table stays within a few megabytes.
        std::size_t capacity = 8192;
        /// The computers not known whose keys one origin may hold open at once (0: no bound).
        std::size_t computersPerOrigin = 0;
        /// Of the capacity, the places only the keys of known computers take.
        std::size_t reservedForOwn = 0;
        /// The keys one origin's computers that are not known may hold open in all (0: no bound
        /// beside the table's).
        std::size_t keysPerOrigin = 0;
    };
    /// A window that passed with lines left out: the latest of them and how many there were.
    struct Summary {
        LogRepeatKey key;
        LogEntry latest;
        std::int64_t leftOut = 0;
        bool operator==(const Summary&) const = default;
    };

    explicit RepeatedLogLimiter(Settings settings) : settings_(settings) {
        if (settings_.burst < 1) {
            settings_.burst = 1;
        }
        if (settings_.capacity < 1) {
            settings_.capacity = 1;
        }
        settings_.reservedForOwn = std::min(settings_.reservedForOwn, settings_.capacity - 1);
    }
    RepeatedLogLimiter() : RepeatedLogLimiter(Settings{}) {}
    // The open order points into the table: a copy would point into the original's. A move takes
    // the table's elements along where they are.
    RepeatedLogLimiter(const RepeatedLogLimiter&) = delete;
    RepeatedLogLimiter& operator=(const RepeatedLogLimiter&) = delete;
    RepeatedLogLimiter(RepeatedLogLimiter&&) noexcept = default;
    RepeatedLogLimiter& operator=(RepeatedLogLimiter&&) noexcept = default;

    /// Whether `entry` is written now; when not, it is counted, and the latest counted entry is
    /// kept for the summary. Windows that passed by `now` should be taken with `ended` first, so
    /// that a key's new window does not swallow the old one's count.
    bool admits(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now);

    /// Takes every window that passed by `now`; the summaries of those that left lines out, in the
    /// order their windows opened.
    std::vector<Summary> ended(MonotonicInstant now);

    /// The lines that stand for a summary's left-out lines. One left out is written as it was; of
    /// more, a count line in words of its own comes first ("812 lines of the kind "…" from Computer
    /// … were left out in the last minute; the latest of them follows", the window's length in
    /// seconds when it is not a minute), then the latest line as it was, so that no line is read
    /// as standing for others it does not resemble.
    std::vector<LogEntry> summaryLines(const Summary& summary) const;

    /// When the earliest open window passes; none when no window is open.
    std::optional<MonotonicInstant> nextEnd() const noexcept { return nextEnd_; }

    const Settings& settings() const noexcept { return settings_; }
    std::size_t openWindows() const noexcept { return windows_.size(); }

private:
    struct Window {
        MonotonicInstant opened;
        std::int64_t written = 0;
        std::int64_t leftOut = 0;
        std::optional<LogEntry> latest;
    };

    using Windows = std::unordered_map<LogRepeatKey, Window>;

    /// The key a new line is held under: its own, the origin's count key, or the shared one.
    LogRepeatKey heldKey(const LogRepeatKey& key) const;
    /// Whether `key` is an origin's count key, which only counts.
    static bool isOriginCount(const LogRepeatKey& key) noexcept { return key.kind.empty() && !key.origin.empty(); }

    Settings settings_;
    Windows windows_;
    /// The open windows, oldest first. The map's elements stay where they are when it rehashes,
    /// so these stay valid until the window is erased, which takes it from the front here first.
    std::deque<Windows::value_type*> openOrder_;
    std::optional<MonotonicInstant> nextEnd_;
    /// What an origin's computers that are not known hold open.
    struct OriginKeys {
        /// Each computer's open keys.
        std::unordered_map<std::string, std::size_t> computers;
        std::size_t keys = 0;
    };
    std::unordered_map<std::string, OriginKeys> originKeys_;
};

} // namespace ov
