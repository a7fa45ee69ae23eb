#pragma once

// Stored forms the remote-access records share: identity keys and seeds as Base64 data values,
// unsigned counters, and maps whose keys are not text written as flat [key, value, ...] arrays.
// Include only from .cpp files: it pulls in the whole JSON library.

#include "core/common/StoredForm.h"
#include "core/peer/RemoteBytes.h"
#include "ports/identity/ConnectionIdentity.h"

#include <cstdint>
#include <map>

namespace ov::remotestored {

using Json = nlohmann::json;

inline Json identityKey(const PeerIdentityKey& key) {
    Json json;
    detail::writeRemoteBytes(json, key.bytes);
    return json;
}
inline PeerIdentityKey readIdentityKey(const Json& json) {
    return PeerIdentityKey{detail::readRemoteBytes(json, PeerIdentityKey::byteCount)};
}
inline Json identitySeed(const ConnectionIdentitySeed& seed) {
    Json json;
    detail::writeRemoteBytes(json, seed.bytes);
    return json;
}
inline ConnectionIdentitySeed readIdentitySeed(const Json& json) {
    return ConnectionIdentitySeed{detail::readRemoteBytes(json, ConnectionIdentitySeed::byteCount)};
}

/// A non-negative whole number of at most 64 bits; flags, fractions and negative numbers are refused.
inline std::uint64_t readUnsigned64(const Json& json) {
    if (json.is_number_unsigned()) {
        return json.get<std::uint64_t>();
    }
    const std::int64_t value = stored::readInt64(json);
    if (value < 0) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "A counter is negative.");
    }
    return static_cast<std::uint64_t>(value);
}

/// Reads the value under `key` with `reader`, naming the key in a reading error.
template <class Reader>
auto readKeyWith(const Json& record, std::string_view key, Reader reader) {
    const Json& value = stored::requireKey(record, key);
    try {
        return reader(value);
    } catch (const StoredFormError& error) {
        throw error.nestedIn(std::string(key));
    } catch (const nlohmann::json::exception& error) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, error.what(), std::string(key));
    }
}

/// A map whose key is not text, as [key1, value1, key2, value2, ...]. Reading refuses an odd
/// number of elements; a key given twice takes its later value.
template <class Key, class Value, class Compare>
Json flatPairs(const std::map<Key, Value, Compare>& map) {
    Json array = Json::array();
    for (const auto& [key, value] : map) {
        array.push_back(key);
        array.push_back(value);
    }
    return array;
}
template <class Key, class Value, class Compare, class ReadKey, class ReadValue>
std::map<Key, Value, Compare> readFlatPairs(const Json& json, ReadKey readKey, ReadValue readValue) {
    if (!json.is_array()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch, "Expected an array of keys and values.");
    }
    if (json.size() % 2 != 0) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "A key has no value.");
    }
    std::map<Key, Value, Compare> map;
    for (std::size_t index = 0; index < json.size(); index += 2) {
        map.insert_or_assign(readKey(json[index]), readValue(json[index + 1]));
    }
    return map;
}

} // namespace ov::remotestored
