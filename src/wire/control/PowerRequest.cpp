#include "wire/control/PowerRequest.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void PowerRequest::write(ObjectFields& fields) const { fields.tokenIfPresent("cause", cause); }

PowerRequest PowerRequest::read(FieldReader& reader) {
    return PowerRequest{reader.knownToken<WirePowerCause>("cause")};
}

}  // namespace ov::wire
