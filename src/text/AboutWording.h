#pragma once

#include "core/peer/AppVersion.h"
#include "core/updates/PanelBrightness.h"
#include "core/updates/UpdateStatus.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The About tab's words: the program's name and version, its address, the update line with its
/// button, and the acknowledgements' titles (the acknowledgements themselves are the program's
/// acknowledgements file). Every call looks its text up again.
namespace AboutWording {

std::string appIconLabel();
std::string appName();
std::string websiteAddress();
/// The program's own web address (the manifest's) as the About tab shows it: without its scheme
/// and a closing slash ("https://orvane.app/" reads "orvane.app"); the catalogue's address when
/// there is none.
std::string websiteAddress(std::string_view address);
/// Said under the web-site button when no browser took the address: the whole address, which the
/// person can copy into one.
std::string websiteNotOpened(std::string_view address);
std::string copyright();
std::string acknowledgementsButtonTitle();
std::string acknowledgementsTitle();
std::string acknowledgementsIntro();
/// The marketing version, then the build number in plain digits.
std::string version(const AppVersion& version);
/// None while no check has run. A failure names the step that failed: the check, the download, the
/// update's verification or its install.
std::optional<std::string> updateLine(const UpdateStatus& status);
/// None while updates are turned off.
std::optional<std::string> updateActionTitle(const UpdateStatus& status);

std::vector<std::string_view> keys();

} // namespace AboutWording

} // namespace ov
