#pragma once

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The dotted version a person reads ("10.15.7"). Components are kept exactly as parsed for the
/// description, while equality, hashing and ordering treat missing and trailing zero components as
/// equal (1.2 == 1.2.0.0), so versions from different sources compare sensibly.
class MarketingVersion {
public:
    MarketingVersion() = default;
    explicit MarketingVersion(std::vector<std::int64_t> components) : components_(std::move(components)) {}
    MarketingVersion(std::int64_t major, std::int64_t minor, std::int64_t patch) : components_{major, minor, patch} {}

    /// 0.0.0, the version a development build reports.
    static MarketingVersion development() { return MarketingVersion(0, 0, 0); }

    /// Lenient parse of outside text: trims white space, takes the leading digits of each dotted
    /// piece and stops at the first piece that does not start with a digit or does not fit.
    /// "2.3b4.5" gives 2.3; none when no component was gathered.
    static std::optional<MarketingVersion> parse(std::string_view text);

    const std::vector<std::int64_t>& components() const noexcept { return components_; }
    /// The components without trailing zeros.
    std::vector<std::int64_t> significantComponents() const;
    bool isDevelopment() const noexcept;

    /// The components as parsed, joined by ".".
    std::string description() const;

    friend bool operator==(const MarketingVersion& a, const MarketingVersion& b) noexcept;
    friend std::strong_ordering operator<=>(const MarketingVersion& a, const MarketingVersion& b) noexcept;

private:
    std::vector<std::int64_t> components_;
};

/// Stored as its description; text that gives no component is a reading error.
void to_json(nlohmann::json& json, const MarketingVersion& value);
void from_json(const nlohmann::json& json, MarketingVersion& value);

} // namespace ov

template <>
struct std::hash<ov::MarketingVersion> {
    std::size_t operator()(const ov::MarketingVersion& version) const noexcept;
};
