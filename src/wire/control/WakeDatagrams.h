#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/identity/Uuid.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// A computer asks the display to wake: one envelope with a JSON body, sent as a single
/// UDP datagram that holds nothing after the body.
struct WakeCall {
    static constexpr MessageKind kind = MessageKind::wakeCall;

    Uuid computer;

    std::vector<std::uint8_t> datagram() const;
    /// Throws `WireError`: envelope faults first (`truncated`, `unexpectedMessage`,
    /// `messageTooLarge`, text faults), then field faults.
    static WakeCall fromDatagram(std::span<const std::uint8_t> datagram);

    void write(ObjectFields& fields) const;
    static WakeCall read(FieldReader& reader);
    friend bool operator==(const WakeCall&, const WakeCall&) = default;
};

/// The display asks a computer to wake. The call names both installations, carries the
/// wall-clock time of signing in milliseconds since 1970 and the display's Ed25519
/// signature over `signedBytes`; signing and checking happen in the caller.
struct DisplayWakeCall {
    static constexpr MessageKind kind = MessageKind::displayWakeCall;
    static constexpr std::size_t signatureLength = 64;
    static constexpr std::size_t signedLength = 65;
    using Signature = std::array<std::uint8_t, signatureLength>;

    Uuid display;
    Uuid computer;
    std::uint64_t time = 0;
    Signature signature{};

    /// The label, both identifiers' 16 bytes and the time big-endian.
    static std::array<std::uint8_t, signedLength> signedBytes(const Uuid& display, const Uuid& computer,
                                                              std::uint64_t time) noexcept;
    std::array<std::uint8_t, signedLength> signedBytes() const noexcept { return signedBytes(display, computer, time); }

    std::vector<std::uint8_t> datagram() const;
    static DisplayWakeCall fromDatagram(std::span<const std::uint8_t> datagram);

    void write(ObjectFields& fields) const;
    /// The signature must be the Base64URL text of exactly 64 bytes; it is not checked here.
    static DisplayWakeCall read(FieldReader& reader);
    friend bool operator==(const DisplayWakeCall&, const DisplayWakeCall&) = default;
};

}  // namespace ov::wire
