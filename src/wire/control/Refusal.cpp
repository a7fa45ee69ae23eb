/*
 * Carries an optional reason and a version pair side by side in one object.
 */
#include "wire/control/Refusal.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void Refusal::write(ObjectFields& fields) const {
    fields.tokenIfPresent("reason", reason);
    // The pair is written into the same object as "reason", not nested.
    protocolVersions.write(fields);
}

Refusal Refusal::read(FieldReader& reader) {
    Refusal body;
    body.reason = reader.optionalToken<WireRefusalReason>("reason");
    body.protocolVersions = ProtocolVersions::read(reader);
    return body;
}

}  // namespace ov::wire
