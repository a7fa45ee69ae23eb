#include "core/wake/PeerIPAddress.h"

#include "core/common/HashCombine.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ov {

std::optional<PeerIPAddress> PeerIPAddress::fromOctets(std::span<const std::uint8_t> octets) noexcept {
    if (octets.size() != 4 && octets.size() != 16) {
        return std::nullopt;
    }
    PeerIPAddress address;
    std::copy(octets.begin(), octets.end(), address.octets_.begin());
    address.count_ = static_cast<std::uint8_t>(octets.size());
    return address;
}

bool PeerIPAddress::operator==(const PeerIPAddress& other) const noexcept {
    return count_ == other.count_ && std::equal(octets().begin(), octets().end(), other.octets().begin());
}

std::strong_ordering PeerIPAddress::operator<=>(const PeerIPAddress& other) const noexcept {
    if (auto order = count_ <=> other.count_; order != 0) {
        return order;
    }
    return std::lexicographical_compare_three_way(octets().begin(), octets().end(), other.octets().begin(),
                                                  other.octets().end());
}

std::string PeerIPAddress::text() const {
    std::string text;
    if (isIPv4()) {
        for (std::size_t index = 0; index < count_; ++index) {
            text += fmt::format("{}{}", index == 0 ? "" : ".", octets_[index]);
        }
        return text;
    }
    for (std::size_t index = 0; index + 1 < count_; index += 2) {
        text += fmt::format("{}{:x}", index == 0 ? "" : ":", (octets_[index] << 8) | octets_[index + 1]);
    }
    return text;
}

nlohmann::json PeerIPAddress::toJson() const {
    auto list = nlohmann::json::array();
    for (const auto octet : octets()) {
        list.push_back(octet);
    }
    return list;
}

PeerIPAddress PeerIPAddress::fromJson(const nlohmann::json& json) {
    if (json.is_array() && (json.size() == 4 || json.size() == 16)) {
        std::array<std::uint8_t, 16> octets{};
        std::size_t index = 0;
        for (const auto& element : json) {
            if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
                throw StoredFormError(StoredFormError::Kind::dataCorrupted, "not an IP address");
            }
            octets[index++] = static_cast<std::uint8_t>(element.get<std::uint64_t>());
        }
        return *fromOctets(std::span<const std::uint8_t>(octets.data(), index));
    }
    throw StoredFormError(StoredFormError::Kind::dataCorrupted, "not an IP address");
}

} // namespace ov

std::size_t std::hash<ov::PeerIPAddress>::operator()(const ov::PeerIPAddress& address) const noexcept {
    return ov::hashOfRange(address.octets());
}
