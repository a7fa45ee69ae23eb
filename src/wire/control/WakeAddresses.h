#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The display's network hardware addresses for Wake-on-LAN and the UDP port on which it
/// listens for wake calls. Reading drops addresses that are not well formed (reported as
/// ignored) but needs at least one that is.
struct WakeAddresses {
    static constexpr MessageKind kind = MessageKind::wakeAddresses;
    static constexpr std::size_t maximumCount = 16;

    std::vector<std::string> addresses;
    std::optional<std::uint16_t> wakePort;

    /// Exactly six pairs of lower-case hexadecimal digits separated by ":".
    static bool isWellFormed(std::string_view address) noexcept;

    void write(ObjectFields& fields) const;
    static WakeAddresses read(FieldReader& reader);
    friend bool operator==(const WakeAddresses&, const WakeAddresses&) = default;
};

/// The computer's wake addresses, written flat beside the hosts (IP address texts) at
/// which a wake call reaches it. Host texts that are not valid addresses are dropped.
struct ComputerWakeAddresses {
    static constexpr MessageKind kind = MessageKind::computerWakeAddresses;
    static constexpr std::size_t maximumHosts = 8;
    static constexpr std::size_t maximumHostBytes = 39;

    WakeAddresses wake;
    std::vector<std::string> hosts;

    /// 4 bytes of a dotted-decimal IPv4 text, 16 bytes of a full-form lower-case IPv6 text
    /// (eight groups of four digits, no "::", no zone); none for anything else.
    static std::optional<std::vector<std::uint8_t>> octets(std::string_view text);
    /// The canonical text of 4 or 16 address bytes; none for any other count.
    static std::optional<std::string> text(std::span<const std::uint8_t> bytes);

    void write(ObjectFields& fields) const;
    static ComputerWakeAddresses read(FieldReader& reader);
    friend bool operator==(const ComputerWakeAddresses&, const ComputerWakeAddresses&) = default;
};

}  // namespace ov::wire
