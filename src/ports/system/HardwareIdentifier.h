#pragma once

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace ov {

/// This machine's platform identifier. It travels in records but never prints: every description
/// of it, and of a record that holds it, reads "<hardware identifier>".
class HardwareIdentifier {
public:
    static constexpr std::string_view redacted = "<hardware identifier>";

    explicit HardwareIdentifier(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    const std::string& rawValue() const noexcept { return rawValue_; }
    std::string description() const { return std::string(redacted); }

    friend bool operator==(const HardwareIdentifier&, const HardwareIdentifier&) = default;
    friend std::ostream& operator<<(std::ostream& out, const HardwareIdentifier&) { return out << redacted; }

private:
    std::string rawValue_;
};

/// The bare text.
void to_json(nlohmann::json& json, const HardwareIdentifier& value);
void from_json(const nlohmann::json& json, HardwareIdentifier& value);

} // namespace ov

template <>
struct std::hash<ov::HardwareIdentifier> {
    std::size_t operator()(const ov::HardwareIdentifier& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue());
    }
};
template <>
struct fmt::formatter<ov::HardwareIdentifier> : fmt::formatter<std::string_view> {
    auto format(const ov::HardwareIdentifier&, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(ov::HardwareIdentifier::redacted, context);
    }
};
