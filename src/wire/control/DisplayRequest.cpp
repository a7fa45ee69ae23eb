#include "wire/control/DisplayRequest.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

enum class ActionToken : std::uint8_t { quality, testConnection };

}  // namespace

template <>
struct WireTokenTable<ActionToken> {
    static constexpr std::array<std::pair<ActionToken, std::string_view>, 2> entries{
        {{ActionToken::quality, "quality"}, {ActionToken::testConnection, "testConnection"}}};
};

void DisplayRequest::write(ObjectFields& fields) const {
    if (!action) {
        // The reader refuses a request without "action"; writing one would only make the
        // computer drop it, so it is refused here with the reader's own error.
        throw WireError::missingField(kind, "action");
    }
    if (const auto* quality = std::get_if<WireDisplayRequestAction::Quality>(&action->action)) {
        fields.token("action", ActionToken::quality);
        fields.token("level", quality->level);
    } else {
        fields.token("action", ActionToken::testConnection);
    }
}

DisplayRequest DisplayRequest::read(FieldReader& reader) {
    const auto token = reader.knownToken<ActionToken>("action");
    if (!token) {
        return DisplayRequest{};
    }
    if (*token == ActionToken::testConnection) {
        return DisplayRequest{WireDisplayRequestAction::testConnection()};
    }
    return DisplayRequest{WireDisplayRequestAction::quality(reader.token<WireQualityLevel>("level"))};
}

}  // namespace ov::wire
