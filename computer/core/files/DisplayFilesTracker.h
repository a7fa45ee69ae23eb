#pragma once

#include "core/analytics/AccountFilesAnalytics.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/files/FilePath.h"
#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <string>

namespace ov {

/// One display in the computer's files list.
struct FilesDisplayRow {
    InstallationID id;
    std::string name;
    DisplayFilesState state = DisplayFilesState::notConnected;
    bool isTouchDisplay = false;

    friend bool operator==(const FilesDisplayRow&, const FilesDisplayRow&) = default;
};

/// What the computer knows about a display for its files.
struct DisplayFilesRoute {
    std::optional<ConnectionID> connection; ///< absent while not connected
    std::optional<bool> sharesFiles;        ///< absent until known; false for software too old
    std::optional<bool> sharing;            ///< the display shares its files with computers now
    bool isLinked = false;                  ///< files are asked for and dialled only while linked
    bool isTouchDisplay = false;

    friend bool operator==(const DisplayFilesRoute&, const DisplayFilesRoute&) = default;
};

/// How the display's files connection last went.
class FilesConnectionOutcome {
public:
    enum class Kind { answered, failed, opening, identityChanged, closed };

    static constexpr FilesConnectionOutcome answered(FilesAccess access) noexcept { return {Kind::answered, access, {}}; }
    static constexpr FilesConnectionOutcome failed(MonotonicInstant at) noexcept {
        return {Kind::failed, FilesAccess::allowed, at};
    }
    static constexpr FilesConnectionOutcome opening() noexcept { return {Kind::opening, FilesAccess::allowed, {}}; }
    static constexpr FilesConnectionOutcome identityChanged() noexcept {
        return {Kind::identityChanged, FilesAccess::allowed, {}};
    }
    static constexpr FilesConnectionOutcome closed() noexcept { return {Kind::closed, FilesAccess::allowed, {}}; }

    constexpr Kind kind() const noexcept { return kind_; }
    constexpr bool isAnswer(FilesAccess access) const noexcept { return kind_ == Kind::answered && access_ == access; }
    constexpr std::optional<FilesAccess> access() const noexcept {
        return kind_ == Kind::answered ? std::optional(access_) : std::nullopt;
    }
    constexpr std::optional<MonotonicInstant> failedAt() const noexcept {
        return kind_ == Kind::failed ? std::optional(at_) : std::nullopt;
    }

    friend constexpr bool operator==(const FilesConnectionOutcome&, const FilesConnectionOutcome&) = default;

private:
    constexpr FilesConnectionOutcome(Kind kind, FilesAccess access, MonotonicInstant at) noexcept
        : kind_(kind), access_(access), at_(at) {}

    Kind kind_;
    FilesAccess access_; ///< `allowed` unless answered, so equal outcomes compare equal
    MonotonicInstant at_; ///< zero unless failed
};

/// A request to ask the display for access, not yet delivered.
struct PendingFilesAsk {
    FilesAskTrigger trigger = FilesAskTrigger::switchTurnedOn;
    MonotonicInstant expiresAt;

    friend constexpr bool operator==(const PendingFilesAsk&, const PendingFilesAsk&) = default;
};

/// Follows one display's files: what is known of it, how its files connection went, when to dial
/// that connection, a pending request to ask for access, and the files state shown for it. A
/// failed dial waits `retryDelay`; a denial blocks dialling until the user asks again; an ask
/// lives `askWindow` unless it is sent first. Reads no clock: the caller arms a timer for
/// `nextDeadline`.
class DisplayFilesTracker {
public:
    static constexpr TimeSpan retryDelay = TimeSpan::seconds(30);
    static constexpr TimeSpan askWindow = TimeSpan::seconds(10);

    DisplayFilesTracker() = default;

    void follow(const DisplayFilesRoute& route);
    void ask(FilesAskTrigger trigger, MonotonicInstant at);
    void expireAsk(MonotonicInstant at);
    void dialStarted();
    /// An ask to send on the open connection now, when present.
    std::optional<FilesAskTrigger> record(const FilesConnectionOutcome& outcome);
    void askSent() { pendingAsk_.reset(); }
    void dropAsk() { pendingAsk_.reset(); }
    bool shouldDial(bool isEnabled, MonotonicInstant at) const noexcept;

    bool holdsConnection() const noexcept;
    std::optional<MonotonicInstant> nextDeadline() const noexcept;
    DisplayFilesState state() const noexcept;

    const DisplayFilesRoute& route() const noexcept { return route_; }
    const std::optional<FilesConnectionOutcome>& outcome() const noexcept { return outcome_; }
    const std::optional<ConnectionID>& outcomeConnection() const noexcept { return outcomeConnection_; }
    bool isDeniedUntilAskAgain() const noexcept { return isDeniedUntilAskAgain_; }
    const std::optional<PendingFilesAsk>& pendingAsk() const noexcept { return pendingAsk_; }

    friend bool operator==(const DisplayFilesTracker&, const DisplayFilesTracker&) = default;

private:
    DisplayFilesRoute route_;
    std::optional<FilesConnectionOutcome> outcome_;
    std::optional<ConnectionID> outcomeConnection_;
    bool isDeniedUntilAskAgain_ = false;
    std::optional<PendingFilesAsk> pendingAsk_;
};

} // namespace ov

template <>
struct std::hash<ov::FilesDisplayRow> {
    std::size_t operator()(const ov::FilesDisplayRow& r) const noexcept {
        return ov::hashValues(r.id, r.name, ov::toToken(r.state), r.isTouchDisplay);
    }
};
template <>
struct std::hash<ov::DisplayFilesRoute> {
    std::size_t operator()(const ov::DisplayFilesRoute& r) const noexcept {
        return ov::hashValues(r.connection, r.sharesFiles, r.sharing, r.isLinked, r.isTouchDisplay);
    }
};
template <>
struct std::hash<ov::FilesConnectionOutcome> {
    std::size_t operator()(const ov::FilesConnectionOutcome& o) const noexcept {
        return ov::hashValues(static_cast<int>(o.kind()), o.access() ? static_cast<int>(*o.access()) : -1, o.failedAt());
    }
};
template <>
struct std::hash<ov::PendingFilesAsk> {
    std::size_t operator()(const ov::PendingFilesAsk& a) const noexcept {
        return ov::hashValues(ov::toToken(a.trigger), a.expiresAt);
    }
};
template <>
struct std::hash<ov::DisplayFilesTracker> {
    std::size_t operator()(const ov::DisplayFilesTracker& t) const noexcept {
        return ov::hashValues(t.route(), t.outcome(), t.outcomeConnection(), t.isDeniedUntilAskAgain(), t.pendingAsk());
    }
};
