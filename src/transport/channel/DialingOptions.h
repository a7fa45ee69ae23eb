#pragma once

#include "core/link/LinkKind.h"
#include "core/time/BitRate.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "wire/framing/ChannelKind.h"
#include "wire/framing/PreambleSecurity.h"
#include "wire/framing/WireRole.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ov {

/// How urgently the network should carry one connection's traffic.
enum class ServiceClass : std::uint8_t { background, bestEffort, interactiveVideo, interactiveVoice };

/// The service class each kind of connection asks for when this side dials a display. Only Wi-Fi
/// gets interactive classes: elsewhere they buy nothing and may starve the rest. A video stream
/// above the ceiling, of unknown rate, or the speed test's stream runs best effort, so that a
/// bulk stream cannot crowd out sound and input.
struct ServiceClassPolicy {
    // Whole bits, so that clang (which has no constant std::round) takes it as a constant too.
    static constexpr BitRate interactiveVideoCeiling{100'000'000};

    static ServiceClass serviceClass(wire::ChannelKind channel, LinkKind link, std::optional<BitRate> rate) noexcept;
};

/// The parameters of an outgoing connection to a display: plain TCP, sent at once (no delay), no
/// keep-alive probes (the sessions have their own), never over peer-to-peer interfaces, bound to
/// the given interface when one is given. Unlike a listener, it asks for no local endpoint reuse.
struct DialingOptions {
    std::optional<NetworkInterfaceID> requiredInterface;
    ServiceClass serviceClass = ServiceClass::bestEffort;
    bool noDelay = true;
    bool keepAlive = false;
    bool excludesPeerToPeer = true;
    bool reusesLocalEndpoint = false;

    static DialingOptions dialing(std::optional<NetworkInterfaceID> on, ServiceClass serviceClass);

    friend bool operator==(const DialingOptions&, const DialingOptions&) = default;
};

/// The security part of a preamble the dialling side received, read as sent by `sentBy`; none
/// for a preamble without one or one that does not decode.
std::optional<wire::PreambleSecurity> preambleSecurity(std::span<const std::uint8_t> bytes, wire::WireRole sentBy);

} // namespace ov
