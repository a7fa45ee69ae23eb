#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace ov {

/// The six-digit code a person reads on one device and types on the other to pair them. Its
/// description never shows the digits, so logging a value cannot leak the code.
class PairingDigits {
public:
    static constexpr std::size_t count = 6;

    /// The number in decimal, zero-padded to six digits; none above 999,999.
    static std::optional<PairingDigits> fromValue(std::uint32_t value);
    /// What a person typed, with blanks (U+0020 only) ignored; none unless exactly six ASCII digits
    /// remain. Tabs, line ends, hyphens and digits of other scripts make the text unacceptable.
    static std::optional<PairingDigits> fromTyped(std::string_view typed);

    const std::string& text() const noexcept { return text_; }

    /// Always "<pairing digits>".
    static std::string description() { return "<pairing digits>"; }

    friend bool operator==(const PairingDigits&, const PairingDigits&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PairingDigits&) { return out << description(); }

private:
    explicit PairingDigits(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace ov

template <>
struct std::hash<ov::PairingDigits> {
    std::size_t operator()(const ov::PairingDigits& digits) const noexcept {
        return std::hash<std::string>{}(digits.text());
    }
};
