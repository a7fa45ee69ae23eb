#pragma once

#include "core/debug/BC7ProbeOverride.h"
#include "core/debug/ColourTagOverride.h"
#include "core/format/ColourTags.h"
#include "core/time/BitRate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov {

/// Every developer switch of the system in one value. The composition root holds one and hands it
/// to the components that read switches; each reader defines what its switches do. This
/// application always runs with `none`: it reads no launch arguments, and `fromArguments` exists
/// for tooling only.
struct ExperimentSwitches {
    ColourTagOverride colourTagOverride = ColourTagOverride::automatic;
    bool forcesCapturedCursor = false;
    bool injectsEncoderFailures = false;
    bool hidesHardwareHEVCEncoder = false;
    bool refusesHiDPIModes = false;
    bool simulatesLingeringDisplay = false;
    bool interruptsCapture = false;
    bool failsSpeedTest = false;
    bool deniesLocalNetwork = false;
    bool allowsRawOnAnyLink = false;
    bool disablesAutomaticConnection = false;
    bool dialsOnlyThunderbolt = false;
    bool simulatesDisplayAccountChanges = false;
    bool forcesDisplayAccountSession = false;
    std::optional<BitRate> bitRateOverride;
    std::optional<std::int64_t> keyFrameIntervalSeconds;
    bool disablesSettleRefinement = false;
    bool forcesStandardColour = false;
    bool bridgesCursorStalls = false;
    bool setsDisplayColorimetry = false;
    bool leavesColorSyncAlone = false;
    bool disablesBC7 = false;
    bool forcesBC7Full = false;
    bool disablesBC7Still = false;
    bool forcesFastBC7Tier = false;
    std::optional<BC7ProbeOverride> bc7ProbeOverride;
    bool hidesDisplayHardwareHEVC = false;
    bool presentsOnArrival = false;
    bool prefersCoreVideoRefreshLink = false;
    bool disablesRefreshFiller = false;
    bool disablesSelfDecode = false;
    bool forcesDisplayStreamGlass = false;
    bool silencesLinkLocalOnNetwork = false;
    bool silencesNetworkDials = false;

    /// Every switch off.
    static const ExperimentSwitches none;

    static constexpr std::string_view argumentPrefix = "--experiment-";

    /// Starts from `none` and applies each argument that begins with `argumentPrefix`, in order:
    /// "--experiment-<flag>" sets a flag, "--experiment-<name>=<value>" a valued switch. Anything
    /// unknown or unreadable is skipped; later values win, and a flag once set stays set.
    static ExperimentSwitches fromArguments(std::span<const std::string> arguments);

    bool isEmpty() const;

    /// `standard` when the standard desktop colour is forced, `displayP3` otherwise.
    constexpr DesktopColourSpace desktopColourSpace() const noexcept {
        return forcesStandardColour ? DesktopColourSpace::standard : DesktopColourSpace::displayP3;
    }

    bool operator==(const ExperimentSwitches&) const = default;
};

inline const ExperimentSwitches ExperimentSwitches::none{};

} // namespace ov

template <>
struct std::hash<ov::ExperimentSwitches> {
    std::size_t operator()(const ov::ExperimentSwitches& switches) const noexcept;
};
