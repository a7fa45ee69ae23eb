#pragma once

#include "core/peer/AppVersion.h"
#include "core/time/WallClockDate.h"

#include <functional>
#include <optional>

namespace ov {

/// The state of the application's own update as the interface and the policies see it. The four
/// cases about an offered update carry its version; a failure says which step failed.
class UpdateStatus {
public:
    enum class Kind { available, downloading, readyToInstall, installing, disabled, notChecked, checking, upToDate, failed };
    /// The step a failed update stopped at: the check of the feed, the download of the update's
    /// archive, the archive's verification (its signature or its contents were refused), or the
    /// install. The policies treat every failure alike; only the words a person reads differ.
    enum class Failure { check, download, refused, install };

    static UpdateStatus available(AppVersion version) { return {Kind::available, std::move(version)}; }
    static UpdateStatus downloading(AppVersion version) { return {Kind::downloading, std::move(version)}; }
    static UpdateStatus readyToInstall(AppVersion version) { return {Kind::readyToInstall, std::move(version)}; }
    static UpdateStatus installing(AppVersion version) { return {Kind::installing, std::move(version)}; }
    static UpdateStatus disabled() { return {Kind::disabled, std::nullopt}; }
    static UpdateStatus notChecked() { return {Kind::notChecked, std::nullopt}; }
    static UpdateStatus checking() { return {Kind::checking, std::nullopt}; }
    static UpdateStatus upToDate() { return {Kind::upToDate, std::nullopt}; }
    static UpdateStatus failed(Failure failure = Failure::check) { return {Kind::failed, std::nullopt, failure}; }

    Kind kind() const noexcept { return kind_; }
    /// The failed step; `check` for every case but `failed`.
    Failure failure() const noexcept { return failure_; }
    const std::optional<AppVersion>& offeredVersion() const noexcept { return version_; }
    bool isBusy() const noexcept {
        return kind_ == Kind::downloading || kind_ == Kind::installing || kind_ == Kind::checking;
    }

    bool operator==(const UpdateStatus&) const = default;

private:
    UpdateStatus(Kind kind, std::optional<AppVersion> version, Failure failure = Failure::check)
        : kind_(kind), version_(std::move(version)), failure_(failure) {}
    Kind kind_;
    std::optional<AppVersion> version_;
    Failure failure_;
};

/// Whether a computer is connected to the display, and whether it is updating itself.
enum class ComputerPresence { none, updating, present };

struct UnattendedUpdateFacts {
    UpdateStatus status = UpdateStatus::notChecked();
    ComputerPresence computers = ComputerPresence::none;
    bool isSetupOpen = false;
    bool isScreenAsleep = false;
    bool installsWithoutAuthorization = false;
    std::optional<WallClockDate> lastInstallAttempt;

    bool operator==(const UnattendedUpdateFacts&) const = default;
};

class UnattendedUpdateDecision {
public:
    enum class Kind { waitUntil, none, download, install, check };

    static UnattendedUpdateDecision waitUntil(WallClockDate date) { return {Kind::waitUntil, date}; }
    static UnattendedUpdateDecision none() { return {Kind::none, {}}; }
    static UnattendedUpdateDecision download() { return {Kind::download, {}}; }
    static UnattendedUpdateDecision install() { return {Kind::install, {}}; }
    static UnattendedUpdateDecision check() { return {Kind::check, {}}; }

    Kind kind() const noexcept { return kind_; }
    /// The date to decide again at; meaningful for `waitUntil` only.
    WallClockDate date() const noexcept { return date_; }

    bool operator==(const UnattendedUpdateDecision&) const = default;

private:
    UnattendedUpdateDecision(Kind kind, WallClockDate date) : kind_(kind), date_(date) {}
    Kind kind_;
    WallClockDate date_;
};

/// When a display that nobody is using (no computer, no set-up open, screen asleep) may download
/// and install its own update without asking anyone. It never asks for a check itself.
struct UnattendedUpdatePolicy {
    /// The least time between two install attempts (6 h).
    static constexpr double installRetryDelay = 21'600.0;
    /// The delay the application hands on when it quits for an update, in seconds.
    static constexpr double reopenDelay = 60.0;

    static UnattendedUpdateDecision decide(const UnattendedUpdateFacts& facts, WallClockDate now);
};

/// The short follow-up that runs when a connected computer updates itself, so that the display
/// takes its own update in the same window: at most one check, one download and one install, given
/// up 20 s after the start when nothing was found and 180 s after it in any case. A failed status
/// counts as up to date: the follow checks once after a failure an earlier attempt left behind.
struct ComputerUpdateFollow {
    static constexpr double checkBound = 20.0;
    static constexpr double holdBound = 180.0;

    WallClockDate startedAt;
    bool hasAskedCheck = false;
    bool hasSeenCheck = false;
    bool hasFoundUpdate = false;
    bool hasAskedDownload = false;
    bool hasAskedInstall = false;

    explicit ComputerUpdateFollow(WallClockDate started) : startedAt(started) {}

    WallClockDate deadline() const noexcept { return startedAt.addingSeconds(hasFoundUpdate ? holdBound : checkBound); }
    /// None when the follow has nothing more to ask for now: it is over or must not act.
    std::optional<UnattendedUpdateDecision> next(const UnattendedUpdateFacts& facts, WallClockDate now);

    bool operator==(const ComputerUpdateFollow&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::UpdateStatus> {
    std::size_t operator()(const ov::UpdateStatus& status) const noexcept;
};
template <>
struct std::hash<ov::UnattendedUpdateFacts> {
    std::size_t operator()(const ov::UnattendedUpdateFacts& facts) const noexcept;
};
template <>
struct std::hash<ov::UnattendedUpdateDecision> {
    std::size_t operator()(const ov::UnattendedUpdateDecision& decision) const noexcept;
};
template <>
struct std::hash<ov::ComputerUpdateFollow> {
    std::size_t operator()(const ov::ComputerUpdateFollow& follow) const noexcept;
};
