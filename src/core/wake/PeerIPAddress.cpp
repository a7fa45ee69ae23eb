/*
 * Builds, orders, prints and stores IP addresses of four or sixteen octets. Outside code can
 * obtain a new address only through `fromOctets`, directly or by way of `fromJson`, so `count_` is
 * 4 or 16 and `text` may treat whatever is not IPv4 as eight full groups. Comparison and hashing
 * look at the first `count_` octets only.
 */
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
    // The count is compared first because this form of `std::equal` reads as many octets from
    // `other` as this address has.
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
    std::array<unsigned, 8> groups{};
    for (std::size_t index = 0; index < groups.size(); ++index) {
        // Octets 0x20 and 0x01 become the group 0x2001.
        groups[index] = static_cast<unsigned>(octets_[2 * index] << 8 | octets_[2 * index + 1]);
    }
    // Tested before the zero-run search, which would print the same address in hexadecimal as
    // ::ffff:c000:207.
    const bool mapped = std::all_of(groups.begin(), groups.begin() + 5, [](unsigned group) { return group == 0; }) &&
                        groups[5] == 0xffff;
    if (mapped) {
        return fmt::format("::ffff:{}.{}.{}.{}", octets_[12], octets_[13], octets_[14], octets_[15]);
    }
    // The longest run of zero groups, the first of equal ones; a single zero group stays as "0".
    std::size_t runStart = groups.size();
    std::size_t runLength = 0;
    for (std::size_t index = 0; index < groups.size();) {
        if (groups[index] != 0) {
            ++index;
            continue;
        }
        std::size_t end = index;
        while (end < groups.size() && groups[end] == 0) {
            ++end;
        }
        // Strictly greater keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 prints as
        // 2001:db8::1:0:0:1.
        if (end - index > runLength) {
            runStart = index;
            runLength = end - index;
        }
        index = end;
    }
    if (runLength < 2) {
        // No index reaches 8, so the loop below then writes every group and no "::".
        runStart = groups.size();
        runLength = 0;
    }
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (index == runStart) {
            text += "::";
            // The loop's own increment skips the last group of the run: a run of 2 at index 2
            // moves to 3 here and on to 4.
            index += runLength - 1;
            continue;
        }
        // No colon is added at the start or after "::", which already separates the next group.
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        text += fmt::format("{:x}", groups[index]);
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
            // Negative and fractional numbers fail the type test, and the wide read stops 256 from
            // being narrowed to 0.
            if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
                throw StoredFormError(StoredFormError::Kind::dataCorrupted, "not an IP address");
            }
            octets[index++] = static_cast<std::uint8_t>(element.get<std::uint64_t>());
        }
        // `index` equals the list's size, already known to be 4 or 16, so the optional holds a
        // value.
        return *fromOctets(std::span<const std::uint8_t>(octets.data(), index));
    }
    throw StoredFormError(StoredFormError::Kind::dataCorrupted, "not an IP address");
}

} // namespace ov

std::size_t std::hash<ov::PeerIPAddress>::operator()(const ov::PeerIPAddress& address) const noexcept {
    return ov::hashOfRange(address.octets());
}
