/*
 * Turns a shared identity into property-list XML and back, carrying the seed as Base64 data.
 * Decoding narrows from dictionary to keys, then types, then contents; the first mismatch gives
 * none, so a caller never receives a half-read identity.
 */
#include "ports/security/SharedIdentityRecord.h"

#include "core/account/PropertyList.h"
#include "wire/text/Base64.h"

#include <algorithm>
#include <cctype>

namespace ov {

std::optional<std::string> SharedIdentityRecord::encode(const SharedIdentity& identity) {
    PropertyListDictionary root;
    // Keys and values pair by position, so a new field must take the same place in both lists.
    root.keys = {"schema", "installation", "identitySeed"};
    root.values = {PropertyList(std::int64_t{1}), PropertyList(identity.installationID.uuidString()),
                   PropertyList(PropertyListData{wire::Base64::encode(identity.seed.bytes)})};
    return PropertyList(std::move(root)).xml();
}

std::optional<SharedIdentity> SharedIdentityRecord::decode(std::string_view bytes) {
    const auto list = PropertyList::parseXML(bytes);
    if (!list || !list->as<PropertyListDictionary>()) {
        return std::nullopt;
    }
    const auto* schema = list->find("schema");
    const auto* installation = list->find("installation");
    const auto* seed = list->find("identitySeed");
    if (schema == nullptr || installation == nullptr || seed == nullptr) {
        return std::nullopt;
    }
    const auto* schemaNumber = schema->as<std::int64_t>();
    const auto* installationText = installation->as<std::string>();
    const auto* seedData = seed->as<PropertyListData>();
    if (schemaNumber == nullptr || *schemaNumber < 1 || installationText == nullptr || seedData == nullptr) {
        return std::nullopt;
    }
    const auto installationID = InstallationID::fromString(*installationText);
    // The element's text may be broken into lines, as property-list writers do.
    std::string base64 = seedData->base64;
    // The Base64 of 32 bytes is 44 characters; broken by two newlines it arrives as 46 and shrinks
    // back to 44 here.
    std::erase_if(base64, [](unsigned char c) { return std::isspace(c) != 0; });
    const auto seedBytes = wire::Base64::decode(base64);
    // Valid Base64 of the wrong length, say 31 bytes, is refused too.
    if (!installationID || !seedBytes || seedBytes->size() != ConnectionIdentitySeed::byteCount) {
        return std::nullopt;
    }
    return SharedIdentity{*installationID, ConnectionIdentitySeed{*seedBytes}};
}

} // namespace ov
