/*
 * Keeps a browse session running while the broadcast has consumers and turns its events into
 * published sightings. Found instances enter a table and get a resolve operation, whose number
 * links later replies and failures back to their entry; when the table is full they queue, and
 * each removal lets one in. Replies fill the entries, and publishing builds a new snapshot of the
 * whole table. The tables are changed only on the strand, so public entry points post their work
 * there.
 */
#include "computer/remote/discovery/RemoteServiceBrowser.h"

#include "core/logging/LogSink.h"
#include "discovery/DNSServiceBrowseEvent.h"
#include "discovery/DNSServiceTextRecord.h"
#include "discovery/DNSServiceType.h"

#include <fmt/format.h>

#include <algorithm>

namespace ov {

std::shared_ptr<RemoteServiceBrowser> RemoteServiceBrowser::make(const asio::any_io_executor& executor,
                                                                 ClockService& clock, LogSink& log,
                                                                 std::unique_ptr<DNSServiceDaemon> daemon) {
    // The constructor is private, out of reach of std::make_shared. Shared ownership must exist
    // before browse() runs, because it relies on weak_from_this() and shared_from_this().
    return std::shared_ptr<RemoteServiceBrowser>(new RemoteServiceBrowser(executor, clock, log, std::move(daemon)));
}

RemoteServiceBrowser::RemoteServiceBrowser(const asio::any_io_executor& executor, ClockService& clock, LogSink& log,
                                           std::unique_ptr<DNSServiceDaemon> daemon)
    : Actor(executor), session_(DNSServiceType::remote(), std::move(daemon), clock, log), log_(log),
      updates_(BroadcastReplay::latest(), StreamBuffering::unbounded()) {}

AsyncQueue<RemoteServiceBrowse> RemoteServiceBrowser::browse() {
    // The stream's callback holds a weak reference, so it does not by itself keep the browser
    // alive.
    std::weak_ptr<RemoteServiceBrowser> weak = weak_from_this();
    auto stream = updates_.makeStream([weak] {
        if (auto self = weak.lock()) {
            self->post([self] { self->synchroniseBrowsing(); });
        }
    });
    // Posted after the stream is made, so that the consumer count read on the strand includes it.
    post([self = shared_from_this()] { self->synchroniseBrowsing(); });
    return stream;
}

// Compares the present consumer count with the session's state instead of counting arrivals and
// departures. Repeated posts therefore change nothing: a second listener finds the session
// browsing, and if one leaves while another joins before the post runs, the browse simply goes on.
void RemoteServiceBrowser::synchroniseBrowsing() {
    if (updates_.consumerCount() > 0) {
        if (!session_.isBrowsing()) {
            session_.start(shared_from_this());
        }
    } else if (session_.isBrowsing()) {
        session_.stop();
        instances_.clear();
        waiting_.clear();
        // The broadcast replays its latest value, so without this the next listener would first
        // receive sightings from the browse that has just stopped.
        updates_.forgetLatest();
    }
}

void RemoteServiceBrowser::browseReported(const DNSServiceBrowseEvent& event) {
    std::visit(
        [&](const auto& what) {
            using Kind = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Found>) {
                addInstance(what.instance, what.domain);
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Lost>) {
                removeInstance(what.instance);
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::LookupFailed>) {
                lookupFailed(what.number, what.operation);
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Ended>) {
                instances_.clear(); // the session has already dropped every operation
                waiting_.clear();
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Settled>) {
                publish();
            }
        },
        event.value);
}

void RemoteServiceBrowser::addInstance(const DNSServiceInstance& instance, const std::string& domain) {
    // A repeated find must not overwrite the entry: its operation number would be lost, and
    // replies to the running resolve would match nothing.
    if (instances_.contains(instance)) {
        return;
    }
    const auto interface = NetworkInterfaceID::fromSystemIndex(instance.interfaceIndex);
    if (!interface) {
        return;
    }
    // With 32 entries in the table, the 33rd instance is logged and queued, and the 34th to 64th
    // queue silently. A 65th is dropped. The log line appears again only after the queue has
    // emptied.
    if (instances_.size() >= instanceLimit) {
        if (waiting_.empty()) {
            log_.info(LogCategory::discovery,
                      fmt::format("Remote services beyond {} wait for a free slot", instanceLimit));
        }
        if (waiting_.size() < instanceLimit) {
            waiting_.emplace(instance, domain);
        }
        return;
    }
    Instance& entry = instances_[instance];
    entry.resolved = ResolvedRemoteInstance{instance.name, *interface, std::nullopt, {}, {}};
    const DNSServiceRequest request{DNSServiceRequest::Resolve{instance, session_.serviceType(), domain}};
    const auto number = session_.adopt(request, [this](std::uint64_t operation, const DNSServiceReply& reply) {
        resolved(operation, reply);
    });
    if (!number) {
        // This erases the entry, so the reference `entry` must not be used afterwards. It may also
        // start a waiting instance, which can fail in the same way; each round takes one from the
        // queue, so the recursion ends.
        removeInstance(instance);
        log_.info(LogCategory::discovery,
                  fmt::format("A remote service could not be resolved: {}", number.error().description()));
        if (std::holds_alternative<DNSServiceOutcome::LocalNetworkDenied>(number.error().value)) {
            session_.browseFailed(number.error());
        }
        return;
    }
    // From here on, replies and failures that carry this number find the entry.
    entry.resolve = *number;
}

