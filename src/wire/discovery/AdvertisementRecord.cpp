/*
 * Turns the advertised facts about a display into text entries and back. Writing adds an entry
 * only for what is present or true, and reading looks each key up on its own, so one bad value
 * doesn't disturb the others. Both directions share the key and value constants, which keeps them
 * in step.
 */
#include "wire/discovery/AdvertisementRecord.h"

#include <algorithm>
#include <cctype>

namespace ov::wire {

namespace {

// The null result separates a missing key from an empty value. The pointer leads into the map, so
// it holds only while that entry exists.
const std::string* valueOf(const AdvertisementRecord::Entries& entries, std::string_view key) {
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

/// 1 to 5 ASCII digits (leading zeros allowed) of at most 65,535; no sign, no blank.
std::optional<std::uint16_t> readProtocolVersion(std::string_view text) {
    // Capping the text at five characters also bounds the sum below: at most 99,999, which cannot
    // overflow 32 bits.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Five digits can still exceed 16 bits: "65535" passes and "65536" is refused here, before the
    // cast would wrap it to 0. "00080" gives 80.
    if (value > 65'535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

AdvertisementRecord::Entries AdvertisementRecord::entries() const {
    Entries result;
    if (installation) {
        std::string text = installation->uuidString();
        // The lambda takes unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        result.emplace(installationKey, std::move(text));
    }
    if (protocolVersion) {
        // A version that is present but 0 is written as "0" and reads back as a present 0.
        result.emplace(protocolVersionKey, std::to_string(*protocolVersion));
    }
    if (deviceKind) {
        result.emplace(deviceKindKey, toToken(*deviceKind));
    }
    if (isIPv6Off) {
        result.emplace(ipv6Key, ipv6OffValue);
    }
    if (offersKeyboardMouse) {
        result.emplace(keyboardMouseKey, keyboardMouseOnValue);
    }
    return result;
}

AdvertisementRecord AdvertisementRecord::read(const Entries& entries) {
    AdvertisementRecord record;
    if (const auto* text = valueOf(entries, installationKey)) {
        record.installation = Uuid::fromString(*text);
    }
    if (const auto* text = valueOf(entries, protocolVersionKey)) {
        record.protocolVersion = readProtocolVersion(*text);
    }
    if (const auto* text = valueOf(entries, deviceKindKey)) {
        record.deviceKind = fromToken<WireDeviceKind>(*text);
    }
    // A flag needs its exact value: "off" sets this one, while "OFF", an empty value or a missing
    // key leaves it false.
    const auto* ipv6 = valueOf(entries, ipv6Key);
    record.isIPv6Off = ipv6 != nullptr && *ipv6 == ipv6OffValue;
    const auto* keyboardMouse = valueOf(entries, keyboardMouseKey);
    record.offersKeyboardMouse = keyboardMouse != nullptr && *keyboardMouse == keyboardMouseOnValue;
    return record;
}

}  // namespace ov::wire
