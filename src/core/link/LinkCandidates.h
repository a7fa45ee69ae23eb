#pragma once

#include "core/common/HashCombine.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/display/DisplayPanel.h"
#include "core/link/CableObservation.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkMeasurement.h"
#include "core/quality/QualityLevel.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/WallClockDate.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

/// The name of a network interface.
struct LinkInterfaceID {
    std::string rawValue;
    bool operator==(const LinkInterfaceID&) const = default;
};

/// An interface on which a peer was seen.
struct LinkInterface {
    LinkInterfaceID id;
    LinkKind kind = LinkKind::unknown;
    bool isLive = false;
    /// A bridge of no identified kind; it counts as a cable between two computers.
    bool isUnidentifiedBridge = false;

    bool isCable() const noexcept { return ov::isCable(kind) || isUnidentifiedBridge; }
    bool isMacCable() const noexcept { return ov::isMacCable(kind) || isUnidentifiedBridge; }

    bool operator==(const LinkInterface&) const = default;
};

/// Whether a measurement may be reused at `date`: less than a day old (and not from the future);
/// a Thunderbolt measurement taken at a known negotiated speed only at that same speed.
bool isReusable(const LinkMeasurement& measurement, WallClockDate date, std::optional<BitRate> negotiatedSpeed) noexcept;

/// What is known about the quality of each link kind to one peer.
struct PathMeasurements {
    /// How long a failed link kind is held back.
    static constexpr TimeSpan forgiveness = TimeSpan::seconds(std::int64_t{10});

    std::vector<LinkMeasurement> results;
    std::optional<DisplayPanel> panel;
    std::map<LinkKind, MonotonicInstant> failed;

    static PathMeasurements none() { return {}; }

    /// The first kept result of that kind (list order, not the newest).
    const LinkMeasurement* result(LinkKind kind) const noexcept;
    bool hasFailed(LinkKind kind) const noexcept { return failed.contains(kind); }
    std::optional<QualityLevel> level(LinkKind kind) const noexcept;
    std::optional<QualityLevel> reusableLevel(LinkKind kind, WallClockDate date,
                                              std::optional<BitRate> negotiatedSpeed) const noexcept;
    /// The link of the newest result; the earlier entry among equal dates.
    std::optional<LinkKind> lastMeasuredLink() const noexcept;
    /// Failures are forgotten 10 s after they happened, or as soon as no live interface of their
    /// kind is sighted.
    PathMeasurements forgivingFailures(const std::vector<LinkInterface>& interfaces, MonotonicInstant now) const;
    std::optional<MonotonicInstant> nextForgiveness() const noexcept;

    bool operator==(const PathMeasurements&) const = default;
};

/// The wishes that govern the choice of a link.
struct LinkPreferences {
    bool prefersThunderbolt = true;
    bool allowsNetworkMode = true;
    PreferredLinkClass preferredClass = PreferredLinkClass::automatic;
    bool isThunderboltOnly = false;

    static LinkPreferences standard() { return {}; }

    bool permits(LinkKind kind) const noexcept;
    /// The kinds worth dialling, best first; never remote or unknown.
    std::vector<LinkKind> candidateOrder() const;
    LinkPreferences preferring(PreferredLinkClass preferred) const {
        auto copy = *this;
        copy.preferredClass = preferred;
        return copy;
    }
    LinkPreferences applying(const ExperimentSwitches& switches) const {
        auto copy = *this;
        copy.isThunderboltOnly = isThunderboltOnly || switches.dialsOnlyThunderbolt;
        return copy;
    }
    /// The automatic choice with Thunderbolt first: the one whose order measurements may change.
    bool ranksByMeasurement() const noexcept {
        return preferredClass == PreferredLinkClass::automatic && prefersThunderbolt && !isThunderboltOnly;
    }

    bool operator==(const LinkPreferences&) const = default;
};

/// What a link choice is made on.
struct LinkChoiceFacts {
    std::vector<LinkInterface> sightings;
    CableObservation cable;
    std::optional<MonotonicInstant> seenSince;
    PathMeasurements measured;

    bool operator==(const LinkChoiceFacts&) const = default;
};

struct LinkRanking {
    /// Moves the best measured kind ahead of the kinds measured lower, and failed kinds to the end;
    /// only the automatic, Thunderbolt-first preferences reorder at all.
    static std::vector<LinkKind> ordered(const std::vector<LinkKind>& kinds, const PathMeasurements& measurements,
                                         const LinkPreferences& preferences);
};

} // namespace ov

template <>
struct std::hash<ov::LinkInterfaceID> {
    std::size_t operator()(const ov::LinkInterfaceID& id) const noexcept { return std::hash<std::string>{}(id.rawValue); }
};
template <>
struct std::hash<ov::LinkInterface> {
    std::size_t operator()(const ov::LinkInterface& i) const noexcept {
        return ov::hashValues(i.id, static_cast<int>(i.kind), i.isLive, i.isUnidentifiedBridge);
    }
};
template <>
struct std::hash<ov::LinkPreferences> {
    std::size_t operator()(const ov::LinkPreferences& p) const noexcept {
        return ov::hashValues(p.prefersThunderbolt, p.allowsNetworkMode, static_cast<int>(p.preferredClass),
                              p.isThunderboltOnly);
    }
};
