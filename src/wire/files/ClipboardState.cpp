/*
 * Carries the sharing flag as an "on" or "off" token, using an enum and token table private to the
 * code here.
 */
#include "wire/files/ClipboardState.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

namespace {

enum class ClipboardSharing : std::uint8_t { on, off };

}  // namespace

// The specialization must sit in the namespace of the primary template, outside the unnamed one,
// and come before the first use of the token.
template <>
struct WireTokenTable<ClipboardSharing> {
    static constexpr std::array<std::pair<ClipboardSharing, std::string_view>, 2> entries{
        {{ClipboardSharing::on, "on"}, {ClipboardSharing::off, "off"}}};
};

void ClipboardState::write(ObjectFields& fields) const {
    fields.token("sharing", isSharing ? ClipboardSharing::on : ClipboardSharing::off);
}

ClipboardState ClipboardState::read(FieldReader& reader) {
    const auto sharing = reader.optionalToken<ClipboardSharing>("sharing", ClipboardSharing::off);
    // The fallback to off does not cover an empty result, which is failed as a missing field.
    if (!sharing) {
        reader.fail(FieldFault::missing, "sharing");
    }
    return ClipboardState{*sharing == ClipboardSharing::on};
}

}  // namespace ov::wire
