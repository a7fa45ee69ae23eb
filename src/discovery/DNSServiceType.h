#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// A DNS Service Discovery service type such as "_ovremote._udp". The only way to make one is
/// `make`, so every value holds a valid type, kept exactly as written (letter case included).
class DNSServiceType {
public:
    /// None unless the text is "_<name>._tcp" or "_<name>._udp" where the name is 1 to 15 ASCII
    /// letters, digits and hyphens, holds a letter, does not begin or end with a hyphen and has no
    /// two hyphens in a row.
    static std::optional<DNSServiceType> make(std::string_view text);
    /// The service type of remote devices.
    static const DNSServiceType& remote();

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const DNSServiceType&, const DNSServiceType&) = default;

private:
    explicit DNSServiceType(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

} // namespace ov

template <>
struct std::hash<ov::DNSServiceType> {
    std::size_t operator()(const ov::DNSServiceType& type) const noexcept {
        return std::hash<std::string>{}(type.rawValue());
    }
};
