#pragma once

#include "camera/link/CameraLinkList.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov::camera {

/// A camera to publish, with the process whose list supplies it.
struct PublishedCamera {
    CameraLinkEntry entry;
    std::int32_t ownerProcessIdentifier = 0;
    bool operator==(const PublishedCamera&) const = default;
};

/// Keeps every writer's latest camera list for 15 s after its last write, at most 16 writers, and
/// works out the cameras to publish: one per legacy identifier, the longest listed first, at most
/// 16. Pure: every instant is the caller's, in nanoseconds of one clock.
class CameraLeaseTable {
public:
    static constexpr std::uint64_t leaseDuration = 15'000'000'000;
    static constexpr std::size_t maximumWriters = 16;
    static constexpr std::size_t maximumCameras = 16;

    enum class WriteOutcome { accepted, refusedTooManyWriters };

    WriteOutcome write(const CameraLinkList& list, std::uint64_t at);
    /// Drops the leases that ran out; true when one was dropped.
    bool expire(std::uint64_t at);
    std::vector<PublishedCamera> published() const;
    std::optional<std::int32_t> owner(std::string_view legacyIdentifier) const;

    std::size_t writerCount() const noexcept { return leases_.size(); }

private:
    struct Lease {
        std::uint64_t order = 0;
        std::int32_t processIdentifier = 0;
        std::uint64_t lastWrite = 0;
        std::vector<CameraLinkEntry> entries;
        std::map<std::string, std::uint64_t, std::less<>> listedSince;
    };
    std::unordered_map<CameraWriterToken, Lease> leases_;
    std::uint64_t nextOrder_ = 0;
};

/// What changes between two publications: cameras to add, to withdraw, and to change in place.
struct CameraPublicationChange {
    std::vector<PublishedCamera> added;
    std::vector<std::string> removed;
    std::vector<PublishedCamera> updated;

    CameraPublicationChange(const std::vector<PublishedCamera>& from, const std::vector<PublishedCamera>& to);
    bool isEmpty() const noexcept { return added.empty() && removed.empty() && updated.empty(); }
    bool operator==(const CameraPublicationChange&) const = default;
};

/// The custom device properties through which the virtual-camera extension exchanges the list.
enum class CameraLinkSelector { list, schemaVersion, demand };

struct CameraLinkSelectors {
    static constexpr std::array<CameraLinkSelector, 3> allCases{CameraLinkSelector::list, CameraLinkSelector::schemaVersion,
                                                                CameraLinkSelector::demand};
    static std::string_view rawValue(CameraLinkSelector selector) noexcept;
    static std::optional<CameraLinkSelector> fromRawValue(std::string_view raw) noexcept;
    /// The raw value's four bytes, the first most significant.
    static std::uint32_t fourCharacterCode(CameraLinkSelector selector) noexcept;
    /// "4cc_ovcl_glob_0000".
    static std::string propertyKey(CameraLinkSelector selector);
};

/// How many clients use a camera and which of its formats is active.
struct CameraLinkDemand {
    static constexpr std::uint8_t noFormat = 255;
    std::uint32_t clients = 0;
    std::optional<std::uint8_t> activeFormatIndex;
    bool operator==(const CameraLinkDemand&) const = default;
};

} // namespace ov::camera
