#pragma once

#include "wire/control/ControlChannelReader.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/MessageReader.h"

#include <cstdint>
#include <span>

namespace ov {

/// Feeds the preamble bytes a newcomer already read to the connection's reader and returns the
/// preamble; the reader then stands just after it. Any other event in those bytes, or none at all,
/// throws `readerStopped`; the reader's own failure is rethrown.
wire::ConnectionPreamble consumePreamble(wire::MessageReader& reader, std::span<const std::uint8_t> bytes);
wire::ConnectionPreamble consumePreamble(wire::ControlChannelReader& reader, std::span<const std::uint8_t> bytes);

} // namespace ov
