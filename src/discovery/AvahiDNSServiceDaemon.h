#pragma once

#include "discovery/AvahiClientLoop.h"
#include "discovery/DNSServiceDaemon.h"

#include <set>
#include <string>

namespace ov {

/// Browses and resolves through the Avahi daemon on the system bus, on an event thread of its own.
///
/// Avahi reports an instance once per interface and IP protocol; a browse here reports it once per
/// interface, as added when the first protocol sees it and as removed when the last one loses it.
/// Before Avahi says that its caches and first queries are done, browse replies carry the
/// more-coming flag, and that moment is a reply without an instance. A resolve asks over IPv4 and
/// IPv6 at once and answers once per address found; it fails only when both fail first. When the
/// daemon goes away, every operation fails with `daemonUnavailable`.
class AvahiDNSServiceDaemon final : public DNSServiceDaemon {
public:
    /// `label` names the event thread by its last dotted part.
    explicit AvahiDNSServiceDaemon(const std::string& label);
    ~AvahiDNSServiceDaemon() override;

    std::expected<std::unique_ptr<DNSServiceReference>, DNSServiceOutcome>
    start(const DNSServiceRequest& request, std::shared_ptr<ReplyReadiness> readiness) override;

    class Operation;

private:
    friend class Operation;
    void daemonLost();

    // Touched only under the loop's lock; made before the loop, whose client reports at once.
    std::set<Operation*> live_;
    AvahiClientLoop loop_;
};

} // namespace ov
