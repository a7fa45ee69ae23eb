/*
 * Turns each event of a router port mapping into a step: a state to report, whether the operation
 * is over, and a retry delay. A raw reply is first reduced to an outcome and, if usable, an
 * external endpoint; both step functions then filter their state against the latest report.
 * Nothing is kept between calls, so the caller passes in the latest report each time.
 */
#include "computer/remote/discovery/NATMappingStep.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace ov {

namespace {

std::optional<PortMappingState> unlessLatest(PortMappingState state, const std::optional<PortMappingState>& latest) {
    // An empty `latest` equals no state, so the first state is always reported.
    if (latest == state) {
        return std::nullopt;
    }
    return state;
}

PortMappingState unavailable() { return PortMappingState{PortMappingState::Unavailable{}}; }

/// The retry delay of the two outcomes a new attempt can mend.
std::optional<TimeSpan> recoverableDelay(const DNSServiceOutcome& outcome) {
    if (std::holds_alternative<DNSServiceOutcome::LocalNetworkDenied>(outcome.value)) {
        return TimeSpan::seconds(2);
    }
    if (std::holds_alternative<DNSServiceOutcome::DaemonUnavailable>(outcome.value)) {
        return TimeSpan::seconds(1);
    }
    return std::nullopt;
}

} // namespace

NATMappingReply::NATMappingReply(std::int32_t code, std::uint32_t externalAddress, std::uint16_t externalPort)
    : outcome(DNSServiceOutcome::fromCode(code)) {
    // The address's four bytes stay in the order they arrived (network order).
    std::array<std::uint8_t, 4> bytes{};
    static_assert(sizeof(bytes) == sizeof(externalAddress));
    std::memcpy(bytes.data(), &externalAddress, bytes.size());
    const auto address = IPAddress::fromBytes(bytes);
    // Unlike the address, the port is swapped to host order: the bytes 0x1F 0x90 give 8080.
    const std::uint16_t port = ntohs(externalPort);
    if (outcome.isSuccess() && address && !address->isLoopbackOrUnspecified() && port != 0) {
        external = RemoteSocketAddress{*address, port, std::nullopt};
    }
}

NATMappingStep NATMappingStep::endedBy(const DNSServiceOutcome& outcome, const std::optional<PortMappingState>& latest) {
    return {unlessLatest(unavailable(), latest), true, recoverableDelay(outcome)};
}

NATMappingStep NATMappingStep::after(const NATMappingReply& reply, const std::optional<PortMappingState>& latest) {
    // Success has no delay and falls through. So does a successful reply with port 0: it reports
    // unavailable but leaves the operation running, and a later reply can still map.
    if (const auto delay = recoverableDelay(reply.outcome)) {
        return {unlessLatest(unavailable(), latest), true, delay};
    }
    const PortMappingState state = reply.external
                                       ? PortMappingState{PortMappingState::Mapped{*reply.external}}
                                       : unavailable();
    return {unlessLatest(state, latest), false, std::nullopt};
}

} // namespace ov
