#pragma once

#include "ports/security/SharedIdentity.h"

#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// The bytes of the shared identity record, which every account of the machine reads and any one
/// of them may have written: a property list holding "schema" (1 when written; any integer of 1 or
/// more is read), "installation" (the upper-case UUID text) and "identitySeed" (the 32 seed bytes).
/// Other keys are ignored; anything else decodes to none.
struct SharedIdentityRecord {
    static std::optional<std::string> encode(const SharedIdentity& identity);
    static std::optional<SharedIdentity> decode(std::string_view bytes);
};

} // namespace ov
