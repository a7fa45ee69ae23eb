/*
 * Decides from plain facts about the displays which virtual devices should exist and which streams
 * should run, keeping no state between calls. The output list comes first: names are settled over
 * all given displays, then the wanted ones are picked and sorted by identifier. The microphone
 * list is cut from that output list, so a microphone cannot appear without its output.
 */
#include "computer/core/devices/SoundDevicePolicy.h"

#include "computer/core/devices/DeviceDisplayName.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace ov {

// Any presence but absent is enough here, while streams insists on connected, so a display that
// drops out briefly keeps its device and only its sound stops.
bool SoundDevicePolicy::wantsDevice(const SoundDisplayFacts& facts) noexcept {
    return facts.presence != SoundDisplayPresence::absent && facts.canPlay();
}

bool SoundDevicePolicy::streams(const SoundDisplayFacts& facts, bool isDeviceIORunning) noexcept {
    return facts.presence == SoundDisplayPresence::connected && facts.canPlay() && isDeviceIORunning;
}

bool SoundDevicePolicy::streamsMicrophone(const SoundDisplayFacts& facts, bool isDeviceIORunning) noexcept {
    return facts.sharesMicrophone && streams(facts, isDeviceIORunning);
}

std::unordered_map<InstallationID, std::string>
SoundDevicePolicy::deviceNames(const std::vector<std::pair<InstallationID, std::string>>& names) {
    // Cleaned first, so that names that differ only in what cleaning removes are numbered apart.
    std::map<std::string, std::vector<std::pair<std::string, InstallationID>>> groups;
    for (const auto& [display, name] : names) {
        groups[DeviceDisplayName::clean(name)].emplace_back(display.uuidString(), display);
    }
    std::unordered_map<InstallationID, std::string> result;
    for (auto& [name, members] : groups) {
        // Sorting by identifier text makes the numbering independent of the order in which the
        // displays are given.
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t index = 0; index < members.size(); ++index) {
            // The first member keeps the bare name and the second, at index 1, gets "(2)". A
            // display listed twice ends up with the later of its names.
            result.insert_or_assign(members[index].second,
                                    index == 0 ? name : name + " (" + std::to_string(index + 1) + ")");
        }
    }
    return result;
}

std::unordered_map<InstallationID, std::string>
SoundDevicePolicy::deviceNames(const std::vector<SoundDisplayFacts>& displays) {
    std::vector<std::pair<InstallationID, std::string>> names;
    names.reserve(displays.size());
    for (const SoundDisplayFacts& facts : displays) {
        names.emplace_back(facts.display, facts.name);
    }
    return deviceNames(names);
}

std::vector<SoundDeviceRequest> SoundDevicePolicy::devices(const std::vector<SoundDisplayFacts>& displays,
                                                           bool isOnConsole, const SoundPlugInState& plugIn,
                                                           BuildFlavour flavour) {
    if (!isOnConsole || !plugIn.isUsable()) {
        return {};
    }
    // Names come from all displays, before the unwanted ones are skipped, so a display that stays
    // in the list but turns absent does not renumber the others.
    const auto names = deviceNames(displays);
    std::vector<SoundDeviceRequest> requests;
    for (const SoundDisplayFacts& facts : displays) {
        if (!wantsDevice(facts)) {
            continue;
        }
        const auto name = names.find(facts.display);
        requests.push_back({facts.display, SoundDeviceUID(facts.display, SoundDeviceKind::output, flavour),
                            name != names.end() ? name->second : DeviceDisplayName::clean(facts.name)});
    }
    // A fixed order keeps the result equal when only the order of the displays changed, which
    // matters to a caller that compares lists to detect a change.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const SoundDeviceRequest& a, const SoundDeviceRequest& b) { return a.uid.rawValue < b.uid.rawValue; });
    return requests;
}

std::vector<SoundDeviceRequest> SoundDevicePolicy::microphones(const std::vector<SoundDisplayFacts>& displays,
                                                               bool isOnConsole, const SoundPlugInState& plugIn,
                                                               BuildFlavour flavour) {
    // Console and plug-in usability are not tested here because devices returns an empty list when
    // either is lacking.
    if (!plugIn.canUseMicrophone()) {
        return {};
    }
    std::unordered_set<InstallationID> sharing;
    for (const SoundDisplayFacts& facts : displays) {
        if (facts.sharesMicrophone) {
            sharing.insert(facts.display);
        }
    }
    std::vector<SoundDeviceRequest> requests;
    // Walking the finished outputs gives each microphone the same name as its output and keeps the
    // outputs' order.
    for (SoundDeviceRequest& output : devices(displays, isOnConsole, plugIn, flavour)) {
        if (sharing.contains(output.display)) {
            requests.push_back({output.display, SoundDeviceUID(output.display, SoundDeviceKind::microphone, flavour),
                                std::move(output.name)});
        }
    }
    return requests;
}

} // namespace ov
