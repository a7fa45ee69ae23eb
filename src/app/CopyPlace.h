#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ov::app {

/// Where a copy of the program runs from, and what that means for opening at login and for the
/// start-up question about moving it into this user's install tree.
struct CopyPlace {
    std::filesystem::path executable;
    /// Its manifest is in "../share/orvane/", not beside it (a build tree has it beside).
    bool hasInstalledLayout = false;
    /// It is a version of this user's install tree.
    bool isInInstallTree = false;
    /// It was installed for the whole machine (under /usr or /opt), by a package or an administrator.
    bool isSystemWide = false;

    /// The installed place: this user's install tree, or a system-wide install.
    bool isInstalled() const { return isInInstallTree || (hasInstalledLayout && isSystemWide); }
    /// A copy with the installed layout elsewhere (an unpacked download): the one asked at start
    /// whether to move. A build tree is a developer's copy, run where it was built: only its
    /// settings offer the move.
    bool isOfferedMove() const { return hasInstalledLayout && !isInInstallTree && !isSystemWide; }

    /// The place of `executable`, given the versions folder of this user's install tree.
    static CopyPlace of(std::filesystem::path executable, const std::filesystem::path& installTreeVersions);
    /// The place of the running process (an empty place when "/proc/self/exe" cannot be read).
    static CopyPlace ofThisProcess();

    /// The files, besides the manifest, that the program reads from its manifest's folder while it
    /// runs: a copy of the program takes them along (those a copy has).
    static std::vector<std::string> dataFileNames();
};

} // namespace ov::app
