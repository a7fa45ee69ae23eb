#pragma once

#include "platform/security/SharedIdentityFile.h"

#include <string_view>

namespace ov {

/// Where the Display account's set-up keeps its files on this machine, and the files of the
/// machine it changes. Every batch and every reader takes its paths from here.
struct DisplayAccountPaths {
    /// Root-owned, mode 0755: the record and the saved display-manager configuration.
    static constexpr std::string_view stateFolder = "/var/lib/orvane";
    /// The set-up's record (an XML property list), root-owned, mode 0644.
    static constexpr std::string_view recordPath = "/var/lib/orvane/display-account.plist";
    /// The shared identity's folder (root, the sharing group, mode 1770) and its group.
    static constexpr std::string_view sharedFolder = SharedIdentityFile::sharedFolder;
    static constexpr std::string_view sharedGroup = SharedIdentityFile::sharedGroupName;
    /// LightDM reads every file of this folder after its own configuration: a file of ours there
    /// turns automatic login on and is removed to turn it off again.
    static constexpr std::string_view lightdmFolder = "/etc/lightdm/lightdm.conf.d";
    static constexpr std::string_view lightdmDropIn = "/etc/lightdm/lightdm.conf.d/50-orvane-display-account.conf";
    /// Present when the set-up made LightDM's drop-in folder, which an undo then removes.
    static constexpr std::string_view lightdmFolderMade = "/var/lib/orvane/lightdm-folder.made";
    /// GDM has one configuration file: the set-up keeps the machine's own copy (or a note that
    /// there was none) and appends its section, whose keys win over earlier ones.
    static constexpr std::string_view gdmFolder = "/etc/gdm3";
    static constexpr std::string_view gdmConfig = "/etc/gdm3/custom.conf";
    static constexpr std::string_view gdmPrevious = "/var/lib/orvane/gdm3-custom.conf.previous";
    static constexpr std::string_view gdmAbsent = "/var/lib/orvane/gdm3-custom.conf.absent";
    /// The program's own folder when a set-up moves it.
    static constexpr std::string_view applicationsFolder = "/opt/orvane";
    /// Inside the Display account's home folder.
    static constexpr std::string_view autostartFolderInHome = ".config/autostart";
    static constexpr std::string_view supportFolderInHome = ".local/share/orvane";
    static constexpr std::string_view keyFileInHome = ".local/share/orvane/Display Account Key";
    /// GNOME's first-login assistant stays away once this file says "yes".
    static constexpr std::string_view initialSetupMarkInHome = ".config/gnome-initial-setup-done";
};

} // namespace ov
