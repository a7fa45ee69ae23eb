#include "presentation/settings/ListeningPortInput.h"

#include "text/IcuText.h"

#include <cstdint>

namespace ov::presentation {

ListeningPortInput::ListeningPortInput(std::string_view text) {
    const auto trimmed = icutext::trimmedWhitespaceAndNewlines(text);
    if (!trimmed) {
        return;
    }
    if (trimmed->empty()) {
        kind = Kind::automatic;
        return;
    }
    // Any length of digits is read without overflow: once above the range, the rest cannot bring it
    // back, so reading stops counting there but still checks that every character is a digit.
    std::int64_t number = 0;
    bool tooBig = false;
    for (const char c : *trimmed) {
        if (c < '0' || c > '9') {
            return;
        }
        if (!tooBig) {
            number = number * 10 + (c - '0');
            tooBig = number > ListeningPort::allowedMaximum;
        }
    }
    if (tooBig) {
        return;
    }
    if (const auto accepted = ListeningPort::fromNumber(number)) {
        kind = Kind::fixed;
        port = accepted;
    }
}

std::optional<ListeningPortChoice> ListeningPortInput::choice() const {
    switch (kind) {
    case Kind::automatic:
        return ListeningPortChoice::automatic();
    case Kind::fixed:
        return ListeningPortChoice::fixed(*port);
    case Kind::invalid:
        break;
    }
    return std::nullopt;
}

} // namespace ov::presentation
