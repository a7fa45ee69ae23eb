#pragma once

#include "core/concurrency/Task.h"
#include "discovery/DNSServiceType.h"
#include "discovery/DNSServiceBrowseState.h"
#include "discovery/DNSServiceDaemon.h"
#include "discovery/DNSServiceOperationTable.h"

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace ov {

class ClockService;
class LogSink;
class DNSServiceBrowseOwner;
struct DNSServiceBrowseEvent;

/// Browses one service type in "local." on every interface for its owner: tells the owner which
/// instances appear and disappear, judges the local-network permission (denied on the daemon's
/// policy refusal; granted after any reply, or after one second without a refusal), restarts the
/// browse after failures (2 s after a denial, 1 s after anything else), and lends its operation
/// table for the owner's resolves, so that every reply of the owner passes through one path.
///
/// Not an actor: everything runs on the owner's executor, and events reach the owner synchronously
/// there. The owner keeps the session; the session's tasks and announcements hold the owner weakly.
class DNSServiceBrowseSession {
public:
    /// `daemon` serves the session's operation table.
    DNSServiceBrowseSession(DNSServiceType serviceType,
                            std::unique_ptr<DNSServiceDaemon> daemon, ClockService& clock,
                            LogSink& log);
    ~DNSServiceBrowseSession();
    DNSServiceBrowseSession(const DNSServiceBrowseSession&) = delete;
    DNSServiceBrowseSession& operator=(const DNSServiceBrowseSession&) = delete;

    /// Starts browsing unless already browsing.
    void start(const std::shared_ptr<DNSServiceBrowseOwner>& owner);
    /// Stops browsing and drops every operation.
    void stop();

    /// Starts an operation of the owner's (a resolve) in the session's table. Its replies reach
    /// `callback` inside the owner's reply processing; a failure of processing itself comes back as
    /// `lookupFailed`. Answers the number, or the daemon's refusal.
    std::expected<std::uint64_t, DNSServiceOutcome>
    adopt(const DNSServiceRequest& request, DNSServiceOperationTable::ReplyCallback callback);
    /// The table, for ending the owner's operations.
    DNSServiceOperationTable& operations() noexcept { return operations_; }

    DNSServiceBrowseState state() const noexcept { return state_; }
    bool isBrowsing() const noexcept { return isBrowsing_; }
    const DNSServiceType& serviceType() const noexcept { return serviceType_; }

    /// Ends the browse and every adopted operation, and restarts it later.
    void browseFailed(const DNSServiceOutcome& outcome);

    // Entered through the owner.
    void replyWaiting(std::uint64_t number);
    void restartDue();
    void denialWindowEnded(std::uint64_t number);

    /// The domain browsed.
    static constexpr const char* domain = "local.";

private:
    void startBrowseOperation();
    void browseReplied(const DNSServiceReply& reply);
    void endBrowseOperation();
    void setState(DNSServiceBrowseState state);
    void scheduleDenialConfirmation(std::uint64_t number);
    void report(const DNSServiceBrowseEvent& event);
    DNSServiceOperationTable::Announce announcement() const;

    DNSServiceOperationTable operations_;
    DNSServiceBrowseState state_ = DNSServiceBrowseState::searching;
    bool isBrowsing_ = false;
    DNSServiceType serviceType_;
    ClockService& clock_;
    LogSink& log_;
    std::weak_ptr<DNSServiceBrowseOwner> owner_;
    asio::any_io_executor executor_;
    std::optional<std::uint64_t> browseOperation_;
    Task<void> restart_;
    Task<void> denialCheck_;
};

} // namespace ov
