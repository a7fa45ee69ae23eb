/*
 * Turns browse and resolve requests into Avahi browsers and resolvers, and their callbacks into
 * DNSServiceReply values handed to a ReplyReadiness. start() makes an Operation, starts it under
 * the loop's lock and enters it in live_; from then on Avahi calls the static callbacks on the
 * event thread with the Operation as their context. Destroying the returned reference ends the
 * work. live_ is how the loss of the daemon reaches the running operations. An Operation refers
 * back to the daemon object and its loop, so it has to be destroyed before them.
 */
#include "discovery/AvahiDNSServiceDaemon.h"

#include "discovery/ReplyReadiness.h"

#include <array>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <map>
#include <tuple>

namespace ov {

namespace {

// "a.b.browse" gives "browse", and a label without a dot is used whole. A label ending in a dot
// gives an empty name, for which AvahiClientLoop sets no thread name.
std::string threadNameOf(const std::string& label) {
    const auto dot = label.rfind('.');
    return dot == std::string::npos ? label : label.substr(dot + 1);
}

// Avahi marks an unspecified interface with a negative index, while requests and replies here use
// 0; avahiInterface converts the other way.
std::uint32_t interfaceIndexOf(AvahiIfIndex interface) {
    return interface < 0 ? 0 : static_cast<std::uint32_t>(interface);
}

AvahiIfIndex avahiInterface(std::uint32_t index) {
    return index == 0 ? AVAHI_IF_UNSPEC : static_cast<AvahiIfIndex>(index);
}

/// The TXT record bytes as they stand in the record. A resolver's list holds the strings in the
/// record's order (unlike a list made for publishing, which `avahi_string_list_serialize` expects);
/// an empty record is the single zero byte.
std::vector<std::uint8_t> textRecordBytes(AvahiStringList* list) {
    std::vector<std::uint8_t> bytes;
    for (AvahiStringList* item = list; item != nullptr; item = avahi_string_list_get_next(item)) {
        // The length has to fit the one byte written before the text, so both are cut to 255
        // together. The strings "a=1" and "b" become 3, 'a', '=', '1', 1, 'b'.
        const std::size_t size = std::min<std::size_t>(avahi_string_list_get_size(item), 255);
        const std::uint8_t* text = avahi_string_list_get_text(item);
        bytes.push_back(static_cast<std::uint8_t>(size));
        bytes.insert(bytes.end(), text, text + size);
    }
    if (bytes.empty()) {
        bytes.push_back(0);
    }
    return bytes;
}

std::optional<IPAddress> addressOf(const AvahiAddress* address) {
    if (address == nullptr) {
        return std::nullopt;
    }
    if (address->proto == AVAHI_PROTO_INET) {
        // Avahi keeps the IPv4 address in network byte order, so its bytes in memory already stand
        // in the order of the dotted form and need no swap.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->data.ipv4.address);
        return IPAddress::fromBytes(std::span(bytes, 4));
    }
    if (address->proto == AVAHI_PROTO_INET6) {
        return IPAddress::fromBytes(std::span(address->data.ipv6.address, 16));
    }
    return std::nullopt;
}

std::string textOr(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

/// One browse or resolve: its Avahi objects and what the callbacks need, alive until the reference
/// goes. Everything here is touched under the loop's lock (callbacks hold it).
class AvahiDNSServiceDaemon::Operation final : public DNSServiceReference {
public:
    Operation(AvahiDNSServiceDaemon& daemon, std::shared_ptr<ReplyReadiness> readiness)
        : daemon_(daemon), readiness_(std::move(readiness)) {}

    // Taking the lock waits for a running callback to end, and once the objects are freed under it
    // no later callback can arrive with this as its context. The loop's own thread already holds
    // the lock during callbacks, so the reference must not be destroyed from inside one. Erasing
    // does nothing for an operation that never entered live_.
    ~Operation() override {
        auto lock = daemon_.loop_.lock();
        daemon_.live_.erase(this);
        freeObjects();
    }

    /// Under the lock.
    DNSServiceOutcome startBrowse(AvahiClient* client, const DNSServiceRequest::Browse& browse) {
        // AVAHI_PROTO_UNSPEC lets one browser watch both IP protocols, which is why browsed() has
        // to merge their reports.
        browser_ = avahi_service_browser_new(
            client, avahiInterface(browse.interfaceIndex), AVAHI_PROTO_UNSPEC,
            browse.serviceType.rawValue().c_str(), browse.domain.c_str(), AvahiLookupFlags{},
            &Operation::browsed, this);
        return browser_ == nullptr ? DNSServiceOutcome::fromAvahiError(avahi_client_errno(client))
                                   : DNSServiceOutcome::success();
    }

    /// Under the lock.
    DNSServiceOutcome startResolve(AvahiClient* client, const DNSServiceRequest::Resolve& resolve) {
        constexpr std::array<AvahiProtocol, 2> protocols{AVAHI_PROTO_INET, AVAHI_PROTO_INET6};
        int error = AVAHI_OK;
        for (std::size_t index = 0; index < protocols.size(); ++index) {
            // The protocol is passed twice, as the one to ask over and as the kind of address
            // wanted, so each resolver looks for its own kind only.
            resolvers_[index] = avahi_service_resolver_new(
                client, avahiInterface(resolve.instance.interfaceIndex), protocols[index],
                resolve.instance.name.c_str(), resolve.serviceType.rawValue().c_str(),
                resolve.domain.c_str(), protocols[index], AvahiLookupFlags{}, &Operation::resolved,
                this);
            if (resolvers_[index] == nullptr) {
                error = avahi_client_errno(client);
                // This count goes on in resolved(). If the IPv6 resolver cannot be made here, a
                // single failure reported for IPv4 brings it to 2 and fails the resolve.
                ++resolversFailed_;
            }
        }
        // One protocol may be switched off in the daemon; the other still answers.
        return resolversFailed_ == protocols.size() ? DNSServiceOutcome::fromAvahiError(error)
                                                    : DNSServiceOutcome::success();
    }

    /// Under the lock: the daemon is gone. The objects go now, while their client still exists.
    void daemonLost() {
        // Freeing a client also frees the browsers and resolvers still attached to it, so pointers
        // kept beyond this point would be freed a second time by the destructor.
        freeObjects();
        readiness_->fail(DNSServiceOutcome::daemonUnavailable());
    }

private:
    using InstanceKey = std::tuple<AvahiIfIndex, std::string, std::string>;

    void freeObjects() {
        if (browser_ != nullptr) {
            // The exchange leaves a null pointer behind, so the destructor can call this again
            // after daemonLost() and find nothing to free.
            avahi_service_browser_free(std::exchange(browser_, nullptr));
        }
        for (auto*& resolver : resolvers_) {
            if (resolver != nullptr) {
                avahi_service_resolver_free(std::exchange(resolver, nullptr));
            }
        }
    }

    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                        AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                        const char*, const char* domain, AvahiLookupResultFlags, void* context) {
        static_cast<Operation*>(context)->browsed(browser, interface, protocol, event, name,
                                                  domain);
    }

    void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                 AvahiBrowserEvent event, const char* name, const char* domain) {
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            if (name == nullptr || domain == nullptr) {
                return;
            }
            // IPv4 is bit 1 and IPv6 is bit 2. Seen over IPv4, the entry goes from 0 to 1 and is
            // reported as added; over IPv6 as well, 1 to 3, silent; lost over IPv4, 3 to 2,
            // silent; lost over IPv6, 2 to 0 and reported as removed.
            const unsigned bit = protocol == AVAHI_PROTO_INET6 ? 2U : 1U;
            const InstanceKey key{interface, name, domain};
            unsigned& protocols = seen_[key];
            const unsigned before = protocols;
            protocols = event == AVAHI_BROWSER_NEW ? (protocols | bit) : (protocols & ~bit);
            const bool appeared = before == 0 && protocols != 0;
            const bool vanished = before != 0 && protocols == 0;
            // Looking up the key above made an entry even for the removal of an instance never
            // seen, and this drops that one too. The reference protocols points into the map, so
            // it must not be read after the erase; both answers are worked out before it.
            if (protocols == 0) {
                seen_.erase(key);
            }
            if (!appeared && !vanished) {
                return;
            }
            DNSServiceReply reply;
            // A removal has no flag of its own: it is a reply with a name but without the add
            // flag.
            reply.flags.rawValue = (appeared ? DNSReplyFlags::add : 0U) |
                                   (allForNow_ ? 0U : DNSReplyFlags::moreComing);
            reply.interfaceIndex = interfaceIndexOf(interface);
            reply.name = name;
            reply.domain = domain;
            readiness_->deliver(std::move(reply));
            return;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            // Only the first of these events sends the reply without an instance. Setting the flag
            // also takes moreComing off the replies that follow.
            if (!std::exchange(allForNow_, true)) {
                readiness_->deliver(DNSServiceReply{});
            }
            return;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            // Only the cache has been read through at this point and answers from the network may
            // still come, so nothing is reported.
            return;
        case AVAHI_BROWSER_FAILURE: {
            DNSServiceReply reply;
            // The event carries no error code of its own; it has to be read from the client the
            // browser belongs to.
            reply.error = DNSServiceOutcome::fromAvahiError(
                avahi_client_errno(avahi_service_browser_get_client(browser)));
            readiness_->deliver(std::move(reply));
            return;
        }
        }
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                         AvahiResolverEvent event, const char* name, const char*, const char*,
                         const char* hostName, const AvahiAddress* address, std::uint16_t port,
                         AvahiStringList* text, AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<Operation*>(context);
        if (event == AVAHI_RESOLVER_FOUND) {
            // Remembered so that a later failure of the other protocol does not fail a resolve
            // that has already answered.
            self->resolvedOnce_ = true;
            DNSServiceReply reply;
            reply.interfaceIndex = interfaceIndexOf(interface);
            reply.name = textOr(name);
            reply.hostTarget = textOr(hostName);
            reply.port = port;
            reply.textRecord = textRecordBytes(text);
            reply.address = addressOf(address);
            self->readiness_->deliver(std::move(reply));
            return;
        }
        // A protocol that finds nothing says so after a while; only both failing, with nothing
        // found, fails the resolve.
        const int error = avahi_client_errno(avahi_service_resolver_get_client(resolver));
        // With nothing found, the first failure makes the count 1 and returns, and the second
        // makes it 2 and goes on to send the error. After an answer, failures are counted but stay
        // silent.
        if (++self->resolversFailed_ < self->resolvers_.size() || self->resolvedOnce_) {
            return;
        }
        DNSServiceReply reply;
        reply.interfaceIndex = interfaceIndexOf(interface);
        // The client's last error may be AVAHI_OK even though the resolver failed; a timeout takes
        // its place, so the reply does not carry a success code.
        reply.error =
            DNSServiceOutcome::fromAvahiError(error == AVAHI_OK ? AVAHI_ERR_TIMEOUT : error);
        self->readiness_->deliver(std::move(reply));
    }

