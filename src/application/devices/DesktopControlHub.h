#pragma once

#include "application/stage/DesktopControlAnswers.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/Task.h"
#include "core/identity/Identifier.h"
#include "core/logging/ComputerLogs.h"
#include "core/input/DesktopInputEvent.h"
#include "core/time/MonotonicInstant.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/input/DesktopControlApprovalStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov {

class ClockService;
class DesktopControlApprovalStore;
class DesktopControlBoard;
class DesktopInputPoster;
class InputPostingPermission;
class LogSink;

/// Lets one computer at a time control this machine's desktop: its input is posted here as system
/// events while its window shows in picture in picture.
///
/// Promises: a computer controls the desktop only over a sealed connection, and only after the user
/// approved it: an approval remembered from before counts only for a key the computer proved in its
/// session (a files connection's proof), and only such a key's approval is remembered; a key it
/// merely stated is asked about as if the computer were new. Control lasts only while the permission
/// to post input is granted; only input from the claim's own connection is posted. At most one claim exists; other
/// computers that ask meanwhile are told `heldByOther` and, when the claim ends, `off`. A claim
/// waits at most 120 s for the approval and the grant, and ends on the computer's cancel, the
/// user's refusal, a lost permission, a lock of this machine's screen, its session's release or
/// its window's return to full screen; every end hands the release of the keys and buttons held on
/// this machine to the poster before the computer is told, so it goes ahead of any later input. The stage facade reaches it as the answers to its question.
///
/// The question the stage shows names the claim it asks about (`DesktopControlAsk`: its number, the
/// computer's name and the fingerprint of its key), and only an answer naming the claim that waits
/// counts: a yes given to a claim that has ended, or to an earlier claim of a computer that took the
/// same name, grants nothing, and the new claim is asked about afresh.
///
/// However fast a computer asks and stops, the stage changes at most once a `claimPace`: an ask
/// that would make a new claim sooner after the last one was made is held (one per computer, the
/// latest) and taken up when the pace allows; a stop takes it back. Each ask and stop is thus a
/// few steps on the hub, and the windows and the question on the main thread are not driven by the
/// computer's rate. The counts of the end's log line are what the poster took to post, in order,
/// and what it or the hub refused.
///
/// A yes can be taken back: forgetting a computer (or every computer, on a reset of every setting)
/// drops its remembered approval and ends the control it holds on that approval at once, released
/// and told like any other end; its next request is asked about again.
class DesktopControlHub final : public Actor,
                                public DesktopControlAnswers,
                                public std::enable_shared_from_this<DesktopControlHub> {
public:
    using Tell = std::function<void(DesktopControlStatus)>;

    static constexpr TimeSpan permissionWait = TimeSpan::seconds(120);
    static constexpr TimeSpan waitingCheck = TimeSpan::seconds(1);
    static constexpr TimeSpan activeCheck = TimeSpan::seconds(5);
    /// The least time between two claims.
    static constexpr TimeSpan claimPace = TimeSpan::seconds(1);

    static std::shared_ptr<DesktopControlHub> make(const asio::any_io_executor& executor,
                                                   std::shared_ptr<DesktopInputPoster> poster,
                                                   std::shared_ptr<InputPostingPermission> permission,
                                                   std::shared_ptr<DesktopControlApprovalStore> approvals,
                                                   std::shared_ptr<DesktopControlBoard> board,
                                                   std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

    /// The logs of the computers whose sessions are live: the lines a computer's messages cause
    /// here go through its own log.
    ComputerLogs& computerLogs() noexcept { return computerLogs_; }
    /// The computers the person approved to control this desktop, each as its claim is approved:
    /// by the person's yes, or by an earlier approval of the key it proved. From any task.
    AsyncQueue<InstallationID> personApprovals() { return personApprovals_.makeStream(); }
    /// Starts following the stage placements; only the first call does anything.
    void start();
    /// The computer asks to start or stop controlling the desktop, over a sealed session (its
    /// session refuses any other). `statedKey` is the identity key the computer named inside it,
    /// none when it named none (it is then told `off`: there is nothing to approve); `provenKey` is
    /// the key a files connection proved in the same session, none when none did. Only a proven key that
    /// is the stated one finds an earlier approval. `tell` hands a status to the computer's session
    /// and is called on the hub.
    asio::awaitable<void> request(bool active, InstallationID computer, std::string name, ConnectionID connection,
                                  std::optional<PeerIdentityKey> statedKey, std::optional<PeerIdentityKey> provenKey,
                                  bool isLocked, Tell tell);
    void post(std::vector<DesktopInputEvent> events, InstallationID from, ConnectionID on);
    /// The user's answer to the question on the stage about claim `claim`: approves the computer
    /// (remembered when its key was proven) and lets the system ask for the permission, or
    /// refuses. Nothing happens unless that claim is the one waiting for the answer.
    asio::awaitable<void> answerPermission(std::int64_t claim, bool allows) override;
    /// The computer's session no longer serves desktop control on that connection (none: on any).
    void release(InstallationID computer, std::optional<ConnectionID> connection);
    /// This machine's screen locked while the computer's session ran.
    void locked(InstallationID computer);
    /// The computers whose approval is remembered, in stored order.
    asio::awaitable<std::vector<DesktopControlApproval>> approvedComputers();
    /// Drops the approval of the computer with this key; a claim it holds on an approval ends.
    asio::awaitable<void> forget(PeerIdentityKey key);
    /// Drops every approval, as a reset of every setting does; a claim held on an approval ends.
    asio::awaitable<void> forgetAll();
    /// Ends the tasks; the owner calls it before dropping the hub.
    void stop();

private:
    struct Claim {
        InstallationID computer;
        ConnectionID connection;
        std::int64_t number = 0;
        MonotonicInstant askedAt;
        Tell tell;
        PeerIdentityKey statedKey;
        /// The stated key, when the computer also proved it; an approval is remembered only for it.
        std::optional<PeerIdentityKey> provenKey;
        std::string name;
        bool isApproved = false;
        /// The user was asked this time: no approval was remembered when the claim was made.
        bool askedUser = false;
        bool isActive = false;
        std::int64_t posted = 0;
    };
    struct Waiting {
        ConnectionID connection;
        Tell tell;
    };
    /// A request to start, as the computer's session handed it over.
    struct Ask {
        InstallationID computer;
        std::string name;
        ConnectionID connection;
        std::optional<PeerIdentityKey> statedKey;
        std::optional<PeerIdentityKey> provenKey;
        bool isLocked = false;
        Tell tell;
    };

    DesktopControlHub(const asio::any_io_executor& executor, std::shared_ptr<DesktopInputPoster> poster,
                      std::shared_ptr<InputPostingPermission> permission,
                      std::shared_ptr<DesktopControlApprovalStore> approvals, std::shared_ptr<DesktopControlBoard> board,
                      std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

    asio::awaitable<void> start(Ask ask);
    /// Answers a start while a claim exists: its holder hears how it stands, another computer waits.
    void answerWhileClaimed(const Ask& ask);
    /// Whether a claim made now would follow the last one sooner than `claimPace`.
    bool isPaced() const;
    /// Keeps the ask until the pace allows a claim, in place of an earlier one of the computer.
    void hold(Ask ask);
    asio::awaitable<void> takeHeld();
    void stopRequested(InstallationID computer, const Tell& tell);
    asio::awaitable<bool> isApproved(const PeerIdentityKey& key);
    void placementsChanged();
    void watch(TimeSpan every);
    asio::awaitable<bool> recheck();
    void end(DesktopControlStatus status, bool keepsPlacement, bool cancelledByComputer);
    /// Logs a line a computer makes the hub write with each ask, stop or decline: limited per
    /// computer, as it may send those as fast as it likes.
    void logForComputer(const InstallationID& computer, std::string text);
    /// Ends the claim when it runs on an approval the user just took back (`key` none: any key).
    void approvalWithdrawn(const std::optional<PeerIdentityKey>& key, const std::string& why);

    const std::shared_ptr<DesktopInputPoster> poster_;
    const std::shared_ptr<InputPostingPermission> permission_;
    const std::shared_ptr<DesktopControlApprovalStore> approvals_;
    const std::shared_ptr<DesktopControlBoard> board_;
    const std::shared_ptr<ClockService> clock_;
    const std::shared_ptr<LogSink> log_;
    ComputerLogs computerLogs_;
    Broadcast<InstallationID> personApprovals_{BroadcastReplay::nothing(), StreamBuffering::unbounded()};

    std::optional<Claim> claim_;
    std::int64_t claims_ = 0;
    std::int64_t dropped_ = 0;
    std::unordered_map<InstallationID, Waiting> waiting_;
    /// Asks held for the pace, at most one per computer, in order of arrival.
    std::vector<Ask> held_;
    std::optional<MonotonicInstant> lastClaimAt_;
    Task<void> pace_;
    bool isPaceArmed_ = false;
    Task<void> check_;
    Task<void> placementWatch_;
};

/// "active", "locked", "off", "off(declined)": a status as log lines write it.
std::string describe(const DesktopControlStatus& status);

} // namespace ov
