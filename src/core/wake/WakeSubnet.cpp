#include "core/wake/WakeSubnet.h"

#include "core/common/HashCombine.h"
#include "core/wake/HardwareAddress.h"

#include <bit>
#include <nlohmann/json.hpp>

namespace ov {
namespace {

using Kind = StoredFormError::Kind;

std::vector<std::uint8_t> bytesFromJson(const nlohmann::json& json, const char* key) {
    const auto notBytes = [key](Kind kind) {
        return StoredFormError(kind, std::string("the value of \"") + key + "\" is not a list of bytes");
    };
    if (!json.is_array()) {
        throw notBytes(Kind::typeMismatch);
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
            throw notBytes(Kind::dataCorrupted);
        }
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

} // namespace

std::optional<WakeSubnet> WakeSubnet::ipv4(std::span<const std::uint8_t> address, std::span<const std::uint8_t> netmask,
                                           std::span<const std::uint8_t> router) {
    if (address.size() != 4 || netmask.size() != 4 || router.size() != 4) {
        return std::nullopt;
    }
    const std::uint32_t mask = (std::uint32_t{netmask[0]} << 24) | (std::uint32_t{netmask[1]} << 16) |
                               (std::uint32_t{netmask[2]} << 8) | std::uint32_t{netmask[3]};
    const int ones = std::popcount(mask);
    // The ones must all come first: the mask then equals its leading-ones count.
    if (ones == 0 || std::countl_one(mask) != ones) {
        return std::nullopt;
    }
    WakeSubnet subnet;
    subnet.prefix.resize(4);
    for (std::size_t index = 0; index < 4; ++index) {
        subnet.prefix[index] = address[index] & netmask[index];
    }
    subnet.length = ones;
    subnet.router = std::vector<std::uint8_t>(router.begin(), router.end());
    return subnet;
}

std::optional<WakeSubnet> WakeSubnet::ipv6(std::span<const std::uint8_t> address) {
    if (address.size() != 16) {
        return std::nullopt;
    }
    const std::uint8_t first = address[0];
    const bool globalUnicast = first >= 0x20 && first <= 0x3f;
    const bool uniqueLocal = first == 0xfc || first == 0xfd;
    if (!globalUnicast && !uniqueLocal) {
        return std::nullopt;
    }
    WakeSubnet subnet;
    subnet.prefix.assign(address.begin(), address.begin() + 8);
    subnet.length = 64;
    return subnet;
}

bool WakeSubnet::contains(const PeerIPAddress& address) const noexcept {
    const auto octets = address.octets();
    const bool sameFamily = (prefix.size() == 4 && octets.size() == 4) || (prefix.size() == 8 && octets.size() == 16);
    if (!sameFamily || length < 0) {
        return false;
    }
    const std::int64_t prefixBits = static_cast<std::int64_t>(prefix.size()) * 8;
    const std::int64_t bits = length < prefixBits ? length : prefixBits;
    for (std::int64_t bit = 0; bit < bits; ++bit) {
        const auto byte = static_cast<std::size_t>(bit / 8);
        const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
        if ((prefix[byte] & mask) != (octets[byte] & mask)) {
            return false;
        }
    }
    return true;
}

nlohmann::json WakeSubnet::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["prefix"] = prefix;
    json["length"] = length;
    if (router) {
        json["router"] = *router;
    }
    return json;
}

WakeSubnet WakeSubnet::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw StoredFormError(Kind::typeMismatch, "a subnet is not a keyed record");
    }
    const auto prefix = json.find("prefix");
    const auto length = json.find("length");
    if (prefix == json.end()) {
        throw StoredFormError(Kind::keyNotFound, "a subnet has no \"prefix\"");
    }
    if (length == json.end() || !length->is_number_integer()) {
        throw StoredFormError(length == json.end() ? Kind::keyNotFound : Kind::typeMismatch,
                              "a subnet has no integer \"length\"");
    }
    WakeSubnet subnet;
    subnet.prefix = bytesFromJson(*prefix, "prefix");
    subnet.length = length->get<std::int64_t>();
    if (const auto router = json.find("router"); router != json.end() && !router->is_null()) {
        subnet.router = bytesFromJson(*router, "router");
    }
    return subnet;
}

} // namespace ov

std::size_t std::hash<ov::WakeSubnet>::operator()(const ov::WakeSubnet& subnet) const noexcept {
    std::size_t seed = ov::hashOfRange(subnet.prefix);
    ov::hashInto(seed, subnet.length);
    ov::hashCombine(seed, subnet.router ? ov::hashOfRange(*subnet.router, 1) : 0);
    return seed;
}
