/*
 * Writes the remote configuration to JSON, reads it back with checks, and hashes it over the
 * fields equality compares. Writer and reader must agree on the three key names.
 */
#include "ports/link/RemoteConfiguration.h"

#include "core/common/HashCombine.h"
#include "core/common/StoredForm.h"
#include "core/settings/StoredReaders.h"

namespace ov {

void to_json(nlohmann::json& json, const RemoteConfiguration& value) {
    json = nlohmann::json::object();
    json["meet"] = value.meet;
    json["linkVersions"] = value.linkVersions;
    json["isRelayOn"] = value.isRelayOn;
}

void from_json(const nlohmann::json& json, RemoteConfiguration& value) {
    stored::requireRecord(json);
    // Filled aside and moved into `value` last, so a throw on the way leaves the caller's
    // configuration as it was.
    RemoteConfiguration read;
    read.meet = stored::readListKey<std::string>(json, "meet");
    // Read as 64-bit numbers so the range can be tested before narrowing: 255 passes, while 256,
    // which the cast would turn into 0, throws.
    for (const auto number : stored::readListKey<std::int64_t>(json, "linkVersions")) {
        if (number < 0 || number > 255) {
            throw StoredFormError(StoredFormError::Kind::dataCorrupted, "A link version does not fit in a byte.",
                                  "linkVersions");
        }
        read.linkVersions.push_back(static_cast<std::uint8_t>(number));
    }
    read.isRelayOn = stored::readKey<bool>(json, "isRelayOn");
    value = std::move(read);
}

OV_DEFINE_STORED_ENUM(RemoteEnvironment)

} // namespace ov

std::size_t std::hash<ov::RemoteConfiguration>::operator()(const ov::RemoteConfiguration& c) const noexcept {
    std::size_t seed = 0;
    for (const auto& url : c.meet) {
        ov::hashCombine(seed, std::hash<std::string>{}(url));
    }
    for (const auto version : c.linkVersions) {
        ov::hashCombine(seed, version);
    }
    ov::hashCombine(seed, c.isRelayOn ? 1 : 0);
    return seed;
}
