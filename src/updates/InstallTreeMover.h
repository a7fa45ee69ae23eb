#pragma once

#include "core/logging/LogSink.h"
#include "core/peer/AppVersion.h"
#include "ports/system/SystemPorts.h"
#include "updates/engine/InstallTree.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::updates {

/// Installs a copy of the program that runs from elsewhere (an unpacked download, say) into this
/// user's install tree, the place the program counts as installed in: the program, its manifest and
/// the files it reads beside the manifest are copied into a staging folder that becomes the version
/// folder in one rename, the copy becomes the current version, `~/.local/bin/orvane` and the desktop
/// file start it, it opens once this process has ended, and this process quits. A copy that fails
/// half-way leaves nothing behind. A newer version that is already current, with the same update
/// key, is kept and opens instead; a program already in the tree opens itself again. The copy the
/// program was started from stays where it is (a build tree or an unpacked archive is the user's to
/// remove, and it may be the only copy of a build). Logs in the category `app`.
class InstallTreeMover final : public ApplicationMover {
public:
    struct Environment {
        /// The running program file and its manifest.
        std::filesystem::path program;
        std::filesystem::path manifest;
        /// The names of the files the program reads beside its manifest while it runs (its
        /// acknowledgements, say): each one there is copied beside the copy's manifest.
        std::vector<std::string> dataFiles;
        std::string identifier;
        AppVersion version;
        InstallTree tree = InstallTree::ofThisUser();
        /// Other running copies of this program (their process ids), this process left out.
        std::function<std::vector<std::int32_t>()> otherCopies;
        /// Has the program at the path start once this process has ended; throws on failure.
        std::function<void(const std::filesystem::path&)> openAfterExit;
        /// Quits this process without asking; returns once the quit was asked for.
        std::function<asio::awaitable<void>()> quit;
    };

    InstallTreeMover(Environment environment, std::shared_ptr<LogSink> log);

    asio::awaitable<bool> isAlreadyInInstalledPlace() override;
    /// Throws `ApplicationMoveError`: `anotherCopyRunning`, `notCopied` or `notReopened`.
    asio::awaitable<void> moveToInstalledPlace() override;

    /// Whether `path`, its links resolved, lies below `folder` (never the folder itself).
    static bool contains(const std::filesystem::path& folder, const std::filesystem::path& path);

private:
    /// The tree's current version when it is this program at a newer version; with whether its
    /// manifest carries the same update key as this one.
    struct Newer {
        AppVersion version;
        bool isSignedLikeThis = false;
    };
    std::optional<Newer> newerCurrent() const;
    void placeCopy() const;

    Environment environment_;
    std::shared_ptr<LogSink> log_;
};

} // namespace ov::updates
