#pragma once

#include "core/session/DisplaySessionEvent.h"
#include "core/stream/StreamProfile.h"
#include "wire/control/StreamAnnouncement.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace ov {

/// Why a stream cannot be announced as asked, or why the display would refuse it.
enum class StreamAnnouncementProblem { formatNotOffered, exceedsOfferedLimits, notRepresentable };

/// Thrown when a stream cannot be written as an announcement.
class StreamAnnouncementFailure : public std::exception {
public:
    explicit StreamAnnouncementFailure(StreamAnnouncementProblem problem) noexcept : problem_(problem) {}
    StreamAnnouncementProblem problem() const noexcept { return problem_; }
    const char* what() const noexcept override { return "the stream cannot be announced on the wire"; }

private:
    StreamAnnouncementProblem problem_;
};

/// A picture stream as a computer announced it on one connection, in the system's own units.
struct AnnouncedStream {
    CaptureGeneration generation;
    StreamProfile profile;
    std::int64_t videoStreams = 1;
    std::int64_t stripesPerFrame = 1;

    /// Reads a received announcement. Rates above the largest signed 64-bit number are capped;
    /// colour tags this system cannot name read as unspecified; a tile block whose raster makes no
    /// grid leaves the stream without a tile layer.
    static AnnouncedStream from(const wire::StreamAnnouncement& announcement);

    /// The announcement a computer would send for this stream; throws `StreamAnnouncementFailure`
    /// (`notRepresentable`) when a size or count lies outside what the wire carries.
    wire::StreamAnnouncement announcement() const;

    friend bool operator==(const AnnouncedStream&, const AnnouncedStream&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::AnnouncedStream> {
    std::size_t operator()(const ov::AnnouncedStream& s) const noexcept {
        return ov::hashValues(s.generation, s.profile, s.videoStreams, s.stripesPerFrame);
    }
};
