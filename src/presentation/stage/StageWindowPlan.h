#pragma once

#include "core/identity/Identifier.h"
#include "presentation/stage/ShellGeometry.h"

#include <optional>
#include <vector>

namespace ov::presentation {

/// Which existing stage windows (separate layout) or tiles (side by side) keep their computer,
/// which are reused for another, which close and which computers need a new one. Pure. A window
/// never changes computer while its computer is still wanted; windows no longer needed are reused,
/// in their own order, before any new one is made; with no computer at all the stage keeps exactly
/// one window for the waiting screen. An absent identifier stands for the waiting screen.
struct StageWindowPlan {
    struct Fate {
        enum class Kind { show, close };
        Kind kind = Kind::close;
        std::optional<InstallationID> computer;  ///< for `show`

        static Fate show(std::optional<InstallationID> computer) { return {Kind::show, computer}; }
        static Fate close() { return {Kind::close, std::nullopt}; }
        friend bool operator==(const Fate&, const Fate&) = default;
    };

    std::vector<Fate> fates;
    std::vector<std::optional<InstallationID>> created;

    StageWindowPlan() = default;
    StageWindowPlan(const std::vector<std::optional<InstallationID>>& current, const std::vector<InstallationID>& computers);

    friend bool operator==(const StageWindowPlan&, const StageWindowPlan&) = default;
};

namespace StageWindowLayout {

/// Side-by-side tiles over `in`, left to right: whole-point widths, the last tile taking what the
/// rounding left so the tiles cover the rectangle exactly. Empty when there is no tile, when the
/// rectangle is narrower than one point per tile, or when it has no height.
std::vector<ShellRect> tiledFrames(int count, const ShellRect& in);

/// The side-by-side sort key of a tile's computer: its first index in `computers`, -1 for the
/// waiting tile or a computer not listed.
int order(const std::optional<InstallationID>& computer, const std::vector<InstallationID>& computers);

} // namespace StageWindowLayout

} // namespace ov::presentation
