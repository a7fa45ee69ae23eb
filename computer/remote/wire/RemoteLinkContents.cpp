/*
 * Encodes and decodes the plaintexts of the link's response and finish: a 64-byte signature,
 * followed while pairing by an introduction of the sender. The bytes carry no mark of whether an
 * introduction follows, so decode() has to be told through isPairing, and encoded() writes one
 * whenever it is present. Decoding runs a single cursor over the fields in wire order and ends by
 * refusing leftover bytes. Names pass the same length and UTF-8 rules in both directions.
 */
#include "computer/remote/wire/RemoteLinkContents.h"

#include "computer/remote/wire/ByteCursor.h"
#include "computer/remote/wire/RemoteLinkFields.h"
#include "wire/text/WireError.h"

#include <algorithm>

namespace ov::wire {

namespace {

constexpr std::size_t signatureLength = 64;
constexpr std::size_t identityKeyLength = 32;
constexpr std::uint8_t kindIPhone = 1;
constexpr std::uint8_t kindIPad = 2;

using remotelink::fixedField;
using remotelink::readFixedField;
using remotelink::remoteFault;

// The bytes are taken before the name is judged, so a length byte that points past the end is
// reported as truncated, and only a complete but unacceptable name as a name fault.
std::string readName(ByteCursor& cursor) {
    const std::uint8_t length = cursor.byte();
    const auto bytes = cursor.bytes(length);
    if (length == 0 || length > RemoteLinkName::maximumBytes || !RemoteLinkName::isValidUtf8(bytes)) {
        throw remoteFault(RemoteLinkFault::Case::name, length);
    }
    return std::string(bytes.begin(), bytes.end());
}

std::array<std::uint8_t, signatureLength> readSignature(std::span<const std::uint8_t> plaintext, ByteCursor& cursor) {
    // Both callers pass a cursor still at the start, so the plaintext's whole size is what the
    // signature can draw on.
    if (plaintext.size() < signatureLength) {
        throw WireError::truncated(static_cast<std::int64_t>(signatureLength), static_cast<std::int64_t>(plaintext.size()));
    }
    return readFixedField<signatureLength>(cursor);
}

}  // namespace

namespace RemoteLinkName {

// Walks one character at a time: the lead byte gives the number of continuation bytes and the
// first bits of the code point, and each continuation byte adds six more. E2 82 AC gives 2, then
// 0x82, then 0x20AC. Empty input counts as valid, so callers test for an empty name themselves.
bool isValidUtf8(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // The smallest code point that needs this many bytes. C0 AF decodes to 0x2F, below 0x80,
        // and is refused as overlong.
        std::uint32_t lowest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            lowest = 0x10000;
        } else {
            // A continuation byte with no lead before it, or a lead of 0xF8 and above.
            return false;
        }
        // The last continuation byte must lie inside the view: E2 82 alone has i + extra = 2 with
        // size 2 and is refused before anything past the end is read.
        if (i + extra >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

void check(std::string_view name) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    // The limit counts bytes, not characters, so 96 ASCII letters fit but only 48 two-byte ones.
    if (name.empty() || name.size() > maximumBytes || !isValidUtf8(bytes)) {
        throw remoteFault(RemoteLinkFault::Case::name, static_cast<std::int64_t>(name.size()));
    }
}

std::vector<std::uint8_t> encoded(std::string_view name) {
    check(name);
    std::vector<std::uint8_t> out;
    out.reserve(name.size() + 1);
    // check() has capped the size at 96, so it fits the single length byte.
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

}  // namespace RemoteLinkName

RemoteLinkComputerIntroduction RemoteLinkComputerIntroduction::make(RemoteLinkPlatform platform, std::string name) {
    RemoteLinkName::check(name);
    return RemoteLinkComputerIntroduction{platform, std::move(name)};
}

RemoteLinkDeviceIntroduction RemoteLinkDeviceIntroduction::make(std::span<const std::uint8_t> identityKey,
                                                                Uuid installation, WireDeviceKind kind,
                                                                std::string name) {
    // The key is checked before the name, so when both are bad the key's fault is the one thrown.
    auto key = fixedField<identityKeyLength>(identityKey);
    RemoteLinkName::check(name);
    return RemoteLinkDeviceIntroduction{key, installation, kind, std::move(name)};
}

RemoteLinkResponseContent RemoteLinkResponseContent::make(std::span<const std::uint8_t> signature,
                                                          std::optional<RemoteLinkComputerIntroduction> introduction) {
    return RemoteLinkResponseContent{fixedField<signatureLength>(signature), std::move(introduction)};
}

RemoteLinkResponseContent RemoteLinkResponseContent::decode(std::span<const std::uint8_t> plaintext, bool isPairing) {
    ByteCursor cursor(plaintext);
    RemoteLinkResponseContent content;
    content.signature = readSignature(plaintext, cursor);
    if (isPairing) {
        const std::uint8_t platform = cursor.byte();
        // These are the values of RemoteLinkPlatform, tested before the cast below so that it
        // yields only a named platform. A new platform has to be admitted here too.
        if (platform != 1 && platform != 2) {
            throw remoteFault(RemoteLinkFault::Case::platform, platform);
        }
        content.introduction = RemoteLinkComputerIntroduction{static_cast<RemoteLinkPlatform>(platform), readName(cursor)};
    }
    // When not pairing, anything after the signature fails here: 65 bytes give a plaintextLength
    // fault carrying 65.
    cursor.requireEnd();
    return content;
}

std::vector<std::uint8_t> RemoteLinkResponseContent::encoded() const {
    std::vector<std::uint8_t> out(signature.begin(), signature.end());
    if (introduction) {
        out.push_back(static_cast<std::uint8_t>(introduction->platform));
        // Checks the name again and throws if it is bad, which matters for an introduction filled
        // in without make().
        const auto name = RemoteLinkName::encoded(introduction->name);
        out.insert(out.end(), name.begin(), name.end());
    }
    return out;
}

RemoteLinkFinishContent RemoteLinkFinishContent::make(std::span<const std::uint8_t> signature,
                                                      std::optional<RemoteLinkDeviceIntroduction> introduction) {
    return RemoteLinkFinishContent{fixedField<signatureLength>(signature), std::move(introduction)};
}

RemoteLinkFinishContent RemoteLinkFinishContent::decode(std::span<const std::uint8_t> plaintext, bool isPairing) {
    ByteCursor cursor(plaintext);
    RemoteLinkFinishContent content;
    content.signature = readSignature(plaintext, cursor);
    if (isPairing) {
        RemoteLinkDeviceIntroduction introduction;
        // Wire order is key, installation, kind, name. encoded() writes the same order, and the
        // two must change together.
        introduction.identityKey = readFixedField<identityKeyLength>(cursor);
        introduction.installation = Uuid(readFixedField<16>(cursor));
        const std::uint8_t kind = cursor.byte();
        if (kind != kindIPhone && kind != kindIPad) {
            throw remoteFault(RemoteLinkFault::Case::deviceKind, kind);
        }
        introduction.kind = kind == kindIPhone ? WireDeviceKind::iPhone : WireDeviceKind::iPad;
        introduction.name = readName(cursor);
        content.introduction = std::move(introduction);
    }
    cursor.requireEnd();
    return content;
}

std::vector<std::uint8_t> RemoteLinkFinishContent::encoded() const {
    std::vector<std::uint8_t> out(signature.begin(), signature.end());
    // While pairing with a 5-byte name, the finish is 64 + 32 + 16 + 1 + 1 + 5 = 119 bytes.
    if (introduction) {
        out.insert(out.end(), introduction->identityKey.begin(), introduction->identityKey.end());
        out.insert(out.end(), introduction->installation.bytes().begin(), introduction->installation.bytes().end());
        out.push_back(introduction->kind == WireDeviceKind::iPhone ? kindIPhone : kindIPad);
        const auto name = RemoteLinkName::encoded(introduction->name);
        out.insert(out.end(), name.begin(), name.end());
    }
    return out;
}

}  // namespace ov::wire
