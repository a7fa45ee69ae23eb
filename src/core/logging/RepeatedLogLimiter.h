#pragma once

#include "core/common/HashCombine.h"
#include "core/logging/LogEntry.h"
#include "core/logging/LogRepeatKey.h"
#include "core/peer/StrangerShares.h"
#include "core/peer/AddressTreeCounts.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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
/// hosts keeps a known computer's first lines out.
///
/// When the places strangers may take are all taken, a stranger's new key that names the address
/// it came from (`LogRepeatKey::from`) takes the place of another stranger's along the address
/// tree (`AddressTreeCounts`: the oldest key of the busiest address of the busiest branch at the
/// first level where the newcomer's branch holds less), so a host on one address, or on many of
/// one network, that fills the table keeps no computer elsewhere from its greeting and its end.
/// An address that holds no more than `keysKeptPerAddress` (one computer's few kinds of line) is
/// not taken from unless the branch the choice is made at holds more. The window of the key that
/// gives way ends then: its count and latest line come with the next `ended`, as a passed one's
/// would (`nextEnd` says so at once). Where no key gives way (the newcomer is at its share), the
/// newcomer's lines share the one further key, as every key without an address does.
///
/// Holds no clock and arms no timer:
/// the owner passes the instant and asks for the ended windows by `nextEnd`.
/// A line costs the same whatever the number of keys held: windows are kept in the order they
/// opened, which is the order they pass in, so ending them takes only those that passed; the
/// strangers' keys are kept counted along the address tree, so choosing one that gives way
/// takes a few steps a level.
/// The instants passed in never go back (the owner's monotonic clock). A plain value: the owner
/// serialises access.
class RepeatedLogLimiter {
public:
    /// The numbers the display's log shares its repeat table by, and how they were chosen.
    /// The table's own numbers; what strangers' sources may hold of it is in `StrangerShares`.
    struct Shares {
        /// The lines of one key written a window: enough to read what a computer did (a greeting
        /// and its few replies, a refusal with its retries); the rest are counted.
        static constexpr std::int64_t burst = 10;
        /// Every line a computer causes has a key of its own (its computer and its kind); a crowd of
        /// hundreds of computers holds thousands at once. A key keeps at most one line, a few
        /// hundred bytes, so a full table stays within a few megabytes.
        static constexpr std::size_t capacity = 8192;
    };

    struct Settings {
        std::int64_t burst = Shares::burst;
        TimeSpan window = TimeSpan::minutes(std::int64_t{1});
        /// The keys held at once, beside the one further key every key beyond them shares.
        std::size_t capacity = Shares::capacity;
        /// The computers not known whose keys one origin may hold open at once (0: no bound).
        std::size_t computersPerOrigin = 0;
        /// Of the capacity, the places only the keys of known computers take.
        std::size_t reservedForOwn = 0;
        /// The keys one origin's computers that are not known may hold open in all (0: no bound
        /// beside the table's).
        std::size_t keysPerOrigin = 0;
        /// The keys of an address that are not taken for a stranger's newcomer unless the branch the
        /// choice is made at holds more (at least 1).
        std::size_t keysKeptPerAddress = StrangerShares::repeatKeysKeptPerAddress;
        /// Of an origin that is a newcomer (`LogRepeatKey::newcomer`), the computers whose keys it
        /// may hold open at once (0: as any origin).
        std::size_t computersPerNewcomer = 0;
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
        settings_.keysKeptPerAddress = std::max<std::size_t>(settings_.keysKeptPerAddress, 1);
    }
    RepeatedLogLimiter() : RepeatedLogLimiter(Settings{}) {}
    // The open order and the strangers' counts point into the table: a copy would point into the
    // original's. A move takes the table's elements along where they are.
    RepeatedLogLimiter(const RepeatedLogLimiter&) = delete;
    RepeatedLogLimiter& operator=(const RepeatedLogLimiter&) = delete;
    RepeatedLogLimiter(RepeatedLogLimiter&& other) noexcept { *this = std::move(other); }
    RepeatedLogLimiter& operator=(RepeatedLogLimiter&& other) noexcept;

    /// Whether `entry` is written now; when not, it is counted, and the latest counted entry is
    /// kept for the summary. Windows that passed by `now` should be taken with `ended` first, so
    /// that a key's new window does not swallow the old one's count.
    bool admits(const LogRepeatKey& key, const LogEntry& entry, MonotonicInstant now);

