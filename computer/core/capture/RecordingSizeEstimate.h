#pragma once

#include "core/time/TimeSpan.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::computer {

/// How many bytes a recording trimmed to a part of its length will have, without writing it: the
/// video samples kept from the last sync sample at or before the start, the sound samples within
/// the range, and the container's own bytes in proportion to the samples kept. Sums saturate.
class RecordingSizeEstimate {
public:
    struct Sample {
        /// From the start of the recording.
        TimeSpan time;
        std::int64_t bytes = 0;
        /// Playback can start at this sample.
        bool isSync = false;

        friend bool operator==(const Sample&, const Sample&) = default;
    };

    RecordingSizeEstimate(std::span<const Sample> video, std::span<const Sample> audio, std::int64_t fileBytes,
                          TimeSpan length);

    /// The size of the recording kept from `lower` to `upper`; the untrimmed file's exact size when
    /// nothing is cut.
    std::int64_t bytes(TimeSpan lower, TimeSpan upper) const noexcept;

    friend bool operator==(const RecordingSizeEstimate&, const RecordingSizeEstimate&) = default;

private:
    struct Track {
        std::vector<TimeSpan> times;
        /// Entry i is the size of the samples before index i.
        std::vector<std::int64_t> bytesBefore;
        std::vector<std::size_t> syncIndices;

        explicit Track(std::span<const Sample> samples);
        std::size_t firstAtOrAfter(TimeSpan time) const noexcept;
        std::int64_t total() const noexcept { return bytesBefore.back(); }

        friend bool operator==(const Track&, const Track&) = default;
    };

    Track video_;
    Track audio_;
    std::int64_t fileBytes_;
    TimeSpan length_;
};

} // namespace ov::computer
