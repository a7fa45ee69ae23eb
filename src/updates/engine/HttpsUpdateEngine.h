#pragma once

#include "core/concurrency/MainQueue.h"
#include "core/logging/LogSink.h"
#include "core/peer/AppVersion.h"
#include "updates/engine/ArchiveSignature.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/engine/HttpsFetch.h"
#include "updates/engine/InstallTree.h"
#include "updates/engine/UpdateEngine.h"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ov::updates {

/// The update engine of this program: it reads the feed over https, picks the newest item that is
/// newer than the running version, and on the driver's word downloads its archive (bounded by the
/// length the feed states), checks the archive's Ed25519 signature against the program's public key
/// before anything reads it as an archive, unpacks it into a staging folder of the install tree,
/// checks that it holds a program of the announced version, and on the driver's second word makes it
/// the current version and relaunches the program from the tree. A current version that is newer
/// than the update (an older copy run from elsewhere found its own update) is kept: with the same
/// update key it opens instead, without it it stays untouched and the install fails.
///
/// Threads: every call and every driver and delegate call is on the main thread; the network and
/// disk work runs on one worker thread at a time, and a scheduler thread asks for the automatic
/// checks. Destroying the engine (on the main thread) stops the work, joins both threads and drops
/// whatever they would still report.
class HttpsUpdateEngine final : public UpdateEngine {
public:
    struct Options {
        AppVersion running;
        /// The running program's identifier, as its manifest holds it.
        std::string identifier;
        /// The engine's public key, base64, as the program's manifest holds it.
        std::string publicKey;
        InstallTree tree = InstallTree::ofThisUser();
        FetchLimits feedLimits{std::uint64_t{1} << 20, std::chrono::seconds(30), std::chrono::seconds(120)};
        /// The archive's bound; an item that states a larger length is refused before its download.
        FetchLimits archiveLimits{std::uint64_t{1} << 30, std::chrono::seconds(30), std::chrono::seconds(3600)};
        ArchiveUnpacker unpacker;
        std::chrono::seconds firstCheckDelay{60};
        std::chrono::seconds checkInterval{24 * 3600};
        /// Has the program at the path start once this process ended, then quits this one; false
        /// when the start could not be arranged (nothing quits then).
        std::function<bool(const std::filesystem::path& program)> relaunch;
    };

    HttpsUpdateEngine(Options options, MainQueue& main, UpdateUserDriver& driver, UpdateEngineDelegate& delegate,
                      std::shared_ptr<LogSink> log);
    ~HttpsUpdateEngine() override;

    std::optional<EngineError> start() override;
    bool automaticallyChecks() const override { return automaticChecks_; }
    void setAutomaticallyChecks(bool checks) override;
    bool automaticallyDownloads() const override { return false; }
    /// This engine never downloads without the driver's word.
    void setAutomaticallyDownloads(bool) override {}
    bool canCheckForUpdates() const override { return isStarted_ && !isBusy_; }
    void checkForUpdates() override { check(true); }

private:
    class Answer;
    struct Found {
        FeedItem item;
        AppVersion version;
    };

    void check(bool askedFor);
    void checked(bool askedFor, std::expected<std::optional<Found>, EngineError> result);
    void download(Found found);
    void downloaded(Found found, std::filesystem::path staging, std::optional<EngineError> failure);
    void install(Found found, std::filesystem::path staging);
    void installed(std::optional<EngineError> failure);
    void relaunch();
    void endCycle(const std::optional<std::filesystem::path>& staging);
    /// Runs `work` on the worker thread (after the previous work ended).
    void onWorker(std::function<void(std::stop_token)> work);
    /// Runs `work` on the main thread unless the engine is gone by then.
    void post(std::function<void(HttpsUpdateEngine&)> work);
    std::function<void(UserChoice)> answer(std::function<void(HttpsUpdateEngine&, UserChoice)> choose);
    void schedule(std::stop_token stop);

    Options options_;
    MainQueue& main_;
    UpdateUserDriver& driver_;
    UpdateEngineDelegate& delegate_;
    std::shared_ptr<LogSink> log_;
    std::optional<ArchiveKey> key_;
    bool isStarted_ = false;
    bool isBusy_ = false;
    bool automaticChecks_ = false;
    std::shared_ptr<HttpsUpdateEngine*> self_;
    std::mutex scheduleMutex_;
    std::condition_variable_any scheduleChanged_;
    bool schedulesChecks_ = false;
    std::jthread worker_;
    std::jthread scheduler_;
};

} // namespace ov::updates
