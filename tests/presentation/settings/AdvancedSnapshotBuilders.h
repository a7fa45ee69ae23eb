#pragma once

#include "SettingsTestIds.h"
#include "application/settings/AdvancedSettingsSnapshot.h"

#include <string>

namespace ov::presentation::testing {

inline AdvancedDisplaySettings advancedDisplay(int n, std::string name, bool connected = false,
                                               DeviceKind device = DeviceKind::computer) {
    return AdvancedDisplaySettings(RememberedPeer{installation(n), std::move(name)}, device, AdvancedStreamSettings{},
                                   PreferredLinkClass::automatic, true, false, false, connected, std::nullopt);
}

/// The display role's snapshot: no display list, a listening port and a stage layout.
inline AdvancedSettingsSnapshot displayRoleAdvanced() {
    AdvancedSettingsSnapshot s;
    s.port.listeningPort = ListeningPortChoice::automatic();
    s.stageLayout = StageLayout::separate;
    return s;
}

/// The computer role's snapshot with the given displays.
inline AdvancedSettingsSnapshot computerRoleAdvanced(std::vector<AdvancedDisplaySettings> displays) {
    AdvancedSettingsSnapshot s;
    s.displays = std::move(displays);
    s.diagnostics.showsMenuStatistics = false;
    return s;
}

} // namespace ov::presentation::testing
