#pragma once

#include <cstdint>
#include <optional>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WirePowerCause : std::uint8_t { sleep, shutDown };

template <>
struct WireTokenTable<WirePowerCause> {
    using E = WirePowerCause;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::sleep, "sleep"}, {E::shutDown, "shutDown"}}};
};

/// The computer asks the display to sleep. A cause this build does not know reads as none; a
/// request without a cause is refused by the reader and so by the writer too.
struct PowerRequest {
    static constexpr MessageKind kind = MessageKind::powerRequest;
    std::optional<WirePowerCause> cause;

    void write(ObjectFields& fields) const;
    static PowerRequest read(FieldReader& reader);
    friend bool operator==(const PowerRequest&, const PowerRequest&) = default;
};

}  // namespace ov::wire