    /// Takes every window that passed by `now`, and every one that ended early for a newcomer; the
    /// summaries of those that left lines out: the early ones in the order they ended, then the
    /// passed ones in the order their windows opened.
    std::vector<Summary> ended(MonotonicInstant now);

    /// The lines that stand for a summary's left-out lines. One left out is written as it was; of
    /// more, a count line in words of its own comes first ("812 lines of the kind "…" from Computer
    /// … were left out in the last minute; the latest of them follows", the window's length in
    /// seconds when it is not a minute), then the latest line as it was, so that no line is read
    /// as standing for others it does not resemble.
    std::vector<LogEntry> summaryLines(const Summary& summary) const;

    /// When the earliest open window passes, or when a window ended early; none when no window is
    /// open or ended.
    std::optional<MonotonicInstant> nextEnd() const noexcept { return nextEnd_; }

    const Settings& settings() const noexcept { return settings_; }
    std::size_t openWindows() const noexcept { return windows_.size(); }

private:
    struct Window;
    using Entry = std::pair<const LogRepeatKey, Window>;
    struct Window {
        MonotonicInstant opened;
        std::int64_t written = 0;
        std::int64_t leftOut = 0;
        std::optional<LogEntry> latest;
        /// Its neighbours in the open order.
        Entry* older = nullptr;
        Entry* newer = nullptr;
        /// Counted among the strangers' keys along the address tree.
        bool onTree = false;
    };

    using Windows = std::unordered_map<LogRepeatKey, Window>;

    /// The key a new line is held under: its own, the origin's count key, or the shared one. A
    /// stranger's key that finds the table full may take the place of another (which it ends).
    LogRepeatKey heldKey(const LogRepeatKey& key, MonotonicInstant now);
    /// Whether `entry` is written in `window`: within its burst; else counted and kept as the latest.
    bool count(Window& window, const LogEntry& entry);
    /// Opens the window of `held` at `now`, newest in the open order, `written` lines already.
    Entry& open(LogRepeatKey held, std::int64_t written, MonotonicInstant now);
    /// Takes `entry`'s window out of the table, the open order, the strangers' counts and its
    /// origin's keys.
    void forget(Entry& entry);
    /// Ends `entry`'s window before its time for a newcomer: what it left out comes with the next
    /// `ended`.
    void endEarly(Entry& entry, MonotonicInstant now);
    static_assert(sizeof(std::uintptr_t) <= sizeof(AddressTreeCounts::HolderId));
    /// A window's entry is counted along the tree by where it sits in the table.
    static AddressTreeCounts::HolderId holderOf(const Entry& entry) noexcept {
        return reinterpret_cast<std::uintptr_t>(&entry);
    }
    static Entry& entryOf(AddressTreeCounts::HolderId holder) noexcept {
        return *reinterpret_cast<Entry*>(static_cast<std::uintptr_t>(holder));
    }
    /// The computers whose keys `key`'s origin may hold open at once (0: no bound).
    std::size_t computersOf(const LogRepeatKey& key) const noexcept {
        return key.newcomer && settings_.computersPerNewcomer > 0 ? settings_.computersPerNewcomer
                                                                  : settings_.computersPerOrigin;
    }
    /// Whether `key` is an origin's count key, which only counts.
    static bool isOriginCount(const LogRepeatKey& key) noexcept { return key.kind.empty() && !key.origin.empty(); }

    Settings settings_;
    Windows windows_;
    /// The ends of the open order (the windows, oldest first, linked through their neighbours).
    /// The map's elements stay where they are when it rehashes, so these stay valid until the
    /// window is erased, which takes it from the order first.
    Entry* oldest_ = nullptr;
    Entry* newest_ = nullptr;
    /// The windows opened so far: the order a stranger's key is counted by.
    std::uint64_t opened_ = 0;
    /// The strangers' keys that name their address, by it (each counted by its entry).
    std::unique_ptr<AddressTreeCounts> strangers_ = std::make_unique<AddressTreeCounts>();
    /// Windows ended early that left lines out, for the next `ended`; at most `capacity` (no key
    /// gives way while as many wait).
    std::vector<Summary> endedEarly_;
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
