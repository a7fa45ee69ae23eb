/*
 * Picks the service class and options for an outgoing connection, and reads the security part from
 * a received preamble.
 */
#include "transport/channel/DialingOptions.h"

#include "wire/framing/ConnectionPreamble.h"

#include <exception>

namespace ov {

using wire::ChannelKind;

ServiceClass ServiceClassPolicy::serviceClass(ChannelKind channel, LinkKind link, std::optional<BitRate> rate) noexcept {
    // Files and clipboard are settled before the link is looked at, so they stay in the background
    // on every kind of link.
    switch (channel.which) {
        case ChannelKind::Case::files:
        case ChannelKind::Case::clipboard: return ServiceClass::background;
        default: break;
    }
    if (link != LinkKind::wifi) {
        return ServiceClass::bestEffort;
    }
    switch (channel.which) {
        case ChannelKind::Case::sound:
        case ChannelKind::Case::microphone: return ServiceClass::interactiveVoice;
        case ChannelKind::Case::control:
        case ChannelKind::Case::camera: return ServiceClass::interactiveVideo;
        default: break;
    }
    // The ceiling itself still counts as interactive: a rate of 100,000,000 passes, 100,000,001
    // gets best effort.
    if (channel.stream == ChannelKind::speedTestStream || !rate || *rate > interactiveVideoCeiling) {
        return ServiceClass::bestEffort;
    }
    return ServiceClass::interactiveVideo;
}

DialingOptions DialingOptions::dialing(std::optional<NetworkInterfaceID> on, ServiceClass serviceClass) {
    DialingOptions options;
    options.requiredInterface = std::move(on);
    options.serviceClass = serviceClass;
    return options;
}

std::optional<wire::PreambleSecurity> preambleSecurity(std::span<const std::uint8_t> bytes, wire::WireRole sentBy) {
    try {
        return wire::ConnectionPreamble::decode(bytes, sentBy).security;
    } catch (const std::exception&) {
        // A failed decode looks the same to the caller as a preamble without security.
        return std::nullopt;
    }
}

} // namespace ov
