#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov::updates {

/// One update the feed offers, as the feed states it.
struct FeedItem {
    /// The machine-readable version: the build number, as text.
    std::string version;
    /// The version a person reads ("0.1.1").
    std::string displayVersion;
    /// The archive's https address; empty for an information-only item.
    std::string url;
    /// The archive's length in bytes as the feed states it.
    std::uint64_t length = 0;
    /// The archive's Ed25519 signature, standard base64.
    std::string signature;
    /// The item only tells of a release and offers nothing to install.
    bool isInformationOnly = false;

    bool operator==(const FeedItem&) const = default;
};

/// Where a found update stands when the engine reports it.
enum class ItemStage { notDownloaded, downloaded, installing };

/// The answers a user driver gives the engine.
enum class UserChoice { install, dismiss };

/// A failure the engine reports: its domain, a numeric code and a sentence.
struct EngineError {
    std::string domain;
    int code = 0;
    std::string description;
};

/// The engine's own error domain and codes.
namespace engineErrors {
inline constexpr std::string_view domain = "orvane.updates";
/// A check found no newer update (reported through the not-found calls as well).
inline constexpr int noUpdateFound = 1001;
inline constexpr int feedUnreachable = 2001;
inline constexpr int feedUnreadable = 2002;
inline constexpr int downloadFailed = 3001;
inline constexpr int signatureRejected = 3002;
inline constexpr int archiveRejected = 3003;
inline constexpr int installFailed = 4001;
inline constexpr int engineCannotStart = 5001;
} // namespace engineErrors

/// What the engine asks a person, or tells one; the application answers without a window. Every
/// call arrives on the main thread. A reply may be kept and answered later, at most once; a reply
/// dropped unanswered leaves the update where it stands.
class UpdateUserDriver {
public:
    using Reply = std::function<void(UserChoice)>;
    using Trigger = std::function<void()>;

    virtual ~UpdateUserDriver() = default;
    /// A check asked for through `checkForUpdates` has begun.
    virtual void checkStarted() = 0;
    virtual void updateFound(const FeedItem& item, ItemStage stage, Reply reply) = 0;
    virtual void updateNotFound(const EngineError& error) = 0;
    virtual void updaterError(const EngineError& error) = 0;
    virtual void downloadStarted() = 0;
    virtual void expectedDownloadLength(std::uint64_t bytes) = 0;
    virtual void extractionStarted() = 0;
    /// The update is downloaded, verified and unpacked: *install* puts it in place and relaunches.
    virtual void readyToInstallAndRelaunch(Reply reply) = 0;
    /// The engine puts the update in place; `retry` retries ending the application.
    virtual void installing(bool applicationTerminated, Trigger retry) = 0;
    /// The update was dropped: nothing more happens in this cycle.
    virtual void installationDismissed() = 0;
};

/// What the engine tells its owner beside the user driver; main thread.
class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;
    /// The https address of the feed.
    virtual std::string feedAddress() = 0;
    virtual void didNotFindUpdate(const EngineError& error) = 0;
    /// The update would be installed when the application quits; true: the delegate keeps
    /// `installNow` and may call it to install at once.
    virtual bool willInstallOnQuit(const FeedItem& item, std::function<void()> installNow) = 0;
    /// The engine relaunches the application now.
    virtual void willRelaunch() = 0;
    virtual void didAbort(const EngineError& error) = 0;
};

/// The update engine the controller drives: checks, downloads, verifies, installs. Main thread.
class UpdateEngine {
public:
    virtual ~UpdateEngine() = default;
    /// Starts the engine once; the reason it cannot start otherwise.
    virtual std::optional<EngineError> start() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool checks) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool downloads) = 0;
    /// False while a check or an update is under way.
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
};

/// Makes the engine for a driver and a delegate, both of which outlive it.
using UpdateEngineFactory = std::function<std::unique_ptr<UpdateEngine>(UpdateUserDriver&, UpdateEngineDelegate&)>;

} // namespace ov::updates
