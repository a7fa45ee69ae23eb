/*
 * Converts a pairing payload between its fields, a fixed 82-byte form and a link carrying those
 * bytes in Base64URL. Reading a link strips the prefix, decodes the rest and hands the bytes to
 * the byte reader, so both routes meet the same checks. Both link writers build on bytes(), and a
 * failed check is thrown as a WireError saying which one it was.
 */
#include "computer/remote/wire/RemotePairingPayload.h"

#include "wire/control/Base64URL.h"
#include "wire/text/WireError.h"

#include <algorithm>

namespace ov::wire {

namespace {

WireError payloadFault(PairingPayloadFault::Case which, std::int64_t value = 0) {
    return WireError::invalidPairingPayload(PairingPayloadFault{which, value});
}

// Takes the first N bytes and ignores the rest, so callers may pass an open-ended subspan; the
// span must hold at least N.
template <std::size_t N>
std::array<std::uint8_t, N> copied(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(N), out.begin());
    return out;
}

}  // namespace

RemotePairingPayload RemotePairingPayload::make(RemotePairingEnvironment environment,
                                                std::span<const std::uint8_t> remoteIdentifier,
                                                std::span<const std::uint8_t> identityKey,
                                                std::span<const std::uint8_t> secret) {
    if (remoteIdentifier.size() != remoteIdentifierLength || identityKey.size() != 32 ||
        secret.size() != secretLength) {
        // The 2 counts the version and environment bytes, so a 31-byte secret reports 2 + 16 + 32
        // + 31 = 81.
        throw payloadFault(PairingPayloadFault::Case::length,
                           static_cast<std::int64_t>(2 + remoteIdentifier.size() + identityKey.size() + secret.size()));
    }
    return RemotePairingPayload{environment, copied<16>(remoteIdentifier), copied<32>(identityKey), copied<32>(secret)};
}

RemotePairingPayload RemotePairingPayload::read(std::span<const std::uint8_t> bytes) {
    // Must come first: the fixed offsets below rely on exactly 82 bytes.
    if (bytes.size() != length) {
        throw payloadFault(PairingPayloadFault::Case::length, static_cast<std::int64_t>(bytes.size()));
    }
    if (bytes[0] != version) {
        throw payloadFault(PairingPayloadFault::Case::version, bytes[0]);
    }
    // The cast below would accept any byte, so the two known values are checked before it.
    if (bytes[1] != 1 && bytes[1] != 2) {
        throw payloadFault(PairingPayloadFault::Case::environment, bytes[1]);
    }
    // The identifier fills bytes 2 to 17, the identity key 18 to 49 and the secret 50 to 81.
    return RemotePairingPayload{static_cast<RemotePairingEnvironment>(bytes[1]), copied<16>(bytes.subspan(2)),
                                copied<32>(bytes.subspan(18)), copied<32>(bytes.subspan(50))};
}

RemotePairingPayload RemotePairingPayload::read(std::string_view link, bool acceptsDebugLink) {
    std::string_view rest;
    if (link.starts_with(linkPrefix)) {
        rest = link.substr(linkPrefix.size());
    } else if (acceptsDebugLink && link.starts_with(debugLinkPrefix)) {
        rest = link.substr(debugLinkPrefix.size());
    } else {
        throw payloadFault(PairingPayloadFault::Case::link);
    }
    // Text that fails to decode is a link fault; text that decodes to the wrong size is a length
    // fault from the byte reader.
    const auto decoded = Base64URL::decode(rest);
    if (!decoded) {
        throw payloadFault(PairingPayloadFault::Case::link);
    }
    return read(*decoded);
}

std::vector<std::uint8_t> RemotePairingPayload::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(length);
    // The order written here must match the offsets used by read.
    out.push_back(version);
    out.push_back(static_cast<std::uint8_t>(environment));
    out.insert(out.end(), remoteIdentifier.begin(), remoteIdentifier.end());
    out.insert(out.end(), identityKey.begin(), identityKey.end());
    out.insert(out.end(), secret.begin(), secret.end());
    return out;
}

std::string RemotePairingPayload::link() const { return std::string(linkPrefix) + Base64URL::encode(bytes()); }
std::string RemotePairingPayload::debugLink() const {
    return std::string(debugLinkPrefix) + Base64URL::encode(bytes());
}

}  // namespace ov::wire
