#pragma once

#include "camera/link/CameraIdentifiers.h"
#include "camera/link/CameraLinkBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::camera {

/// Names one writer of the camera list: 16 bytes, not all zero.
struct CameraWriterToken {
    static constexpr std::size_t length = 16;
    std::array<std::uint8_t, length> bytes{};

    /// None unless exactly 16 bytes, not all zero.
    static std::optional<CameraWriterToken> make(std::span<const std::uint8_t> bytes) noexcept;
    /// A fresh token from the system's secure random source.
    static CameraWriterToken random();

    bool operator==(const CameraWriterToken&) const = default;
};

/// One picture format a virtual camera offers.
struct CameraLinkFormat {
    static constexpr std::uint16_t smallestSide = 2;
    static constexpr std::uint16_t largestSide = 65534;
    static constexpr std::uint16_t lowestRate = 1;
    static constexpr std::uint16_t highestRate = 240;

    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t frameRate = 0;

    /// Even sides within 2…65534 and a rate within 1…240.
    bool isValid() const noexcept;
    bool operator==(const CameraLinkFormat&) const = default;
};

/// One virtual camera of a list.
struct CameraLinkEntry {
    static constexpr std::size_t maximumTextBytes = 128;
    static constexpr std::size_t maximumFormats = 4;

    Uuid installation;
    std::string legacyIdentifier;
    Uuid deviceIdentifier;
    std::string name;
    std::string linkedMicrophoneUID;
    bool isSuspended = false;
    std::vector<CameraLinkFormat> formats;

    /// With the identifiers derived from the installation and the flavour.
    static CameraLinkEntry make(const Uuid& installation, CameraLinkFlavour flavour, std::string name,
                                std::string linkedMicrophoneUID, bool isSuspended, std::vector<CameraLinkFormat> formats);

    /// Throws `formatCount`, `invalidFormat` or `textLength`; the prefix is not tested.
    void write(LittleEndianWriter& writer) const;
    /// Throws at the first failure; the legacy identifier must carry the flavour's prefix.
    static CameraLinkEntry read(LittleEndianReader& reader, CameraLinkFlavour flavour);

    bool operator==(const CameraLinkEntry&) const = default;
};

/// The list of virtual cameras one writer wants published ("OVCL", schema 1, little-endian).
struct CameraLinkList {
    static constexpr std::uint16_t schemaVersion = 1;
    static constexpr std::size_t maximumEntries = 16;

    CameraWriterToken writer;
    std::int32_t processIdentifier = 0;
    std::vector<CameraLinkEntry> entries;

    /// Throws `CameraLinkError`; no bytes on failure.
    std::vector<std::uint8_t> encoded() const;
    /// Throws `CameraLinkError` at the first failure.
    static CameraLinkList decode(std::span<const std::uint8_t> bytes, CameraLinkFlavour flavour);

    /// The entry section: a count byte and the entries (also the payload of a "write list" message).
    static void write(const std::vector<CameraLinkEntry>& entries, LittleEndianWriter& writer);
    static std::vector<CameraLinkEntry> readEntries(LittleEndianReader& reader, CameraLinkFlavour flavour);

    bool operator==(const CameraLinkList&) const = default;
};

} // namespace ov::camera

template <>
struct std::hash<ov::camera::CameraWriterToken> {
    std::size_t operator()(const ov::camera::CameraWriterToken& t) const noexcept {
        std::size_t seed = 0;
        for (const auto byte : t.bytes) {
            ov::hashCombine(seed, byte);
        }
        return seed;
    }
};
template <>
struct std::hash<ov::camera::CameraLinkFormat> {
    std::size_t operator()(const ov::camera::CameraLinkFormat& f) const noexcept {
        return ov::hashValues(f.width, f.height, f.frameRate);
    }
};
template <>
struct std::hash<ov::camera::CameraLinkEntry> {
    std::size_t operator()(const ov::camera::CameraLinkEntry& e) const noexcept {
        std::size_t seed = ov::hashValues(e.installation, e.legacyIdentifier, e.deviceIdentifier, e.name,
                                          e.linkedMicrophoneUID, e.isSuspended);
        for (const auto& format : e.formats) {
            ov::hashCombine(seed, std::hash<ov::camera::CameraLinkFormat>{}(format));
        }
        return seed;
    }
};
