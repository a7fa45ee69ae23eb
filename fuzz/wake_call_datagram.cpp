// Reads arbitrary bytes as one received wake call: the first 128 bytes are the sender's socket
// address, the next 4 (when present, non-zero) the arrival interface, the rest the control
// messages. The acceptance rule must never accept a sender that is not on a local link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/network/WakeCallDatagram.h"
#include "platform/network/WakeCallSources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov;
    sockaddr_storage sender{};
    const std::size_t senderBytes = size < sizeof sender ? size : sizeof sender;
    std::memcpy(&sender, data, senderBytes);
    std::optional<std::uint32_t> arrival;
    std::size_t at = senderBytes;
    if (size - at >= 4) {
        std::uint32_t index = 0;
        std::memcpy(&index, data + at, 4);
        if (index != 0) {
            arrival = index;
        }
        at += 4;
    }
    const auto fromControl = WakeCallDatagram::arrivalInterface({data + at, size - at});
    if (fromControl && *fromControl == 0) {
        std::abort();
    }
    // One Ethernet link with 192.0.2.0/24 at index 2, one without IPv4 at index 3.
    WakeCallSources sources(
        [] {
            return WakeCallSources::Links{{2, {InterfaceAddresses::Subnet{{192, 0, 2, 1}, {255, 255, 255, 0}}}},
                                          {3, {}}};
        },
        [] { return std::uint64_t{0}; });
    for (const auto& reported : {arrival, fromControl}) {
        if (!sources.accepts(sender, reported)) {
            continue;
        }
        if (sender.ss_family == AF_INET) {
            sockaddr_in four{};
            std::memcpy(&four, &sender, sizeof four);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&four.sin_addr.s_addr);
            if (!reported || *reported != 2 || bytes[0] != 192 || bytes[1] != 0 || bytes[2] != 2) {
                std::abort();
            }
        } else if (sender.ss_family == AF_INET6) {
            sockaddr_in6 six{};
            std::memcpy(&six, &sender, sizeof six);
            const auto* bytes = six.sin6_addr.s6_addr;
            if (bytes[0] != 0xfe || (bytes[1] & 0xc0) != 0x80 || (six.sin6_scope_id != 2 && six.sin6_scope_id != 3)) {
                std::abort();
            }
        } else {
            std::abort();
        }
    }
    return 0;
}
