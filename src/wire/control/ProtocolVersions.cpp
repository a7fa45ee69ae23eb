/*
 * Moves a version pair to and from two integer members of the caller's own object, so a body such
 * as Refusal can embed it flat.
 */
#include "wire/control/ProtocolVersions.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void ProtocolVersions::write(ObjectFields& fields) const {
    fields.integer("protocolVersion", current);
    fields.integer("oldestProtocolVersion", oldestUnderstood);
}

ProtocolVersions ProtocolVersions::read(FieldReader& reader) {
    const auto current = reader.integer<std::uint16_t>("protocolVersion", 1, 65535);
    const auto oldest = reader.integer<std::uint16_t>("oldestProtocolVersion", 1, 65535);
    // Equal versions pass: 3 with 3 is accepted, 1 with 3 fails.
    if (current < oldest) {
        reader.fail(FieldFault::outOfRange, "oldestProtocolVersion");
    }
    return {current, oldest};
}

}  // namespace ov::wire
