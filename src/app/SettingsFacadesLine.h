#pragma once

#include "application/settings/AdvancedSettingsSnapshot.h"
#include "application/settings/GeneralSettingsSnapshot.h"
#include "application/settings/PermissionsSettingsSnapshot.h"

#include <string>

namespace ov::app {

/// The one diagnostics line the program logs once its settings facades have started: what the
/// General, Permissions and Advanced tabs would show, in that order, e.g.
/// "settings: general role display, open at login off, files off (0 allowed); permissions desktop
/// control granted, local network notRequired, link-local ok; advanced port automatic (in use 51234),
/// encryption off, layout separate, verbosity standard, 0 peers".
std::string settingsFacadesLine(const GeneralSettingsSnapshot& general, const PermissionsSettingsSnapshot& permissions,
                                const AdvancedSettingsSnapshot& advanced);

} // namespace ov::app
