#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <span>

namespace ov {

/// One datagram received on a wake-call socket: its payload (in the caller's buffer), its sender
/// and the interface it arrived on.
struct WakeCallDatagram {
    /// The payload, cut to the buffer's size: the rest of a longer datagram is lost.
    std::span<const std::uint8_t> bytes;
    sockaddr_storage sender{};
    /// The interface the system says the datagram arrived on; none when it did not say.
    std::optional<std::uint32_t> arrival;

    /// Receives one datagram without waiting into `buffer`; none when nothing is waiting, the
    /// receive failed or the datagram was empty.
    static std::optional<WakeCallDatagram> receive(int socket, std::span<std::uint8_t> buffer);
    /// The arrival interface in received control messages (IPv4 or IPv6 packet information);
    /// none when no well-formed one is there. Every length is checked.
    static std::optional<std::uint32_t> arrivalInterface(std::span<const std::uint8_t> control);
};

} // namespace ov
