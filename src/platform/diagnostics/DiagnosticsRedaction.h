#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ov {

/// The two privacy rules of the diagnostics archive: e-mail addresses in any copied text keep only
/// the first character of their local part, an ellipsis and the domain; settings whose key names
/// a secret are not shown at all.
struct DiagnosticsRedaction {
    static constexpr std::array<std::string_view, 12> secretWords{
        "token", "credential", "secret", "password", "passcode", "cookie",
        "authorization", "privatekey", "apikey", "email", "hardwareidentifier", "accountid"};

    /// Masks every address matching, case-insensitively,
    /// ([A-Z0-9._%+-])[A-Z0-9._%+-]*(@[A-Z0-9-]+(?:\.[A-Z0-9-]+)*\.[A-Z]{2,}) as "$1…$2". Matched by
    /// hand in one pass, so a long hostile line cannot make it slow or deep; other text is unchanged.
    static std::string maskingEmails(std::string_view text);

    /// Whether a setting's key names a secret: lower-cased, with everything but letters and digits
    /// dropped, it holds one of `secretWords`.
    static bool isSecretKey(std::string_view key);
};

} // namespace ov
