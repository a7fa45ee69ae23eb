#pragma once

#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/Task.h"
#include "discovery/DNSServiceType.h"
#include "discovery/ServiceRegistrar.h"
#include "discovery/ServiceRegistration.h"
#include "ports/identity/PeerAdvertiser.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class ClockService;
class LogSink;
class InterfaceListWatching;
class InterfaceListSubscription;

/// Owns one DNS Service Discovery registration: registers, replaces only the TXT record when nothing
/// else changed, retries after the daemon or the local-network permission refused it, registers
/// again when the named interface changes, and publishes every change of its status. Make it with
/// `make`; tasks and replies hold it weakly, so dropping the last owner ends it.
class DNSServiceAdvertiser final : public Actor, public std::enable_shared_from_this<DNSServiceAdvertiser> {
public:
    using InterfaceIndexLookup = std::function<std::uint32_t(const std::string& systemName)>;

    static std::shared_ptr<DNSServiceAdvertiser> make(const asio::any_io_executor& executor,
                                                      DNSServiceType serviceType, std::string subject,
                                                      ClockService& clock, LogSink& log,
                                                      InterfaceListWatching* interfaceList,
                                                      std::unique_ptr<ServiceRegistrar> registrar,
                                                      InterfaceIndexLookup interfaceIndex = systemInterfaceIndex);
    ~DNSServiceAdvertiser();

    asio::awaitable<void> advertise(ServiceRegistration registration);
    asio::awaitable<void> withdraw();
    AsyncQueue<AdvertisementStatus> statusUpdates() { return statuses_.makeStream(); }

    /// `if_nametoindex`.
    static std::uint32_t systemInterfaceIndex(const std::string& systemName);

private:
    DNSServiceAdvertiser(const asio::any_io_executor& executor, DNSServiceType serviceType, std::string subject,
                         ClockService& clock, LogSink& log, InterfaceListWatching* interfaceList,
                         std::unique_ptr<ServiceRegistrar> registrar, InterfaceIndexLookup interfaceIndex);

    void take(ServiceRegistration registration);
    void registerNow();
    void replyArrived(const RegistrationReply& reply);
    void registrationFailed(const DNSServiceOutcome& outcome);
    void scheduleRetry(TimeSpan delay);
    void cancelRegistration();
    void watchInterfaces(bool needed);
    void interfacesChanged();
    void publish(AdvertisementStatus status);

    DNSServiceType serviceType_;
    std::string subject_;
    ClockService& clock_;
    LogSink& log_;
    Broadcast<AdvertisementStatus> statuses_;
    std::unique_ptr<ServiceRegistrar> registrar_;
    InterfaceIndexLookup interfaceIndex_;
    InterfaceListWatching* interfaceList_;

    // Touched only on the strand.
    std::uint64_t nextNumber_ = 0;
    std::optional<ServiceRegistration> request_;
    std::optional<std::uint64_t> operation_;
    std::vector<std::uint8_t> registeredTextRecord_;
    std::uint32_t registeredInterfaceIndex_ = 0;
    std::unique_ptr<InterfaceListSubscription> interfaceWatch_;
    Task<void> retry_;
};

/// Text of a status for log lines: its case name with the name or refusal in parentheses.
std::string describe(const AdvertisementStatus& status);

} // namespace ov
