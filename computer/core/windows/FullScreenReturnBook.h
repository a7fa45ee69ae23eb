#pragma once

#include "computer/core/windows/WindowRecords.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov::computer {

/// Why a full-screen window will not be brought back. `mirrored` is left to the component that
/// brings windows back; a plan never gives it.
enum class FullScreenReturnEnd : std::uint8_t { closed, alreadyBack, changedSinceEvacuation, appHidden, mirrored };

/// One step of a full-screen return plan.
struct FullScreenReturnStep {
    enum class Kind : std::uint8_t { restore, waitForEvacuation, end };
    Kind kind = Kind::waitForEvacuation;
    FullScreenWindowRecord record;
    /// For `restore`: the window, and the screen its evacuated frame lies on, if any.
    ListedWindow window;
    std::optional<ScreenArea> from;
    /// For `end`.
    FullScreenReturnEnd end = FullScreenReturnEnd::closed;

    static FullScreenReturnStep restore(FullScreenWindowRecord record, ListedWindow window,
                                        std::optional<ScreenArea> from) {
        return {Kind::restore, std::move(record), std::move(window), std::move(from), {}};
    }
    static FullScreenReturnStep waitForEvacuation(FullScreenWindowRecord record) {
        return {Kind::waitForEvacuation, std::move(record), {}, std::nullopt, {}};
    }
    static FullScreenReturnStep ending(FullScreenWindowRecord record, FullScreenReturnEnd why) {
        return {Kind::end, std::move(record), {}, std::nullopt, why};
    }

    friend bool operator==(const FullScreenReturnStep&, const FullScreenReturnStep&) = default;
};

/// Remembers other applications' full-screen windows on a display's screen when the display goes
/// away (ordinary level, frame within 2 points of the screen), reads where the system put them,
/// and plans their return in their old order. Records have no expiry; the caller ends them.
class FullScreenReturnBook {
public:
    using Processes = std::unordered_map<std::int32_t, ListedProcess>;

    FullScreenReturnBook() = default;
    explicit FullScreenReturnBook(const FullScreenWindowRecords& stored) : records_(stored.records) {}

    const std::vector<FullScreenWindowRecord>& records() const noexcept { return records_; }
    FullScreenWindowRecords stored() const { return {1, records_}; }
    bool hasRecords(const InstallationID& display) const;

    /// Returns the windows remembered by this call; their records move to the end of the list.
    std::unordered_set<WindowIdentity> remember(const InstallationID& display, const ScreenArea& screen,
                                                std::span<const ListedWindow> windows, const Processes& processes,
                                                std::string_view ownBundleIdentifier);
    /// Reads evacuated frames once; a frame already read is never changed.
    void evacuated(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens);
    /// One step per record of the returning display, by `order`. Changes nothing.
    std::vector<FullScreenReturnStep> plan(const InstallationID& display, const ScreenArea& screen,
                                           std::span<const ListedWindow> windows, const Processes& processes,
                                           std::span<const ScreenArea> screens) const;
    /// Removes every record equal to this one in all fields.
    void end(const FullScreenWindowRecord& record);
    void forget(const InstallationID& display);

    friend bool operator==(const FullScreenReturnBook&, const FullScreenReturnBook&) = default;

private:
    std::vector<FullScreenWindowRecord> records_;
};

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::FullScreenReturnEnd> {
    static constexpr std::array<std::string_view, 5> tokens{"closed", "alreadyBack", "changedSinceEvacuation",
                                                            "appHidden", "mirrored"};
};
} // namespace ov
template <> struct std::hash<ov::computer::FullScreenReturnEnd> : ov::TokenHash<ov::computer::FullScreenReturnEnd> {};
template <> struct std::hash<ov::computer::FullScreenReturnStep> {
    std::size_t operator()(const ov::computer::FullScreenReturnStep& s) const noexcept {
        return ov::hashValues(s.kind, s.record, s.window, s.from, s.end);
    }
};
template <> struct std::hash<ov::computer::FullScreenReturnBook> {
    std::size_t operator()(const ov::computer::FullScreenReturnBook& book) const noexcept {
        return ov::hashOfRange(book.records());
    }
};
