#pragma once

#include "discovery/ServiceRegistrar.h"

#include <map>
#include <memory>
#include <mutex>

struct AvahiThreadedPoll;
struct AvahiClient;

namespace ov {

/// Registrations through the Avahi daemon on the system bus. The client reconnects by itself when
/// the daemon comes back; while it is away, registering answers `daemonUnavailable` and every live
/// registration is reported failed the same way, so its owner retries.
class AvahiServiceRegistrar final : public ServiceRegistrar {
public:
    AvahiServiceRegistrar();
    ~AvahiServiceRegistrar() override;
    AvahiServiceRegistrar(const AvahiServiceRegistrar&) = delete;
    AvahiServiceRegistrar& operator=(const AvahiServiceRegistrar&) = delete;

    void setReplyHandler(ReplyHandler handler) override;
    DNSServiceOutcome registerService(std::uint64_t number, const BonjourServiceType& type,
                                      const ServiceRegistration& registration, std::uint32_t interfaceIndex) override;
    DNSServiceOutcome updateTextRecord(std::uint64_t number, const std::vector<std::uint8_t>& textRecord) override;
    void remove(std::uint64_t number) override;

    struct Entry;

private:
    friend struct AvahiCallbacks;
    void reply(RegistrationReply reply);

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    int clientError_ = 0;
    // Touched only under the poll's lock (or on its thread, which holds it).
    std::map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::mutex handlerMutex_;
    ReplyHandler handler_;
};

} // namespace ov
