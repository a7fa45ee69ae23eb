#pragma once

#include "computer/core/windows/WindowRecords.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov::computer {

/// Why a kept window is not moved back.
enum class OwnScreenWindowSkip : std::uint8_t { closed, notOnScreen, screenGone, alreadyBack };

/// One step of an own-screen plan: move a window to its kept frame, or skip it with a reason.
struct OwnScreenWindowStep {
    enum class Kind : std::uint8_t { move, skip };
    Kind kind = Kind::skip;
    /// For `move`: the window, the frame it goes to and the visible frame of its screen.
    ListedWindow window;
    DesktopRect to;
    DesktopRect within;
    /// For `skip`.
    WindowIdentity skipped;
    OwnScreenWindowSkip reason = OwnScreenWindowSkip::closed;

    static OwnScreenWindowStep move(ListedWindow window, DesktopRect to, DesktopRect within) {
        return {Kind::move, std::move(window), to, within, {}, OwnScreenWindowSkip::closed};
    }
    static OwnScreenWindowStep skip(WindowIdentity window, OwnScreenWindowSkip reason) {
        return {Kind::skip, {}, {}, {}, window, reason};
    }

    friend bool operator==(const OwnScreenWindowStep&, const OwnScreenWindowStep&) = default;
};

/// Remembers where windows sat on screens that follow another screen (as the followers of a
/// mirror set do) so they can be put back. A screen that belongs to a display installation sends
/// its windows back to wherever that installation's screen is at the time of the return. Each
/// following screen is read once; a window's entry lives until `end` is called for it.
class OwnScreenWindowBook {
public:
    using Owners = std::unordered_map<SystemDisplayID, InstallationID>;
    using Placed = std::unordered_map<InstallationID, SystemDisplayID>;

    std::int64_t count() const noexcept { return static_cast<std::int64_t>(kept_.size()); }
    const DisplayIDSet& readScreens() const noexcept { return readScreens_; }

    /// Reads the windows of following screens not read before; returns how many were newly kept.
    std::int64_t read(const WindowReturnContext& context, const DisplayIDSet& following,
                      const std::unordered_set<WindowIdentity>& excluded, const Owners& owners);
    /// The screens kept windows would go to.
    DisplayIDSet screens(const Placed& placed) const;
    /// One step per kept window, by window identity. Changes nothing.
    std::vector<OwnScreenWindowStep> plan(const WindowReturnContext& context, const Placed& placed) const;
    void end(WindowIdentity window) { kept_.erase(window); }

    friend bool operator==(const OwnScreenWindowBook&, const OwnScreenWindowBook&) = default;
    friend struct std::hash<OwnScreenWindowBook>;

private:
    struct Kept {
        DesktopRect frame;
        SystemDisplayID display;
        std::optional<InstallationID> owner;
        ListedProcess process;
        friend bool operator==(const Kept&, const Kept&) = default;
    };

    SystemDisplayID targetOf(const Kept& kept, const Placed& placed) const;

    /// Ordered by identity, the order plans come out in.
    std::map<WindowIdentity, Kept> kept_;
    DisplayIDSet readScreens_;
};

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::OwnScreenWindowSkip> {
    static constexpr std::array<std::string_view, 4> tokens{"closed", "notOnScreen", "screenGone", "alreadyBack"};
};
} // namespace ov
template <> struct std::hash<ov::computer::OwnScreenWindowSkip> : ov::TokenHash<ov::computer::OwnScreenWindowSkip> {};
template <> struct std::hash<ov::computer::OwnScreenWindowStep> {
    std::size_t operator()(const ov::computer::OwnScreenWindowStep& s) const noexcept {
        return ov::hashValues(s.kind, s.window, s.to, s.within, s.skipped, s.reason);
    }
};
template <> struct std::hash<ov::computer::OwnScreenWindowBook> {
    std::size_t operator()(const ov::computer::OwnScreenWindowBook& book) const noexcept {
        std::size_t seed = 0;
        for (const auto& [identity, kept] : book.kept_) {
            ov::hashCombine(seed, ov::hashValues(identity, kept.frame, kept.display, kept.owner, kept.process));
        }
        ov::hashCombine(seed, ov::computer::orderFreeHash(book.readScreens_));
        return seed;
    }
};
