#pragma once

#include "computer/core/arrangement/ArrangedDisplay.h"
#include "computer/core/arrangement/OrderFreeHash.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/identity/Identifier.h"
#include "core/settings/DisplaySettingValues.h"

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace ov::computer {

/// Whether the picture of one of our virtual displays is being captured.
enum class DisplayCapture : std::uint8_t { idle, requested, running };

/// One virtual display of ours for which mirroring is wanted.
struct MirroredDisplay {
    /// The connected display (installation) the virtual display serves.
    InstallationID peer;
    SystemDisplayID display;
    /// The screen it is to be mirrored with.
    MirrorMember shownOn;
    /// The member preferred as master of the set.
    MirrorMember optimizedFor;
    DisplayCapture capture = DisplayCapture::idle;

    friend bool operator==(const MirroredDisplay&, const MirroredDisplay&) = default;
};

/// A master display and the displays that mirror it.
struct MirrorSet {
    SystemDisplayID master;
    DisplayIDSet followers;

    /// The followers with the master.
    DisplayIDSet members() const;
    /// Some number of `numbers` is a member.
    bool shares(const DisplayIDSet& numbers) const;

    friend bool operator==(const MirrorSet&, const MirrorSet&) = default;
};

/// Display numbers to the top-left corners of their frames.
using OriginPlan = std::unordered_map<SystemDisplayID, DesktopPoint>;

/// One snapshot of the arrangement: the Mac's own screens and our virtual displays, in the order
/// the platform lists them. The display numbers of one layout are distinct; every query relies on
/// it.
struct DisplayLayout {
    std::vector<ArrangedDisplay> displays;

    /// Online displays that are not ours, in layout order.
    std::vector<ArrangedDisplay> physicalScreens() const;
    /// The physical screen a `screen` member names by its UUID; none for other members.
    std::optional<ArrangedDisplay> chosenScreen(const MirrorMember& member) const;
    /// The physical screen a virtual display shown on `member` is mirrored with: the chosen screen,
    /// else the first built-in, else the first main, else the first physical screen.
    std::optional<ArrangedDisplay> mirroringScreen(const MirrorMember& member) const;
    /// The mirror sets the system reports now, by master number.
    std::vector<MirrorSet> mirrorSets() const;
    bool hasDisplayAsleep() const;

    /// The mirror sets to put in force for the mirrored displays, by master number.
    std::vector<MirrorSet> plannedMirrorSets(std::span<const MirroredDisplay> mirrored,
                                             std::span<const MirrorSet> held) const;

    /// Every online physical screen with the mirrored displays that take part now, led by `leading`.
    std::optional<MirrorSet> ownScreenSet(SystemDisplayID leading, std::span<const MirroredDisplay> displays,
                                          std::span<const MirrorSet> held) const;
    /// The same members, led by the first built-in, else main, else lowest-numbered member.
    std::optional<MirrorSet> ownScreenFold(std::span<const MirroredDisplay> displays,
                                           std::span<const MirrorSet> held) const;
    /// One capturing mirrored display on an online display, the main one preferred.
    std::optional<MirroredDisplay> lender(std::span<const MirroredDisplay> among, const DisplayIDSet& excluding) const;

    /// Active displays that mirror nothing, at their frame origins.
    OriginPlan origins() const;
    /// The current plan shifted so that `main` lands on (0, 0); empty when it is not in the layout.
    OriginPlan origins(SystemDisplayID makingMain) const;
    /// The plan shifted to the set's master when the set holds the main display.
    OriginPlan origins(const OriginPlan& restoring, const MirrorSet& around) const;
    /// The planned plan, where displays outside the set that moved since the baseline keep their
    /// present place relative to the set's master.
    OriginPlan origins(const OriginPlan& planned, const OriginPlan& keepingMovesSince, const MirrorSet& around) const;

    friend bool operator==(const DisplayLayout&, const DisplayLayout&) = default;

private:
    DisplayIDSet ownScreenMembers(std::span<const MirroredDisplay> displays, std::span<const MirrorSet> held) const;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::MirrorSet> {
    std::size_t operator()(const ov::computer::MirrorSet& set) const noexcept {
        return ov::hashValues(set.master, ov::computer::orderFreeHash(set.followers));
    }
};
template <> struct std::hash<ov::computer::MirroredDisplay> {
    std::size_t operator()(const ov::computer::MirroredDisplay& m) const noexcept {
        return ov::hashValues(m.peer, m.display, m.shownOn, m.optimizedFor, static_cast<int>(m.capture));
    }
};
template <> struct std::hash<ov::computer::DisplayLayout> {
    std::size_t operator()(const ov::computer::DisplayLayout& layout) const noexcept {
        return ov::hashOfRange(layout.displays);
    }
};

namespace ov::computer {
/// An origin plan's hash, whatever the map's iteration order.
inline std::size_t hashOf(const OriginPlan& plan) noexcept {
    return orderFreeHash(plan, [](const auto& entry) { return hashValues(entry.first, entry.second); });
}
} // namespace ov::computer
