#pragma once

#include "computer/core/windows/WindowRecords.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov::computer {

/// Why a window's return waits.
enum class WindowReturnWait : std::uint8_t { notOnScreen, evacuationNotRead };
/// Why a window will not be moved back.
enum class WindowReturnEnd : std::uint8_t { closed, movedSinceEvacuation, alreadyBack };

/// One step of a return plan.
struct WindowReturnStep {
    enum class Kind : std::uint8_t { move, wait, end };
    Kind kind = Kind::wait;
    /// For `move`: the window and the frame it goes to.
    ListedWindow window;
    DesktopRect to;
    /// For `wait` and `end`.
    WindowIdentity identity;
    WindowReturnWait wait = WindowReturnWait::notOnScreen;
    WindowReturnEnd end = WindowReturnEnd::closed;

    static WindowReturnStep moving(ListedWindow window, DesktopRect to) {
        return {Kind::move, std::move(window), to, {}, {}, {}};
    }
    static WindowReturnStep waiting(WindowIdentity identity, WindowReturnWait why) {
        return {Kind::wait, {}, {}, identity, why, {}};
    }
    static WindowReturnStep ending(WindowIdentity identity, WindowReturnEnd why) {
        return {Kind::end, {}, {}, identity, {}, why};
    }

    friend bool operator==(const WindowReturnStep&, const WindowReturnStep&) = default;
};

/// Remembers the windows that were on a display's screen when the display went away, follows
/// where the system put them while nobody uses the computer, and plans their way back when the
/// display returns. While a display is connected the book keeps a snapshot of its windows, so
/// windows of a display that vanished without being remembered still come back after a restart.
/// Wall-clock dates come in with every call; the book reads no clock.
class WindowReturnBook {
public:
    /// The oldest record, in seconds, that a carried value gives the new book.
    static constexpr double carriedLifetime = 1800;
    /// The age, in seconds, after which an unchanged snapshot is taken again.
    static constexpr double snapshotRefresh = 600;

    WindowReturnBook() = default;
    /// Takes over stored records no older than `carriedLifetime`; of one window, the latest.
    WindowReturnBook(const WindowReturnRecords& carried, WallClockDate now);

    /// Records and snapshots, the records winning, ordered by window identity.
    WindowReturnRecords stored() const;
    std::unordered_set<WindowIdentity> waitingWindows() const;
    /// One display's records, by window number.
    std::vector<WindowReturnRecord> records(const InstallationID& display) const;

    /// The display is leaving: remember its windows. Returns how many records were stored.
    std::int64_t remember(const InstallationID& display, const ScreenArea& screen, const WindowReturnContext& context);
    /// The display is connected: keep a fresh view of its windows.
    void snapshot(const InstallationID& display, const ScreenArea& screen, const WindowReturnContext& context);
    void end(WindowIdentity window) { records_.erase(window); }
    void forget(const InstallationID& display);

    /// Reads where the system put each remembered window, first reads included.
    void evacuated(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens,
                   std::optional<WallClockDate> personSeenAt);
    /// Follows windows whose evacuation was read, while nobody attended them.
    void followed(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens,
                  std::optional<WallClockDate> personSeenAt);
    std::int64_t unattendedCount(const InstallationID& display, std::optional<WallClockDate> personSeenAt) const;
    /// One step per record of the returning display, by window number. Changes nothing.
    std::vector<WindowReturnStep> plan(const InstallationID& display, const ScreenArea& screen,
                                       const WindowReturnContext& context) const;

    friend bool operator==(const WindowReturnBook&, const WindowReturnBook&) = default;
    friend struct std::hash<WindowReturnBook>;

private:
    using Snapshot = std::unordered_map<WindowIdentity, WindowReturnRecord>;

    static std::vector<WindowReturnRecord> candidates(const InstallationID& display, const ScreenArea& screen,
                                                      const WindowReturnContext& context);
    void read(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens,
              std::optional<WallClockDate> personSeenAt, bool takesFirstReads);

    std::unordered_map<WindowIdentity, WindowReturnRecord> records_;
    std::unordered_map<InstallationID, Snapshot> snapshots_;
};

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::WindowReturnWait> {
    static constexpr std::array<std::string_view, 2> tokens{"notOnScreen", "evacuationNotRead"};
};
template <> struct EnumTokens<computer::WindowReturnEnd> {
    static constexpr std::array<std::string_view, 3> tokens{"closed", "movedSinceEvacuation", "alreadyBack"};
};
} // namespace ov
template <> struct std::hash<ov::computer::WindowReturnWait> : ov::TokenHash<ov::computer::WindowReturnWait> {};
template <> struct std::hash<ov::computer::WindowReturnEnd> : ov::TokenHash<ov::computer::WindowReturnEnd> {};
template <> struct std::hash<ov::computer::WindowReturnStep> {
    std::size_t operator()(const ov::computer::WindowReturnStep& s) const noexcept {
        return ov::hashValues(s.kind, s.window, s.to, s.identity, s.wait, s.end);
    }
};
template <> struct std::hash<ov::computer::WindowReturnBook> {
    std::size_t operator()(const ov::computer::WindowReturnBook& book) const noexcept {
        const auto records = [](const auto& map) {
            return ov::computer::orderFreeHash(
                map, [](const auto& entry) { return std::hash<ov::WindowReturnRecord>{}(entry.second); });
        };
        std::size_t seed = records(book.records_);
        ov::hashCombine(seed, ov::computer::orderFreeHash(book.snapshots_, [&](const auto& entry) {
                            return ov::hashValues(entry.first, records(entry.second));
                        }));
        return seed;
    }
};
