#pragma once

#include "discovery/DNSServiceOutcome.h"
#include "discovery/DNSServiceRequest.h"

#include <expected>
#include <memory>

namespace ov {

class ReplyReadiness;

/// A running operation on the daemon's side; destroying it ends the operation, after which no
/// reply of it is delivered any more.
class DNSServiceReference {
public:
    virtual ~DNSServiceReference() = default;
};

/// The daemon side of browse and resolve operations: starts them and delivers their replies to
/// their readiness from a thread of its own.
class DNSServiceDaemon {
public:
    virtual ~DNSServiceDaemon() = default;

    /// The running operation, or the daemon's refusal. Every reference is destroyed before the
    /// daemon is.
    virtual std::expected<std::unique_ptr<DNSServiceReference>, DNSServiceOutcome>
    start(const DNSServiceRequest& request, std::shared_ptr<ReplyReadiness> readiness) = 0;
};

} // namespace ov
