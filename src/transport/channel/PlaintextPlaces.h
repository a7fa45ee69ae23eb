#pragma once

#include "wire/framing/FunctionRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ov {

/// Memory lent for the plaintext of a sealed record about to be opened, so that it is opened
/// straight where it belongs instead of into the opener's buffer: up to two runs that take the
/// record's first bytes in order (the rest of a body section and the start of the next), each with
/// what keeps it alive until the record has been handed on or refused.
struct PlaintextPlaces {
    std::array<std::span<std::uint8_t>, 2> runs{};
    std::array<std::shared_ptr<const void>, 2> keepAlive{};

    std::size_t length() const noexcept { return runs[0].size() + runs[1].size(); }
};

/// Asked once a record's length is known and everything before it has been handed on: where the
/// first of its `length` plaintext bytes belong. Offering nothing is always allowed.
using PlaintextLender = wire::FunctionRef<PlaintextPlaces(std::size_t length)>;

} // namespace ov
