/*
 * Copies the running program into the user's install tree, has the right copy open after exit, and
 * quits. A move takes one of three routes: the program is already in the tree, the tree's current
 * version is newer, or a copy has to be placed. Placing fills a staging folder, has the tree check
 * and commit it, then clears the staging folder whatever the result. Refusals are logged and
 * thrown before the quit is asked for, so a refused move leaves this process running.
 */
#include "updates/InstallTreeMover.h"

#include "platform/commands/ProcessRun.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <fmt/format.h>
#include <utility>
#include <vector>

namespace ov::updates {

namespace fs = std::filesystem;

namespace {

constexpr auto moverLog = LogCategory::app;
constexpr std::string_view installFolder = "the install folder";

/// The components of `path` with its links resolved as far as it exists.
std::vector<fs::path> resolvedParts(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    // On failure the path is only tidied as text: `..` is folded and links stay unresolved.
    if (error) {
        resolved = path.lexically_normal();
    }
    return {resolved.begin(), resolved.end()};
}

/// Where the tool that copies a program without its debug information is, when this machine has it.
constexpr std::string_view objcopyTool = "/usr/bin/objcopy";
/// Long enough for a program of hundreds of megabytes on a slow disk.
constexpr auto stripLimit = TimeSpan::seconds(120);

/// Copies the program without its debug information (a person keeps the program, not what a
/// debugger reads: tens of megabytes instead of hundreds), keeping its permissions. False, with
/// nothing left at `to`, where this machine has no objcopy or it failed; the caller then copies the
/// file as it is.
bool copyWithoutDebugInformation(const fs::path& from, const fs::path& to, LogSink& log) {
    std::error_code error;
    if (!fs::exists(objcopyTool, error)) {
        log.info(moverLog, "this machine has no objcopy: the program is copied with its debug information");
        return false;
    }
    try {
        CommandInvocation invocation;
        invocation.executable = std::string(objcopyTool);
        invocation.arguments = {"--strip-debug", from.string(), to.string()};
        invocation.timeout = stripLimit;
        const auto output = ProcessRun::execute(invocation);
        if (output.status != 0) {
            // Thrown to reach the handler below, which warns and removes partial output for all
            // failures of this block, including a status of the source that cannot be read.
            throw std::runtime_error(fmt::format("objcopy ended with status {}: {}", output.status, output.standardError));
        }
        fs::permissions(to, fs::status(from).permissions(), error);
        if (error) {
            throw std::runtime_error("its permissions could not be set: " + error.message());
        }
    } catch (const std::exception& failure) {
        log.warning(moverLog, fmt::format("the program could not be copied without its debug information ({}); it is "
                                          "copied as it is",
                                          failure.what()));
        // The caller's fs::copy_file does not overwrite, so a partial file left here would make
        // the plain copy fail too.
        fs::remove(to, error);
        return false;
    }
    log.info(moverLog, fmt::format("the program was copied without its debug information: {} MB",
                                   fs::file_size(to, error) / 1'000'000));
    return true;
}

} // namespace

InstallTreeMover::InstallTreeMover(Environment environment, std::shared_ptr<LogSink> log)
    : environment_(std::move(environment)), log_(std::move(log)) {}

bool InstallTreeMover::contains(const fs::path& folder, const fs::path& path) {
    const auto outer = resolvedParts(folder);
    const auto inner = resolvedParts(path);
    // Comparing whole components keeps /t/versions-old/x out of /t/versions, where a text prefix
    // would let it in. For /t/versions (3 parts) and /t/versions/2/bin (5 parts) the first three
    // match, so the result is true. The size test comes first: it rules out equal paths and keeps
    // std::equal from reading past the end of inner.
    return outer.size() < inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

asio::awaitable<bool> InstallTreeMover::isAlreadyInInstalledPlace() {
    co_return contains(environment_.tree.versions(), environment_.program);
}

std::optional<InstallTreeMover::Newer> InstallTreeMover::newerCurrent() const {
    const auto current = environment_.tree.newerCurrent(environment_.identifier, environment_.version);
    if (!current) {
        return std::nullopt;
    }
    const auto own = InstallTree::readManifest(environment_.manifest);
    // Two manifests that both lack a key do not count as signed alike: this program's key must
    // exist before the two are compared.
    return Newer{*current->version, own.updateKey && current->updateKey == own.updateKey};
}

void InstallTreeMover::placeCopy() const {
    const auto& tree = environment_.tree;
    // Throws on every call, which is why *staging can be read right after the check that calls it.
    auto fail = [this](const std::string& why) {
        log_->warning(moverLog, fmt::format("the app could not be copied into {}: {}", installFolder, why));
        throw ApplicationMoveError(ApplicationMoveFailure::notCopied);
    };
    const auto staging = tree.makeStaging();
    if (!staging) {
        fail(staging.error());
    }
    const auto unpacked = *staging / "unpacked";
    const auto data = unpacked / "share" / "orvane";
    // The program and its manifest always; a data file only where this copy has it.
    std::vector<std::pair<fs::path, fs::path>> copies{{environment_.program, unpacked / "bin" / "orvane"},
                                                      {environment_.manifest, data / "orvane-manifest.json"}};
    const auto beside = environment_.manifest.parent_path();
    for (const auto& name : environment_.dataFiles) {
        std::error_code absent;
        if (fs::exists(beside / name, absent)) {
            copies.emplace_back(beside / name, data / name);
        }
    }
    // From here on failures are collected instead of thrown, because the staging folder has to be
    // removed first. The first one is kept, and the remaining copies, the check and the commit are
    // then skipped.
    std::optional<std::string> failed;
    std::error_code error;
    fs::create_directories(unpacked / "bin", error);
    if (!error) {
        fs::create_directories(data, error);
    }
    if (error) {
        failed = fmt::format("{} cannot be made: {}", unpacked.string(), error.message());
    }
    for (const auto& [from, to] : copies) {
        if (failed) {
            break;
        }
        // Only the program goes through objcopy; a false result falls through to the plain copy
        // below.
        if (from == environment_.program && copyWithoutDebugInformation(from, to, *log_)) {
            continue;
        }
        fs::copy_file(from, to, error);
        if (error) {
            failed = fmt::format("{} cannot be copied: {}", from.string(), error.message());
        }
    }
    if (!failed) {
        // The check precedes the commit, so an unpacked folder it refuses is not committed. Both
        // calls give a reason on failure and nothing on success.
        if (auto refused = InstallTree::checkUnpacked(unpacked, environment_.version)) {
            failed = refused;
        } else if (auto uncommitted = tree.commit(unpacked, environment_.version)) {
            failed = uncommitted;
        }
    }
    std::error_code ignored;
    // Runs after success and failure alike, and before fail throws. An error while clearing up
    // does not change the outcome.
    fs::remove_all(*staging, ignored);
    if (failed) {
        fail(*failed);
    }
}

asio::awaitable<void> InstallTreeMover::moveToInstalledPlace() {
    // An unset otherCopies skips this test.
    if (environment_.otherCopies && !environment_.otherCopies().empty()) {
        log_->warning(moverLog, "another copy of the app is running, so this one stays where it is");
        throw ApplicationMoveError(ApplicationMoveFailure::anotherCopyRunning);
    }
    std::string description(installFolder);
    // The copy that opens: the tree's current version, or this very program when it is in the tree.
    auto destination = environment_.tree.program();
    if (contains(environment_.tree.versions(), environment_.program)) {
        description = "the install folder it was moved into";
        // The tree's current version may be a different one, so the running program's own path is
        // opened and nothing is copied.
        destination = environment_.program;
    } else if (const auto newer = newerCurrent()) {
        if (!newer->isSignedLikeThis) {
            log_->warning(moverLog, fmt::format("{} holds a newer copy that is not signed like this one; it stays "
                                                "untouched",
                                                installFolder));
            throw ApplicationMoveError(ApplicationMoveFailure::notCopied);
        }
        log_->info(moverLog, fmt::format("{} holds a newer copy ({}), which opens instead", installFolder,
                                         newer->version.description()));
    } else {
        // Throws when the copy fails, so the opening below is arranged only for a committed
        // version.
        placeCopy();
    }
    try {
        // Has to precede the quit, since this process arranges the launch. If it throws, a copy
        // placed above stays in the tree and this process keeps running.
        environment_.openAfterExit(destination);
    } catch (const std::exception& failure) {
        log_->error(moverLog, fmt::format("the copy in {} could not be set to open: {}", description, failure.what()));
        throw ApplicationMoveError(ApplicationMoveFailure::notReopened);
    }
    log_->info(moverLog, fmt::format("the app in {} opens once this process has quit", description));
    co_await environment_.quit();
}

} // namespace ov::updates
