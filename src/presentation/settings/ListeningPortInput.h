#pragma once

#include "core/settings/ListeningPort.h"

#include <string_view>

namespace ov::presentation {

/// The rule that turns the listening-port field's text into a choice: blank (after trimming Unicode
/// white space and line breaks at both ends) is automatic; otherwise only ASCII digits are read,
/// leading zeros allowed, and the number must lie in 1024 to 65535. Signs, inner blanks, other
/// digits and a number of any length too big for the range are invalid, never an overflow. Pure.
struct ListeningPortInput {
    enum class Kind { automatic, fixed, invalid };

    Kind kind = Kind::invalid;
    /// Set for `fixed` only.
    std::optional<ListeningPort> port;

    /// `text` is UTF-8; malformed UTF-8 is invalid.
    explicit ListeningPortInput(std::string_view text);

    /// The choice this input stands for; none when invalid.
    std::optional<ListeningPortChoice> choice() const;

    friend bool operator==(const ListeningPortInput&, const ListeningPortInput&) = default;
};

} // namespace ov::presentation
