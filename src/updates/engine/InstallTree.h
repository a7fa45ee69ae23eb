#pragma once

#include "core/peer/AppVersion.h"
#include "updates/engine/InstallManifest.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::updates {

/// The per-user install of the program: `<root>/versions/<version>/` holds each installed version
/// (`bin/orvane`, `share/orvane/orvane-manifest.json`), `<root>/current` is a symbolic link to the
/// one that runs, `~/.local/bin/orvane` links to `<root>/current/bin/orvane` and a desktop file
/// starts it. The root is `$XDG_DATA_HOME/orvane` (by default `~/.local/share/orvane`).
///
/// Promises: a version is unpacked into a hidden staging folder and becomes a version folder by one
/// rename, and `current` changes by one rename of a fresh link over it, both after the files reached
/// the disk; so a process killed at any moment leaves `current` naming a complete version (the old
/// one until the swap). Leftover staging folders are removed by the next install. Nothing that
/// becomes a version can be written by the group or others, and nothing in it sets user or group
/// ids, whatever modes the files were unpacked or copied with.
class InstallTree {
public:
    /// The program's icon as the desktop file names it: its drawing and, where something can
    /// render it, pictures of it at the icon theme's sizes.
    struct Icon {
        /// The name in the icon theme (the executable's name); a plain file name.
        std::string name;
        /// The drawing (SVG text), placed as the scalable icon.
        std::string drawing;
        /// The sizes the pictures are asked for, in pixels.
        std::vector<int> sizes;
        /// The PNG file of the drawing at `side` by `side` pixels; none where it cannot be made.
        /// Called on the installing thread.
        std::function<std::optional<std::string>(int side)> render;
    };

    /// What a version's manifest says of it (InstallManifest.h).
    using ManifestFacts = InstallManifest::Facts;
    static ManifestFacts readManifest(const std::filesystem::path& manifest) { return InstallManifest::read(manifest); }

    explicit InstallTree(std::filesystem::path root, std::filesystem::path binFolder,
                         std::filesystem::path applicationsFolder);
    /// The tree of this user: from `XDG_DATA_HOME` (or `HOME`/.local/share) and `HOME`/.local/bin.
    static InstallTree ofThisUser();

    const std::filesystem::path& root() const noexcept { return root_; }
    std::filesystem::path versions() const { return root_ / "versions"; }
    std::filesystem::path current() const { return root_ / "current"; }
    /// The program as the launcher starts it: through `current`.
    std::filesystem::path program() const { return current() / "bin" / "orvane"; }
    std::filesystem::path launcher() const { return bin_ / "orvane"; }
    std::filesystem::path desktopFile() const { return applications_ / "orvane.desktop"; }
    /// The hicolor icon theme of this user: `icons/hicolor` beside the applications folder.
    std::filesystem::path iconTheme() const { return applications_.parent_path() / "icons" / "hicolor"; }

    /// The icon each commit places with the desktop file; without one the desktop file names none.
    void setIcon(Icon icon) { icon_ = std::move(icon); }

    /// The folder name of a version: its marketing version and build ("0.1.1-2").
    static std::string folderName(const AppVersion& version);

    /// A new, empty staging folder (mode 0700) below `versions()`, after removing older ones.
    std::expected<std::filesystem::path, std::string> makeStaging() const;
    /// Nothing when `staging` holds a complete program of `expected`: an executable `bin/orvane`
    /// and a manifest whose version and build are `expected`; else why not.
    static std::optional<std::string> checkUnpacked(const std::filesystem::path& staging, const AppVersion& expected) {
        return InstallManifest::checkUnpacked(staging, expected);
    }
    /// The current version's manifest when it is a copy of `identifier` newer than `version`. Whoever
    /// installs `version` keeps such a copy: when it carries the same update key it opens instead,
    /// otherwise it stays untouched and nothing is installed.
    std::optional<ManifestFacts> newerCurrent(std::string_view identifier, const AppVersion& version) const;
    /// Makes `staging` the version folder of `version` and the current one; then puts the launcher
    /// link, the icon and the desktop file in place (each replaced by one rename). Nothing on
    /// success, else why not (and `current` is as it was unless the failure came after the swap,
    /// which the text then says). An icon that cannot be placed is no failure: the desktop file
    /// then names none.
    std::optional<std::string> commit(const std::filesystem::path& staging, const AppVersion& version) const;

private:
    std::optional<std::string> placeLauncher() const;
    /// Whether the icon went in place (false without one), or why it did not.
    std::expected<bool, std::string> placeIcon() const;

    std::filesystem::path root_;
    std::filesystem::path bin_;
    std::filesystem::path applications_;
    std::optional<Icon> icon_;
};

} // namespace ov::updates
