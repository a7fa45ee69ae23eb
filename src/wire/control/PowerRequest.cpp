#include "wire/control/PowerRequest.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {

void PowerRequest::write(ObjectFields& fields) const {
    if (!cause) {
        // A cause this build does not know reads as none, but the reader refuses a request
        // without "cause": written as "{}" it would only be dropped, so it is refused here with
        // the reader's own error.
        throw WireError::missingField(kind, "cause");
    }
    fields.token("cause", *cause);
}

PowerRequest PowerRequest::read(FieldReader& reader) {
    return PowerRequest{reader.knownToken<WirePowerCause>("cause")};
}

}  // namespace ov::wire
