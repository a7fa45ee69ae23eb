#pragma once

#include <cstdint>
#include <optional>

#include "wire/control/ProtocolVersions.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireRefusalReason : std::uint8_t { incompatibleVersion, inUse, notTrusted, unsupportedStream };

template <>
struct WireTokenTable<WireRefusalReason> {
    using E = WireRefusalReason;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::incompatibleVersion, "incompatibleVersion"}, {E::inUse, "inUse"}, {E::notTrusted, "notTrusted"},
         {E::unsupportedStream, "unsupportedStream"}}};
};

/// Either end refuses the session, saying why when it can and always which protocol
/// versions it speaks. An unknown reason reads as none and is reported.
struct Refusal {
    static constexpr MessageKind kind = MessageKind::refusal;

    std::optional<WireRefusalReason> reason;
    ProtocolVersions protocolVersions;

    void write(ObjectFields& fields) const;
    static Refusal read(FieldReader& reader);
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

}  // namespace ov::wire
