/*
 * Builds the picker's entries from the remembered displays in their given order, then settles the
 * selection by stopping at the first rule that matches.
 */
#include "presentation/settings/DisplayPickerState.h"

#include <algorithm>

namespace ov::presentation {

DisplayPickerState::DisplayPickerState(const std::vector<RememberedPeer>& displays,
                                       const std::vector<InstallationID>& connected,
                                       const std::optional<InstallationID>& preferred) {
    for (const auto& display : displays) {
        options.push_back({display.installationID, display.name});
    }
    auto listed = [&](const InstallationID& id) {
        return std::any_of(options.begin(), options.end(), [&](const Option& option) { return option.id == id; });
    };
    if (preferred && listed(*preferred)) {
        selection = preferred;
        return;
    }
    // The outer loop walks the options, so their order decides, not that of connected: options A,
    // B, C with C, B connected select B.
    for (const auto& option : options) {
        if (std::find(connected.begin(), connected.end(), option.id) != connected.end()) {
            selection = option.id;
            return;
        }
    }
    if (!options.empty()) {
        selection = options.front().id;
    }
}

} // namespace ov::presentation
