/*
 * Folds two sets of error codes, one numeric and one Avahi's, into the same four outcomes, so
 * callers can react to a denial or an absent daemon without knowing where the code came from.
 */
#include "discovery/DNSServiceOutcome.h"

#include <avahi-common/error.h>
#include <fmt/format.h>

namespace ov {

DNSServiceOutcome DNSServiceOutcome::fromCode(std::int32_t code) {
    switch (code) {
    case 0: return success();
    case policyDeniedCode: return localNetworkDenied();
    case defunctConnectionCode:
    case serviceNotRunningCode: return daemonUnavailable();
    default: return failed(code);
    }
}

DNSServiceOutcome DNSServiceOutcome::fromAvahiError(int error) {
    switch (error) {
    case AVAHI_OK: return success();
    case AVAHI_ERR_ACCESS_DENIED:
    case AVAHI_ERR_NOT_PERMITTED: return localNetworkDenied();
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_DBUS_ERROR:
    case AVAHI_ERR_BAD_STATE: return daemonUnavailable();
    // The Avahi code is kept unchanged, so a Failed value can hold a number from either set and
    // does not say which.
    default: return failed(static_cast<std::int32_t>(error));
    }
}

std::string DNSServiceOutcome::description() const {
    if (const auto* failure = std::get_if<Failed>(&value)) {
        return fmt::format("failed({})", failure->code);
    }
    if (std::holds_alternative<Success>(value)) return "success";
    if (std::holds_alternative<LocalNetworkDenied>(value)) return "localNetworkDenied";
    return "daemonUnavailable";
}

} // namespace ov