void RemoteServiceBrowser::removeInstance(const DNSServiceInstance& instance) {
    // A lost instance may still be queued; left there, it would later take a slot and be resolved
    // for nothing.
    waiting_.erase(instance);
    const auto found = instances_.find(instance);
    if (found == instances_.end()) {
        return;
    }
    if (found->second.resolve) {
        session_.operations().remove(*found->second.resolve);
    }
    // Must come before the waiting instance is added: 32 entries drop to 31, and the new one makes
    // 32 again. In a full table it would only return to the queue.
    instances_.erase(found);
    if (!waiting_.empty()) {
        const auto next = waiting_.begin();
        // Copied because erasing the queue entry destroys the key and domain that `next` points
        // to.
        const DNSServiceInstance nextInstance = next->first;
        const std::string domain = next->second;
        waiting_.erase(next);
        addInstance(nextInstance, domain);
    }
}

void RemoteServiceBrowser::resolved(std::uint64_t number, const DNSServiceReply& reply) {
    // A reply whose number no longer belongs to an entry, such as one for an instance already
    // removed, is ignored.
    const auto entry = std::find_if(instances_.begin(), instances_.end(),
                                    [number](const auto& item) { return item.second.resolve == number; });
    if (entry == instances_.end()) {
        return;
    }
    if (!reply.error.isSuccess()) {
        lookupFailed(number, reply.error);
        return;
    }
    Instance& instance = entry->second;
    instance.resolved.port = reply.port;
    const auto decoded = DNSServiceTextRecord::decodeBytes(reply.textRecord);
    instance.resolved.textRecord = RemoteTextRecord(decoded.begin(), decoded.end());
    // Must run before the insertion below, or the new host's first address would be cleared too. A
    // reply that names no host keeps the addresses gathered so far.
    if (reply.hostTarget && reply.hostTarget != instance.host) {
        instance.host = reply.hostTarget;
        instance.resolved.addresses.clear();
    }
    if (reply.address) {
        instance.resolved.addresses.insert(*reply.address);
    }
    // While more replies are announced, publishing waits, so that listeners don't see a
    // half-filled address list.
    if (!reply.flags.isMoreComing()) {
        publish();
    }
}

void RemoteServiceBrowser::lookupFailed(std::uint64_t number, const DNSServiceOutcome& outcome) {
    const auto entry = std::find_if(instances_.begin(), instances_.end(),
                                    [number](const auto& item) { return item.second.resolve == number; });
    if (entry == instances_.end()) {
        return;
    }
    // Copied so that the key outlives the entry that removeInstance() erases.
    const DNSServiceInstance instance = entry->first;
    removeInstance(instance);
    log_.info(LogCategory::discovery, fmt::format("A remote service could not be resolved: {}", outcome.description()));
    // A refusal concerns the whole browse, so it goes to the session, whose state publish()
    // consults. Other failures cost only this instance, and the shorter list is published at once.
    if (std::holds_alternative<DNSServiceOutcome::LocalNetworkDenied>(outcome.value)) {
        session_.browseFailed(outcome);
    } else {
        publish();
    }
}

void RemoteServiceBrowser::publish() {
    // A late call after the browse has stopped must not put back a latest value that was just
    // forgotten.
    if (!session_.isBrowsing()) {
        return;
    }
    if (session_.state() == DNSServiceBrowseState::denied) {
        updates_.publishIfChanged(RemoteServiceBrowse::localNetworkDenied());
        return;
    }
    std::vector<ResolvedRemoteInstance> resolved;
    resolved.reserve(instances_.size());
    // Entries still being resolved are passed along too; having no port, they add nothing to the
    // sightings.
    for (const auto& [key, instance] : instances_) {
        resolved.push_back(instance.resolved);
    }
    updates_.publishIfChanged(RemoteServiceBrowse::sightings(RemoteSightings::of(resolved)));
}

} // namespace ov
