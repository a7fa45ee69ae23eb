#pragma once

#include "discovery/DNSServiceInstance.h"
#include "discovery/DNSServiceOutcome.h"

#include <cstdint>
#include <string>
#include <variant>

namespace ov {

/// What a browse session tells its owner.
struct DNSServiceBrowseEvent {
    /// The daemon added an instance.
    struct Found {
        DNSServiceInstance instance;
        std::string domain;
        friend bool operator==(const Found&, const Found&) = default;
    };
    /// The daemon removed an instance.
    struct Lost {
        DNSServiceInstance instance;
        friend bool operator==(const Lost&, const Lost&) = default;
    };
    /// An adopted operation (not the browse) ended with that outcome.
    struct LookupFailed {
        std::uint64_t number = 0;
        DNSServiceOutcome operation;
        friend bool operator==(const LookupFailed&, const LookupFailed&) = default;
    };
    /// The browse and every adopted operation were dropped.
    struct Ended {
        friend bool operator==(Ended, Ended) = default;
    };
    /// A batch is complete: after a browse reply without the more-coming flag, after starting, and
    /// after each state change the session makes on its own.
    struct Settled {
        friend bool operator==(Settled, Settled) = default;
    };

    std::variant<Found, Lost, LookupFailed, Ended, Settled> value;

    static DNSServiceBrowseEvent found(DNSServiceInstance instance, std::string domain) {
        return {Found{std::move(instance), std::move(domain)}};
    }
    static DNSServiceBrowseEvent lost(DNSServiceInstance instance) {
        return {Lost{std::move(instance)}};
    }
    static DNSServiceBrowseEvent lookupFailed(std::uint64_t number, DNSServiceOutcome operation) {
        return {LookupFailed{number, std::move(operation)}};
    }
    static DNSServiceBrowseEvent ended() { return {Ended{}}; }
    static DNSServiceBrowseEvent settled() { return {Settled{}}; }

    friend bool operator==(const DNSServiceBrowseEvent&, const DNSServiceBrowseEvent&) = default;
};

} // namespace ov
