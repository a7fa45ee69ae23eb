/*
 * Renders an identity and its reading as text, leaving the seed's part to the seed's own
 * description.
 */
#include "ports/security/SharedIdentity.h"

namespace ov {

std::string SharedIdentity::description() const {
    return installationID.uuidString() + " " + seed.description();
}

std::string SharedIdentityReading::description() const {
    if (const auto* stored = identity()) {
        return "stored(" + stored->description() + ")";
    }
    if (const auto* unusable = std::get_if<Unusable>(&value)) {
        return "unusable(" + unusable->reason + ")";
    }
    // Neither stored nor unusable leaves only `Absent`.
    return "absent";
}

} // namespace ov
