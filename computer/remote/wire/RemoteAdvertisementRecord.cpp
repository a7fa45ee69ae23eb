/*
 * Converts an advertisement record between its salt and tags and the text entries of a TXT record.
 * make() checks raw lengths and throws, while read() answers none for bad entries, since those
 * come from outside. Both fill the same fixed-size arrays, so entries() can write them without
 * checking again. What entries() writes, read() accepts.
 */
#include "computer/remote/wire/RemoteAdvertisementRecord.h"

#include "computer/remote/wire/HexText.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

void appendHex(std::string& out, std::uint8_t byte) {
    // High digit first, the order HexText::decode expects: 0xA7 becomes "a7".
    out.push_back(hexDigits[byte >> 4]);
    out.push_back(hexDigits[byte & 0x0F]);
}

WireError lengthFault(std::size_t length) {
    return WireError::invalidRemoteLink(
        RemoteLinkFault{RemoteLinkFault::Case::fieldLength, static_cast<std::int64_t>(length)});
}

}  // namespace

RemoteAdvertisementRecord RemoteAdvertisementRecord::make(const std::vector<std::uint8_t>& salt,
                                                          const std::vector<std::vector<std::uint8_t>>& tags) {
    // Checked before the copy below, which would otherwise run past the 8-byte array.
    if (salt.size() != saltLength) {
        throw lengthFault(salt.size());
    }
    if (tags.size() > maximumTags) {
        throw lengthFault(tags.size());
    }
    RemoteAdvertisementRecord record;
    std::copy(salt.begin(), salt.end(), record.salt_.begin());
    for (const auto& tag : tags) {
        if (tag.size() != tagLength) {
            throw lengthFault(tag.size());
        }
        Tag fixed{};
        std::copy(tag.begin(), tag.end(), fixed.begin());
        record.tags_.push_back(fixed);
    }
    return record;
}

RemoteAdvertisementRecord::Entries RemoteAdvertisementRecord::entries() const {
    std::string saltText;
    for (const auto byte : salt_) {
        appendHex(saltText, byte);
    }
    std::string tagsText;
    for (const auto& tag : tags_) {
        for (const auto byte : tag) {
            appendHex(tagsText, byte);
        }
    }
    return Entries{{std::string(versionKey), std::to_string(version)},
                   {std::string(saltKey), std::move(saltText)},
                   {std::string(tagsKey), std::move(tagsText)}};
}

std::optional<RemoteAdvertisementRecord> RemoteAdvertisementRecord::read(const Entries& entries) {
    const auto versionEntry = entries.find(versionKey);
    // Compared as text, so "01" is refused. entries() writes the version constant, so a new
    // version has to change here as well.
    if (versionEntry == entries.end() || versionEntry->second != "1") {
        return std::nullopt;
    }
    const auto saltEntry = entries.find(saltKey);
    if (saltEntry == entries.end()) {
        return std::nullopt;
    }
    const auto salt = HexText::decode(saltEntry->second, saltLength);
    if (!salt) {
        return std::nullopt;
    }
    const auto tagsEntry = entries.find(tagsKey);
    // Each tag takes 12 digits, so 24 digits are two tags and 120 the most allowed. Empty text
    // passes and means no tags, which is what entries() writes for a record without any; a missing
    // key is still refused.
    if (tagsEntry == entries.end() || tagsEntry->second.size() % (tagLength * 2) != 0 ||
        tagsEntry->second.size() > maximumTags * tagLength * 2) {
        return std::nullopt;
    }
    const auto tagBytes = HexText::decode(tagsEntry->second, tagsEntry->second.size() / 2);
    if (!tagBytes) {
        return std::nullopt;
    }
    RemoteAdvertisementRecord record;
    std::copy(salt->begin(), salt->end(), record.salt_.begin());
    // The length is a multiple of 6 by the check above, so the last copy ends exactly at the end
    // of the bytes.
    for (std::size_t at = 0; at < tagBytes->size(); at += tagLength) {
        Tag tag{};
        std::copy(tagBytes->begin() + static_cast<std::ptrdiff_t>(at),
                  tagBytes->begin() + static_cast<std::ptrdiff_t>(at + tagLength), tag.begin());
        record.tags_.push_back(tag);
    }
    return record;
}

}  // namespace ov::wire
