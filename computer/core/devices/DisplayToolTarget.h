#pragma once

#include "computer/core/arrangement/SystemDisplayID.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

/// Which display a display tool acts on when several are connected: the one under the pointer,
/// the only one, an engaged one (the last used first), the last used, or the first.
struct DisplayToolTarget {
    DisplayToolTarget() = delete;

    enum class Reason { pointer, only, engaged, last, first, named };

    struct Choice {
        InstallationID display;
        Reason reason = Reason::first;

        friend bool operator==(const Choice&, const Choice&) = default;
    };

    using Screens = std::unordered_map<InstallationID, computer::SystemDisplayID>;

    static std::optional<Choice> choose(std::optional<computer::SystemDisplayID> pointerScreen, const Screens& screens,
                                        const std::vector<InstallationID>& candidates,
                                        const std::unordered_set<InstallationID>& engaged,
                                        const std::optional<InstallationID>& lastUsed);
    /// The earliest candidate on the pointer's screen; mirrored candidates share one.
    static std::optional<InstallationID> underPointer(std::optional<computer::SystemDisplayID> pointerScreen,
                                                      const Screens& screens,
                                                      const std::vector<InstallationID>& candidates);
};

template <>
struct EnumTokens<DisplayToolTarget::Reason> {
    static constexpr std::array<std::string_view, 6> tokens{"pointer", "only", "engaged", "last", "first", "named"};
};

} // namespace ov

template <>
struct std::hash<ov::DisplayToolTarget::Choice> {
    std::size_t operator()(const ov::DisplayToolTarget::Choice& c) const noexcept {
        return ov::hashValues(c.display, ov::toToken(c.reason));
    }
};
