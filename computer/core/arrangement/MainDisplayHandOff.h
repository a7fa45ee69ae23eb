#pragma once

#include "computer/core/arrangement/ArrangedDisplay.h"
#include "computer/core/arrangement/DisplayLayout.h"
#include "computer/core/arrangement/OrderFreeHash.h"
#include "core/identity/Identifier.h"

#include <optional>
#include <span>
#include <unordered_map>

namespace ov::computer {

/// Hands the main role from one of our virtual displays to the nearest display that is not ours,
/// confirms the hand-off landed and remembers the arrangement then, and gives the main role back
/// only while that arrangement is unchanged. It also remembers a main display of ours without a
/// live connection and names the display that should stand in for it once it goes away. Applying a
/// returned plan is the caller's work.
class MainDisplayHandOff {
public:
    /// The decision of `handOff` and `giveBack`.
    struct Step {
        enum class Kind : std::uint8_t { none, arrange, layoutChangedMeanwhile, displaysAsleep };
        Kind kind = Kind::none;
        /// For `arrange`: move every display named there; `main` then sits at (0, 0).
        OriginPlan origins;
        SystemDisplayID main;

        static Step of(Kind kind) { return {kind, {}, {}}; }
        static Step arrange(OriginPlan origins, SystemDisplayID main) {
            return {Kind::arrange, std::move(origins), main};
        }

        friend bool operator==(const Step&, const Step&) = default;
    };

    /// Our displays that serve a live connection now, with their installation.
    using LiveMap = std::unordered_map<SystemDisplayID, InstallationID>;

    bool isHandedOff() const noexcept { return given_.has_value(); }

    Step handOff(std::span<const ArrangedDisplay> displays);
    /// Whether the target became main; a hand-off that did not land is dropped.
    bool handOffLanded(std::optional<std::span<const ArrangedDisplay>> displays);
    Step giveBack(std::span<const ArrangedDisplay> displays);
    /// The display that should become main in place of a vanished main display of ours, or none.
    std::optional<SystemDisplayID> standIn(std::span<const ArrangedDisplay> displays, const LiveMap& live, bool waits);
    bool awaitsHandBack(std::span<const ArrangedDisplay> displays) const;
    void handedBack() { leftBehindMain_.reset(); }

    /// The plan that makes `display` main, or none when it is main already, inactive, in a mirror
    /// set, missing, or the present main display is asleep.
    static std::optional<OriginPlan> makingMain(SystemDisplayID display, std::span<const ArrangedDisplay> displays);

    friend bool operator==(const MainDisplayHandOff&, const MainDisplayHandOff&) = default;
    friend struct std::hash<MainDisplayHandOff>;

private:
    struct Given {
        SystemDisplayID from;
        SystemDisplayID to;
        std::optional<OriginPlan> origins;
        friend bool operator==(const Given&, const Given&) = default;
    };
    struct LeftBehind {
        SystemDisplayID display;
        InstallationID owner;
        friend bool operator==(const LeftBehind&, const LeftBehind&) = default;
    };

    static OriginPlan originsOf(std::span<const ArrangedDisplay> displays, DesktopPoint shiftedBy);

    std::optional<Given> given_;
    std::optional<LeftBehind> leftBehindMain_;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::MainDisplayHandOff::Step> {
    std::size_t operator()(const ov::computer::MainDisplayHandOff::Step& s) const noexcept {
        return ov::hashValues(s.kind, ov::computer::hashOf(s.origins), s.main);
    }
};
template <> struct std::hash<ov::computer::MainDisplayHandOff> {
    std::size_t operator()(const ov::computer::MainDisplayHandOff& h) const noexcept {
        std::size_t seed = 0;
        if (h.given_) {
            ov::hashCombine(seed, ov::hashValues(h.given_->from, h.given_->to, h.given_->origins.has_value(),
                                                 h.given_->origins ? ov::computer::hashOf(*h.given_->origins) : 0));
        }
        if (h.leftBehindMain_) {
            ov::hashCombine(seed, ov::hashValues(h.leftBehindMain_->display, h.leftBehindMain_->owner));
        }
        return seed;
    }
};
