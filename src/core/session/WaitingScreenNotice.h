/*
 * Models whether a display can be seen by computers and which single notice its waiting screen
 * puts first. A notice is a variant whose alternative order doubles as its priority: rank()
 * derives a number from the index, and prominent() picks the lowest one from a list. Reordering
 * the alternatives thus changes what the user sees, without any other code being touched.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/link/LinkLocalTracker.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/time/ProgressFraction.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace ov {

/// Why the display is not visible to computers.
enum class DisplayHiddenReason { localNetworkDenied, registrationRefused, listenerUnavailable };
template <>
struct EnumTokens<DisplayHiddenReason> {
    // Tokens stand in the declaration order of the enum. A new reason needs its token at the same
    // position and a larger array size.
    static constexpr std::array<std::string_view, 3> tokens{"localNetworkDenied", "registrationRefused", "listenerUnavailable"};
};
OV_DECLARE_STORED_ENUM(DisplayHiddenReason);

struct DisplayVisibility {
    enum class Kind { announcing, visible, hidden };
    Kind kind = Kind::announcing;
    // Empty unless the value came from hidden(), which demands a reason, so code that goes through
    // the factories cannot produce a hidden display without one.
    std::optional<DisplayHiddenReason> hiddenReason; ///< for `hidden` only

    static constexpr DisplayVisibility announcing() noexcept { return {Kind::announcing}; }
    static constexpr DisplayVisibility visible() noexcept { return {Kind::visible}; }
    static constexpr DisplayVisibility hidden(DisplayHiddenReason reason) noexcept { return {Kind::hidden, reason}; }
    constexpr bool isVisible() const noexcept { return kind == Kind::visible; }

    friend constexpr bool operator==(const DisplayVisibility&, const DisplayVisibility&) = default;
};

/// A notice on the waiting screen. The alternatives are in order of prominence.
struct WaitingScreenNotice {
    struct NotVisible {
        DisplayHiddenReason reason;
        friend bool operator==(const NotVisible&, const NotVisible&) = default;
    };
    struct LinkLocalMissing {
        LinkLocalCause cause;
        friend bool operator==(const LinkLocalMissing&, const LinkLocalMissing&) = default;
    };
    struct Incompatible {
        UpdateRequirement requirement;
        friend bool operator==(const Incompatible&, const Incompatible&) = default;
    };
    struct SpeedTest {
        ProgressFraction progress;
        friend bool operator==(const SpeedTest&, const SpeedTest&) = default;
    };
    struct SafeStart {
        friend bool operator==(const SafeStart&, const SafeStart&) = default;
    };
    struct ScaledDisplayMode {
        friend bool operator==(const ScaledDisplayMode&, const ScaledDisplayMode&) = default;
    };
    // Order matters: NotVisible has index 0 and so rank 1, ScaledDisplayMode has index 5 and so
    // rank 6. Insert a new alternative at the place its urgency deserves.
    std::variant<NotVisible, LinkLocalMissing, Incompatible, SpeedTest, SafeStart, ScaledDisplayMode> value;

    /// 1 for the most prominent kind of notice.
    std::size_t rank() const noexcept { return value.index() + 1; }
    /// The first notice of the most prominent kind present; none for no notices.
    static std::optional<WaitingScreenNotice> prominent(std::span<const WaitingScreenNotice> notices) {
        // Points into the caller's span while scanning, and stays null when the span is empty.
        const WaitingScreenNotice* chosen = nullptr;
        for (const auto& notice : notices) {
            // The strict comparison lets the earlier of two equal ranks win. For SpeedTest (4),
            // LinkLocalMissing (2) and a second LinkLocalMissing (2), the first is chosen, then
            // replaced by the second, and the third does not displace it.
            if (chosen == nullptr || notice.rank() < chosen->rank()) {
                chosen = &notice;
            }
        }
        // Returns a copy, so the result stays valid after the span's storage is gone.
        return chosen ? std::optional<WaitingScreenNotice>(*chosen) : std::nullopt;
    }

    friend bool operator==(const WaitingScreenNotice&, const WaitingScreenNotice&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayHiddenReason> : ov::TokenHash<ov::DisplayHiddenReason> {};
template <>
struct std::hash<ov::DisplayVisibility> {
    std::size_t operator()(const ov::DisplayVisibility& v) const noexcept {
        return ov::hashValues(static_cast<int>(v.kind), v.hiddenReason);
    }
};
