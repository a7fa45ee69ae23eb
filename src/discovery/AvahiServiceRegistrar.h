#pragma once

#include "discovery/AvahiClientLoop.h"
#include "discovery/ServiceRegistrar.h"

#include <map>
#include <memory>
#include <mutex>

namespace ov {

/// Registrations through the Avahi daemon on the system bus. When the daemon goes away (or takes a
/// new host name) every live registration is reported failed with `daemonUnavailable`, so its owner
/// retries; until the daemon runs again, registering answers the same. A lost connection is
/// replaced by a new one that waits for the daemon's return.
class AvahiServiceRegistrar final : public ServiceRegistrar {
public:
    AvahiServiceRegistrar();
    ~AvahiServiceRegistrar() override;
    AvahiServiceRegistrar(const AvahiServiceRegistrar&) = delete;
    AvahiServiceRegistrar& operator=(const AvahiServiceRegistrar&) = delete;

    void setReplyHandler(ReplyHandler handler) override;
    DNSServiceOutcome registerService(std::uint64_t number, const DNSServiceType& type,
                                      const ServiceRegistration& registration, std::uint32_t interfaceIndex) override;
    DNSServiceOutcome updateTextRecord(std::uint64_t number, const std::vector<std::uint8_t>& textRecord) override;
    void remove(std::uint64_t number) override;

    struct Entry;

private:
    friend struct AvahiCallbacks;
    void reply(RegistrationReply reply);
    /// Forgets every registration, reporting each as `daemonUnavailable`; under the loop's lock.
    void dropEntries();

    // Touched only under the loop's lock (or on its thread, which holds it).
    std::map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::mutex handlerMutex_;
    ReplyHandler handler_;
    // Made last: its client reports at once.
    AvahiClientLoop loop_;
};

} // namespace ov