    AvahiDNSServiceDaemon& daemon_;
    std::shared_ptr<ReplyReadiness> readiness_;
    AvahiServiceBrowser* browser_ = nullptr;
    std::array<AvahiServiceResolver*, 2> resolvers_{};
    std::size_t resolversFailed_ = 0;
    bool resolvedOnce_ = false;
    bool allForNow_ = false;
    // Which protocols see each instance; bounded by what the daemon itself keeps.
    std::map<InstanceKey, unsigned> seen_;
};

AvahiDNSServiceDaemon::AvahiDNSServiceDaemon(const std::string& label)
    : loop_(threadNameOf(label), [this](AvahiClientLoop::Change change) {
          // Browsers and resolvers do not depend on the daemon's host name.
          if (change == AvahiClientLoop::Change::daemonLost) {
              daemonLost();
          }
      }) {}

AvahiDNSServiceDaemon::~AvahiDNSServiceDaemon() {
    // The event thread has to end first, so that no callback reaches live_ or an Operation while
    // the members are being destroyed.
    loop_.stop();
}

std::expected<std::unique_ptr<DNSServiceReference>, DNSServiceOutcome>
AvahiDNSServiceDaemon::start(const DNSServiceRequest& request,
                             std::shared_ptr<ReplyReadiness> readiness) {
    if (!loop_.isUsable()) {
        return std::unexpected(DNSServiceOutcome::daemonUnavailable());
    }
    // Declared before the lock, so an early return releases the lock first and destroys the
    // operation after it. The Operation's destructor takes the same lock and would otherwise wait
    // for the one held here.
    auto operation = std::make_unique<Operation>(*this, std::move(readiness));
    auto lock = loop_.lock();
    // This may make a new client, whose state callback can run daemonLost() on this very thread.
    // The new operation is not in live_ yet, so that call passes it by.
    AvahiClient* client = loop_.runningClient();
    if (client == nullptr) {
        return std::unexpected(DNSServiceOutcome::daemonUnavailable());
    }
    const DNSServiceOutcome outcome = std::visit(
        [&](const auto& what) {
            using Kind = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<Kind, DNSServiceRequest::Browse>) {
                return operation->startBrowse(client, what);
            } else {
                // Whatever is not a Browse ends up here, so another kind of request would need a
                // branch of its own.
                return operation->startResolve(client, what);
            }
        },
        request.value);
    if (!outcome.isSuccess()) {
        return std::unexpected(outcome);
    }
    // The lock has been held since the Avahi objects were made, so no callback can run before the
    // operation is entered here.
    live_.insert(operation.get());
    return std::unique_ptr<DNSServiceReference>(std::move(operation));
}

void AvahiDNSServiceDaemon::daemonLost() {
    // Operations stay in live_ until their references go, so a second loss calls them again, with
    // no objects left to free. The loop walks the set itself, so nothing called from here may
    // destroy an operation: that would erase from the set during the walk.
    for (Operation* operation : live_) {
        operation->daemonLost();
    }
}

} // namespace ov
