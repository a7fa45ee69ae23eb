#pragma once

#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/identity/Generation.h"
#include "core/statistics/FrameStageStamps.h"
#include "ports/frame/CompressedFormatDescription.h"
#include "ports/frame/FrameLease.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace ov {

class PixelBuffer;
using CaptureGeneration = Generation<GenerationSubject::CaptureConfiguration>;
using ConnectionGeneration = Generation<GenerationSubject::Connection>;

/// Why an assembler could not turn a frame into a sample. Thrown only by `prepare`; otherwise
/// returned inside `FrameAssemblyResult`.
class FrameAssemblyFailure : public std::exception {
public:
    enum class Case { formatCreationFailed, sampleCreationFailed, decodeFailed, unsupportedStream, incompleteBody, invalidParameterSets };

    /// The system's status for invalid sample data.
    static constexpr std::int32_t invalidSampleDataStatus = -12742;

    FrameAssemblyFailure(Case which, std::int32_t status = 0) noexcept : which_(which), status_(status) {}
    /// With the decoder's own words for what went wrong, for the log.
    FrameAssemblyFailure(Case which, std::int32_t status, std::string detail)
        : which_(which), status_(status), detail_(std::make_shared<const std::string>(std::move(detail))) {}
    Case which() const noexcept { return which_; }
    /// The system status of the first three cases; 0 for the others.
    std::int32_t status() const noexcept { return status_; }
    const char* what() const noexcept override;
    /// The decoder's words for the failure; empty where it gave none.
    const std::string& detail() const noexcept {
        static const std::string none;
        return detail_ ? *detail_ : none;
    }

    friend bool operator==(const FrameAssemblyFailure& a, const FrameAssemblyFailure& b) noexcept {
        return a.which_ == b.which_ && a.status_ == b.status_;
    }

private:
    Case which_;
    std::int32_t status_;
    /// Shared, so a failure copies without allocating.
    std::shared_ptr<const std::string> detail_;
};

/// What a display sample holds: a decoded picture, or compressed data still to be decoded.
struct SampleBuffer {
    std::shared_ptr<PixelBuffer> picture;
    /// The undecoded access unit, in the lease's second section.
    std::shared_ptr<FrameLease> compressed;
    /// What the undecoded access unit is; shared by every sample of one format.
    std::shared_ptr<const CompressedFormatDescription> format;
    /// Presentation time on a 1,000,000,000 timescale.
    std::int64_t presentationNanoseconds = 0;
    /// Shown as soon as it reaches the picture layer.
    bool displayImmediately = false;
};

/// One picture ready to present (or to decode first).
struct DisplaySample {
    SampleBuffer sampleBuffer;
    FrameSequenceNumber sequence;
    CaptureGeneration generation;
    CodecKind codec = CodecKind::raw;
    PixelSize pictureSize;
    bool standsAlone = false;
    bool beginsNewFormat = false;
    FrameStageStamps stamps;

    bool holdsPicture() const noexcept { return sampleBuffer.picture != nullptr; }

    /// A ready sample of a picture, shown at once, presented at `nanoseconds` (capped at the
    /// largest signed 64-bit value). No picture throws `sampleCreationFailed` with the
    /// invalid-sample-data status.
    static SampleBuffer pictureSample(std::shared_ptr<PixelBuffer> picture, std::uint64_t nanoseconds);
};

} // namespace ov
