#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov::wire {

/// Hexadecimal text as the remote-device formats carry it.
namespace HexText {

/// The `byteCount` bytes of a text of exactly twice as many hexadecimal digits (either case), first
/// digit high; none for any other text.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text, std::size_t byteCount);

}  // namespace HexText

}  // namespace ov::wire
