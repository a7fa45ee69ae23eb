#pragma once

#include <cstdint>

#include "wire/text/WireToken.h"

namespace ov::wire {

/// The four-step quality scale of a picture stream; `highest` is the uncompressed stream.
enum class WireQualityLevel : std::uint8_t { low, medium, high, highest };

template <>
struct WireTokenTable<WireQualityLevel> {
    using E = WireQualityLevel;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::low, "low"}, {E::medium, "medium"}, {E::high, "high"}, {E::highest, "highest"}}};
};

}  // namespace ov::wire
