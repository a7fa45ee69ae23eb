#pragma once

#include "discovery/DNSServiceType.h"
#include "discovery/DNSServiceOutcome.h"
#include "discovery/ServiceRegistration.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One reply of the daemon about a registration: added under a name, dropped, or failed.
struct RegistrationReply {
    std::uint64_t number = 0;
    DNSReplyFlags flags;
    DNSServiceOutcome outcome = DNSServiceOutcome::success();
    std::optional<std::string> name;
};

/// The daemon side of registrations, numbered by their owner. Numbers are never reused, so a reply
/// that arrives after its registration was removed is recognised and ignored by the owner.
class ServiceRegistrar {
public:
    /// Called on a thread of the registrar's own; must return promptly (hand the reply to the owner).
    using ReplyHandler = std::function<void(RegistrationReply)>;

    virtual ~ServiceRegistrar() = default;

    /// Set once, before the first registration.
    virtual void setReplyHandler(ReplyHandler handler) = 0;
    /// Starts registering; interface index 0 means every interface. When the daemon takes it on,
    /// its name renames itself on a conflict and later replies say under which name it stands.
    virtual DNSServiceOutcome registerService(std::uint64_t number, const DNSServiceType& type,
                                              const ServiceRegistration& registration,
                                              std::uint32_t interfaceIndex) = 0;
    /// Replaces only the TXT record of a live registration.
    virtual DNSServiceOutcome updateTextRecord(std::uint64_t number, const std::vector<std::uint8_t>& textRecord) = 0;
    /// Withdraws the registration; unknown numbers are ignored.
    virtual void remove(std::uint64_t number) = 0;
};

} // namespace ov
