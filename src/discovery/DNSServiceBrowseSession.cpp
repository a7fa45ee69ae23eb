/*
 * Keeps one browse running for an owner and turns the daemon's replies into state changes and
 * events. A reply is announced on the daemon's thread, posted to the owner's executor and comes
 * back through the owner into replyWaiting, where the operation table runs the callback. A failure
 * empties that table, records the reason in the state and arms a delayed task that starts the
 * browse anew. Announcements and denial checks carry the number of the operation they were made
 * for, so late ones do nothing once that operation is gone.
 */
#include "discovery/DNSServiceBrowseSession.h"

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "discovery/DNSServiceBrowseEvent.h"
#include "discovery/DNSServiceBrowseOwner.h"
#include "discovery/DNSServiceDaemon.h"

#include <asio/post.hpp>
#include <fmt/format.h>

namespace ov {

// These forwarders let posted work and timers hold just a weak owner: the session is reached
// through browseSession() after the lock has succeeded.
void DNSServiceBrowseOwner::browseReplyWaiting(std::uint64_t number) {
    browseSession().replyWaiting(number);
}

void DNSServiceBrowseOwner::browseRestartDue() {
    browseSession().restartDue();
}

void DNSServiceBrowseOwner::browseDenialWindowEnded(std::uint64_t number) {
    browseSession().denialWindowEnded(number);
}

DNSServiceBrowseSession::DNSServiceBrowseSession(DNSServiceType serviceType,
                                                 std::unique_ptr<DNSServiceDaemon> daemon,
                                                 ClockService& clock, LogSink& log)
    : operations_(std::move(daemon)), serviceType_(std::move(serviceType)), clock_(clock),
      log_(log) {}

DNSServiceBrowseSession::~DNSServiceBrowseSession() {
    restart_.cancel();
    denialCheck_.cancel();
}

void DNSServiceBrowseSession::start(const std::shared_ptr<DNSServiceBrowseOwner>& owner) {
    if (isBrowsing_) {
        return;
    }
    // Both are set before anything is reported or started: report locks owner_, and announcement
    // copies the two into its closure, so a later change would not reach an operation already
    // added.
    owner_ = owner;
    executor_ = owner->browseExecutor();
    isBrowsing_ = true;
    state_ = DNSServiceBrowseState::searching;
    // Reported before the browse starts, because starting can fail at once and then reports ended
    // and settled itself.
    report(DNSServiceBrowseEvent::settled());
    startBrowseOperation();
}

void DNSServiceBrowseSession::stop() {
    if (!isBrowsing_) {
        return;
    }
    // Cleared first, so the owner already sees isBrowsing() as false during the ended event, and a
    // restartDue that still arrives does nothing.
    isBrowsing_ = false;
    restart_ = Task<void>();
    denialCheck_ = Task<void>();
    endBrowseOperation();
    state_ = DNSServiceBrowseState::searching;
}

std::expected<std::uint64_t, DNSServiceOutcome>
DNSServiceBrowseSession::adopt(const DNSServiceRequest& request,
                               DNSServiceOperationTable::ReplyCallback callback) {
    // Adopted operations draw from the same counter as the browse, so replyWaiting can tell them
    // apart by number alone. Call this after start: until then the executor is empty and the
    // announcement returns without posting.
    return operations_.add(request, std::move(callback), announcement());
}

DNSServiceOperationTable::Announce DNSServiceBrowseSession::announcement() const {
    // Runs on the daemon's thread: only hands the number over; the owner may be gone by then.
    return [owner = owner_, executor = executor_](std::uint64_t number) {
        if (!executor) {
            return;
        }
        asio::post(executor, [owner, number] {
            if (auto alive = owner.lock()) {
                alive->browseReplyWaiting(number);
            }
        });
    };
}

void DNSServiceBrowseSession::startBrowseOperation() {
    const DNSServiceRequest request{DNSServiceRequest::Browse{serviceType_, domain, 0}};
    // The callback can hold a plain this because the table that runs it is a member of this
    // session.
    const auto added = operations_.add(
        request, [this](std::uint64_t, const DNSServiceReply& reply) { browseReplied(reply); },
        announcement());
    if (!added) {
        browseFailed(added.error());
        return;
    }
    browseOperation_ = *added;
    // Only unavailable goes back to searching here. A denied state stays until a reply or a quiet
    // second, so repeated refusals do not flip the state at each restart.
    if (state_ == DNSServiceBrowseState::unavailable) {
        setState(DNSServiceBrowseState::searching);
        report(DNSServiceBrowseEvent::settled());
    }
    if (state_ != DNSServiceBrowseState::allowed) {
        scheduleDenialConfirmation(*added);
    }
}

void DNSServiceBrowseSession::browseReplied(const DNSServiceReply& reply) {
    if (!reply.error.isSuccess()) {
        // This empties the table from inside processReply, which then drops the remaining replies
        // and answers success, so replyWaiting does not fail the browse a second time.
        browseFailed(reply.error);
        return;
    }
    // Any reply proves that the local network answers.
    setState(DNSServiceBrowseState::allowed);
    if (reply.name && reply.domain) {
        DNSServiceInstance instance{*reply.name, reply.interfaceIndex};
        if (reply.flags.isAdd()) {
            report(DNSServiceBrowseEvent::found(std::move(instance), *reply.domain));
        } else {
            report(DNSServiceBrowseEvent::lost(std::move(instance)));
        }
    }
    // The table sets the more-coming flag on all but the last reply of a batch: three waiting
    // replies give at most one settled, after the third.
    if (!reply.flags.isMoreComing()) {
        report(DNSServiceBrowseEvent::settled());
    }
}

void DNSServiceBrowseSession::replyWaiting(std::uint64_t number) {
    const auto outcome = operations_.processReply(number);
    if (!outcome || outcome->isSuccess()) {
        return;
    }
    // A failed browse takes the adopted operations down with it; a failed lookup is just reported
    // and stays in the table until it is removed.
    if (browseOperation_ == number) {
        browseFailed(*outcome);
    } else {
        report(DNSServiceBrowseEvent::lookupFailed(number, *outcome));
    }
}

void DNSServiceBrowseSession::browseFailed(const DNSServiceOutcome& outcome) {
    endBrowseOperation();
    log_.warning(
        LogCategory::discovery,
        fmt::format("Browse of {} stopped: {}", serviceType_.rawValue(), outcome.description()));
    const bool denied =
        std::holds_alternative<DNSServiceOutcome::LocalNetworkDenied>(outcome.value);
    // Every outcome but a denial, failure codes included, counts as unavailable. The ended event
    // has gone out with the old state; the settled event below shows the new one.
    setState(denied ? DNSServiceBrowseState::denied : DNSServiceBrowseState::unavailable);
    report(DNSServiceBrowseEvent::settled());
    if (!executor_) {
        return;
    }
    const TimeSpan delay = denied ? TimeSpan::seconds(2) : TimeSpan::seconds(1);
    restart_ = clock_.task(executor_, delay, [owner = owner_]() -> asio::awaitable<void> {
        if (auto alive = owner.lock()) {
            alive->browseRestartDue();
        }
        co_return;
    });
}

void DNSServiceBrowseSession::restartDue() {
    // The task that calls this is finishing: let it go rather than cancel it.
    restart_.release();
    // A stop and start during the delay may already have put a new browse in place; a second one
    // would overwrite browseOperation_ while the first stayed in the table.
    if (isBrowsing_ && !browseOperation_) {
        startBrowseOperation();
    }
}

// Silence counts as permission: a network without instances of this type may send no reply, and
// the state would otherwise remain searching, or denied after a restart.
void DNSServiceBrowseSession::scheduleDenialConfirmation(std::uint64_t number) {
    if (!executor_) {
        return;
    }
    denialCheck_ = clock_.task(executor_, TimeSpan::seconds(1),
                               [owner = owner_, number]() -> asio::awaitable<void> {
                                   if (auto alive = owner.lock()) {
                                       alive->browseDenialWindowEnded(number);
                                   }
                                   co_return;
                               });
}

void DNSServiceBrowseSession::denialWindowEnded(std::uint64_t number) {
    denialCheck_.release();
    // A refusal within the window has already failed the browse, so its number no longer matches.
    if (isBrowsing_ && browseOperation_ == number && state_ != DNSServiceBrowseState::allowed) {
        setState(DNSServiceBrowseState::allowed);
        report(DNSServiceBrowseEvent::settled());
    }
}

// Ends adopted operations too, so after the ended event the owner's lookup numbers are no longer
// in the table. The event is also sent when the daemon refused the browse and nothing was running.
void DNSServiceBrowseSession::endBrowseOperation() {
    operations_.removeAll();
    browseOperation_.reset();
    report(DNSServiceBrowseEvent::ended());
}

void DNSServiceBrowseSession::setState(DNSServiceBrowseState state) {
    if (state == state_) {
        return;
    }
    log_.info(LogCategory::discovery,
              fmt::format("Browse of {}: {}", serviceType_.rawValue(), toToken(state)));
    state_ = state;
}

void DNSServiceBrowseSession::report(const DNSServiceBrowseEvent& event) {
    if (auto owner = owner_.lock()) {
        owner->browseReported(event);
    }
}

} // namespace ov
