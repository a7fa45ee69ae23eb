/*
 * Derives a virtual camera's identifiers from an installation's UUID and a flavour, and stamps the
 * frames of a stream and the fills for its gaps. Both identifiers are built from the flavour's
 * prefix, so changing a prefix changes both. In the gap rule, `live` and `tick` share the last
 * stamp and arrival without a lock, so their calls must not overlap.
 */
#include "camera/link/CameraIdentifiers.h"

#include <algorithm>
#include <span>

namespace ov::camera {

namespace {

constexpr std::uint64_t fnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t fnvPrime = 1099511628211ull;

std::uint64_t fnv1a(std::uint64_t hash, std::span<const std::uint8_t> bytes) noexcept {
    for (const auto byte : bytes) {
        hash ^= byte;
        hash *= fnvPrime;
    }
    return hash;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::optional<CameraLinkFlavour> CameraLinkFlavours::fromRawValue(std::uint8_t raw) noexcept {
    if (raw <= static_cast<std::uint8_t>(CameraLinkFlavour::development)) {
        return static_cast<CameraLinkFlavour>(raw);
    }
    return std::nullopt;
}

std::string_view CameraLinkFlavours::legacyIdentifierPrefix(CameraLinkFlavour flavour) noexcept {
    return flavour == CameraLinkFlavour::release ? "app.orvane.camera." : "app.orvane.dev.camera.";
}

bool CameraIdentifiers::carriesPrefix(std::string_view identifier, CameraLinkFlavour flavour) noexcept {
    const auto prefix = CameraLinkFlavours::legacyIdentifierPrefix(flavour);
    return identifier.size() > prefix.size() && identifier.starts_with(prefix);
}

std::string CameraIdentifiers::legacyIdentifier(const Uuid& installation, CameraLinkFlavour flavour) {
    return std::string(CameraLinkFlavours::legacyIdentifierPrefix(flavour)) + installation.uuidString();
}

Uuid CameraIdentifiers::deviceIdentifier(const Uuid& installation, CameraLinkFlavour flavour) noexcept {
    const auto prefix = bytesOf(CameraLinkFlavours::legacyIdentifierPrefix(flavour));
    const std::span<const std::uint8_t> uuid{installation.bytes()};
    // The same parts hashed in opposite orders fill the two halves. Order and byte layout must
    // stay, or an installation's camera gets another identifier.
    const std::uint64_t h1 = fnv1a(fnv1a(fnvOffsetBasis, prefix), uuid);
    const std::uint64_t h2 = fnv1a(fnv1a(fnvOffsetBasis, uuid), prefix);
    Uuid::Bytes bytes{};
    for (int index = 0; index < 8; ++index) {
        bytes[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(h1 >> (8 * index));
        bytes[static_cast<std::size_t>(index + 8)] = static_cast<std::uint8_t>(h2 >> (8 * index));
    }
    // Version and variant bits replace six hash bits: 0x5C in byte 6 becomes 0x8C, 0xFF in byte 8
    // becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x80);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

CameraGapRule::CameraGapRule(std::uint64_t interval, std::uint64_t streamStartedAt) noexcept
    : frameInterval(interval == 0 ? 1 : interval), streamStart(streamStartedAt) {}

CameraGapRule::Stamp CameraGapRule::live(std::uint64_t presentationTime, std::uint64_t at) noexcept {
    lastLiveArrival = at;
    Stamp stamp{presentationTime, false};
    // A fill may already have used a later stamp: after 100, a frame stamped 90 that arrives at 95
    // gets 101 and is marked as a discontinuity.
    if (lastStamp && *lastStamp >= presentationTime) {
        stamp = {std::max(*lastStamp + 1, at), true};
    }
    lastStamp = stamp.presentationTime;
    return stamp;
}

CameraGapRule::Fill CameraGapRule::tick(std::uint64_t at) noexcept {
    const std::uint64_t reference = lastLiveArrival.value_or(streamStart);
    // The first test keeps the unsigned difference from wrapping. Fills do not move the reference,
    // so past two intervals every tick yields one until a live frame arrives.
    if (at < reference || at - reference < 2 * frameInterval) {
        return None{};
    }
    const Stamp stamp{std::max(lastStamp ? *lastStamp + 1 : 1, at), false};
    lastStamp = stamp.presentationTime;
    // Before the first live frame there is nothing to repeat, so the fill is black at once.
    if (at - reference >= blackAfter || !lastLiveArrival) {
        return Black{stamp};
    }
    return RepeatLast{stamp};
}

} // namespace ov::camera
