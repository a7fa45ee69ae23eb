#pragma once

#include "ports/sound/SoundRecords.h"
#include "wire/framing/FunctionRef.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ov {

/// The wire image of one outgoing sound packet, for a side that sends sound (the test computer):
/// the 54-byte prefix of a `soundPacket` message followed by the samples, in one temporary buffer
/// that lives on the stack for small messages.
struct SoundWireImage {
    /// Messages up to this length are built on the stack.
    static constexpr std::size_t stackLimit = 1'024;

    /// Calls `body` with the whole message and returns true; returns false without calling it
    /// when the prefix cannot be written for the packet's header and samples.
    static bool withMessage(const OutboundSoundPacket& packet, wire::FunctionRef<void(std::span<const std::uint8_t>)> body);
};

} // namespace ov
