/*
 * Turns launch arguments into a set of experiment switches, and compares and hashes such sets.
 * `fromArguments` strips the prefix from each argument and looks for an equals sign: without one
 * the rest is looked up in the flag table, with one it goes to `applyValued`, which reads the
 * value as its name demands. Nothing is reported for an argument that matches no switch. A new
 * switch needs its field in the header, an entry in the table or a branch in `applyValued`, and a
 * place in the hash.
 */
#include "core/debug/ExperimentSwitches.h"

#include "core/common/HashCombine.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

namespace {

// Ties an argument name to the field it sets through a pointer to member, so one loop in
// `applyFlag` serves the whole table.
struct FlagArgument {
    std::string_view name;
    bool ExperimentSwitches::*flag;
};

// The flags set by a bare argument, by name. "bc7-tier" is not here: it sets its flag only with
// the value "fast".
constexpr std::array<FlagArgument, 29> flagArguments{{
    {"captured-cursor", &ExperimentSwitches::forcesCapturedCursor},
    {"encoder-failures", &ExperimentSwitches::injectsEncoderFailures},
    {"no-hardware-hevc", &ExperimentSwitches::hidesHardwareHEVCEncoder},
    {"refuse-hidpi", &ExperimentSwitches::refusesHiDPIModes},
    {"lingering-display", &ExperimentSwitches::simulatesLingeringDisplay},
    {"interrupt-capture", &ExperimentSwitches::interruptsCapture},
    {"fail-speed-test", &ExperimentSwitches::failsSpeedTest},
    {"deny-local-network", &ExperimentSwitches::deniesLocalNetwork},
    {"raw-on-any-link", &ExperimentSwitches::allowsRawOnAnyLink},
    {"no-auto-connect", &ExperimentSwitches::disablesAutomaticConnection},
    {"thunderbolt-only", &ExperimentSwitches::dialsOnlyThunderbolt},
    {"display-account-dry-run", &ExperimentSwitches::simulatesDisplayAccountChanges},
    {"display-account-session", &ExperimentSwitches::forcesDisplayAccountSession},
    {"no-settle", &ExperimentSwitches::disablesSettleRefinement},
    {"srgb-desktop", &ExperimentSwitches::forcesStandardColour},
    {"cursor-dead-reckoning", &ExperimentSwitches::bridgesCursorStalls},
    {"display-colorimetry", &ExperimentSwitches::setsDisplayColorimetry},
    {"no-colorsync", &ExperimentSwitches::leavesColorSyncAlone},
    {"no-bc7", &ExperimentSwitches::disablesBC7},
    {"bc7-full", &ExperimentSwitches::forcesBC7Full},
    {"bc7-no-still", &ExperimentSwitches::disablesBC7Still},
    {"display-no-hevc", &ExperimentSwitches::hidesDisplayHardwareHEVC},
    {"presents-on-arrival", &ExperimentSwitches::presentsOnArrival},
    {"core-video-refresh-link", &ExperimentSwitches::prefersCoreVideoRefreshLink},
    {"no-refresh-filler", &ExperimentSwitches::disablesRefreshFiller},
    {"no-self-decode", &ExperimentSwitches::disablesSelfDecode},
    {"glass-display-stream", &ExperimentSwitches::forcesDisplayStreamGlass},
    {"silent-link-local", &ExperimentSwitches::silencesLinkLocalOnNetwork},
    {"silent-network", &ExperimentSwitches::silencesNetworkDials},
}};

std::string lowercased(std::string_view text) {
    // The tokens compared against are ASCII, and no non-ASCII letter lower-cases to one of their
    // letters, so ASCII lowering decides the same matches as full Unicode lowering.
    std::string result(text);
    for (char& c : result) {
        // Bytes outside A to Z, including those of multi-byte characters, pass through unchanged,
        // whatever the locale.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// A leading "+" is accepted as a number reader would; from_chars alone refuses it.
std::string_view withoutPlus(std::string_view text) {
    // "+5" becomes "5". "+-5" and "+" are left whole, so that `from_chars` refuses them instead of
    // reading "+-5" as -5.
    return text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+' ? text.substr(1) : text;
}

// The whole text must be a number: "20x" stops at the "x" and gives nothing, as does an empty or
// out-of-range value. `from_chars` does accept "inf" and "nan", so a caller that needs a finite
// number must check for it.
std::optional<double> readDouble(std::string_view text) {
    text = withoutPlus(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Follows the rules of `readDouble` for whole numbers: "2.5" stops at the point and is refused,
// and so is a value too large for 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text) {
    text = withoutPlus(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// These names are for the command line and differ from the stored tokens: "p3" here is "displayP3"
// there. The table must stay in lower case, because the value is lowered before the comparison;
// "sRGB" then matches "srgb".
std::optional<ColourTagOverride> colourTagsFromArgument(std::string_view value) {
    constexpr std::pair<std::string_view, ColourTagOverride> table[] = {
        {"automatic", ColourTagOverride::automatic},
        {"untagged", ColourTagOverride::untagged},
        {"bt709", ColourTagOverride::bt709},
        {"srgb", ColourTagOverride::sRGB},
        {"p3", ColourTagOverride::displayP3},
        {"p3-bt709-transfer", ColourTagOverride::displayP3WithBT709Transfer},
        {"bt601-matrix", ColourTagOverride::bt601Matrix},
    };
    const std::string lowered = lowercased(value);
    for (const auto& [token, colourTags] : table) {
        if (token == lowered) {
            return colourTags;
        }
    }
    return std::nullopt;
}

// Switch names are matched exactly, case included, and an unknown name falls through every branch
// without effect.
void applyValued(ExperimentSwitches& switches, std::string_view name, std::string_view value) {
    if (name == "colour-tags") {
        if (const auto colourTags = colourTagsFromArgument(value)) {
            switches.colourTagOverride = *colourTags;
        }
    } else if (name == "bit-rate-mbps") {
        const auto megabits = readDouble(value);
        // Zero, negative, infinite and NaN rates are refused, and an earlier accepted rate then
        // stays in force.
        if (megabits && std::isfinite(*megabits) && *megabits > 0) {
            switches.bitRateOverride = BitRate::megabitsPerSecond(*megabits);
        }
    } else if (name == "key-frame-seconds") {
        const auto seconds = readInteger(value);
        // The shortest interval accepted is one second; "0" leaves the field as it was.
        if (seconds && *seconds >= 1) {
            switches.keyFrameIntervalSeconds = *seconds;
        }
    } else if (name == "bc7-tier") {
        // Any other tier neither sets the flag nor clears it.
        if (lowercased(value) == "fast") {
            switches.forcesFastBC7Tier = true;
        }
    } else if (name == "bc7-probe") {
        const std::string lowered = lowercased(value);
        switches.bc7ProbeOverride = fromToken<BC7ProbeOverride>(lowered);
    }
}

void applyFlag(ExperimentSwitches& switches, std::string_view name) {
    for (const FlagArgument& argument : flagArguments) {
        if (argument.name == name) {
            switches.*(argument.flag) = true;
            return;
        }
    }
}

} // namespace

ExperimentSwitches ExperimentSwitches::fromArguments(std::span<const std::string> arguments) {
    ExperimentSwitches switches;
    for (const std::string& argument : arguments) {
        const std::string_view text(argument);
        if (!text.starts_with(argumentPrefix)) {
            continue;
        }
        const std::string_view rest = text.substr(argumentPrefix.size());
        // The first equals sign splits name from value: "bit-rate-mbps=20" splits at index 13 into
        // "bit-rate-mbps" and "20". The form decides the path, so "no-bc7=1" never reaches the
        // flag table and sets nothing, and neither does "bit-rate-mbps" alone.
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) {
            applyFlag(switches, rest);
        } else {
            applyValued(switches, rest.substr(0, equals), rest.substr(equals + 1));
        }
    }
    return switches;
}

// Compares values, not whether arguments were given: a set built from "colour-tags=automatic"
// alone still counts as empty.
bool ExperimentSwitches::isEmpty() const { return *this == none; }

} // namespace ov

// Must cover only fields that equality compares, so that equal sets hash alike. A flag left out of
// the list would keep that rule and merely make more sets collide.
std::size_t std::hash<ov::ExperimentSwitches>::operator()(const ov::ExperimentSwitches& s) const noexcept {
    // Flags packed into one word in field order, then the valued fields.
    const bool flags[] = {
        s.forcesCapturedCursor,       s.injectsEncoderFailures,         s.hidesHardwareHEVCEncoder,
        s.refusesHiDPIModes,          s.simulatesLingeringDisplay,      s.interruptsCapture,
        s.failsSpeedTest,             s.deniesLocalNetwork,             s.allowsRawOnAnyLink,
        s.disablesAutomaticConnection, s.dialsOnlyThunderbolt,          s.simulatesDisplayAccountChanges,
        s.forcesDisplayAccountSession, s.disablesSettleRefinement,      s.forcesStandardColour,
        s.bridgesCursorStalls,        s.setsDisplayColorimetry,         s.leavesColorSyncAlone,
        s.disablesBC7,                s.forcesBC7Full,                  s.disablesBC7Still,
        s.forcesFastBC7Tier,          s.hidesDisplayHardwareHEVC,       s.presentsOnArrival,
        s.prefersCoreVideoRefreshLink, s.disablesRefreshFiller,         s.disablesSelfDecode,
        s.forcesDisplayStreamGlass,   s.silencesLinkLocalOnNetwork,     s.silencesNetworkDials,
    };
    std::uint64_t packed = 0;
    for (const bool flag : flags) {
        // Each flag shifts the earlier ones up by one bit: the last listed lands in bit 0 and the
        // first of the 30 in bit 29. The word has room for 64 before the first would be shifted
        // out.
        packed = (packed << 1) | (flag ? 1 : 0);
    }
    return ov::hashValues(packed, s.colourTagOverride, s.bitRateOverride, s.keyFrameIntervalSeconds,
                          s.bc7ProbeOverride);
}
