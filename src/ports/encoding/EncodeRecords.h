#pragma once

#include "core/analytics/EncoderFailureCause.h"
#include "core/common/HashCombine.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/statistics/FrameStageStamps.h"
#include "ports/encoding/OutboundFrame.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/FrameStampsHash.h"

#include <cstdint>
#include <exception>
#include <variant>

namespace ov {

/// What the caller asks of one encode.
struct EncodeRequest {
    /// Encoded so that it depends on no earlier frame (a key frame).
    bool standsAlone = false;
    /// The picture repeats an earlier one.
    bool isReplay = false;
    /// The connection the frame is for.
    ConnectionGeneration connectionGeneration;
    FrameStageStamps stamps;

    friend bool operator==(const EncodeRequest&, const EncodeRequest&) = default;
};

/// Why a picture was not encoded; `encoderFailed` carries the system's status.
struct EncodeDropReason {
    enum class Case {
        encoderFailed,
        notPrepared,
        sizeMismatch,
        unsupportedPixelFormat,
        surfaceUnavailable,
        emptyOutput,
        droppedByRateControl,
    };
    Case which = Case::notPrepared;
    std::int32_t status = 0; // of `encoderFailed`

    static EncodeDropReason encoderFailed(std::int32_t status) { return {Case::encoderFailed, status}; }
    static EncodeDropReason of(Case which) { return {which, 0}; }

    friend bool operator==(const EncodeDropReason&, const EncodeDropReason&) = default;
};

/// An encoded frame, or the sequence of the picture dropped and why.
struct EncodeAnswer {
    struct Dropped {
        FrameSequenceNumber sequence;
        EncodeDropReason reason;
    };
    std::variant<OutboundFrame, Dropped> value;
};

/// The answer known at once, or one that will come through the encoder's output.
struct EncodeOutcome {
    struct InProgress {};
    std::variant<EncodeAnswer, InProgress> value;

    static EncodeOutcome answered(EncodeAnswer answer) { return {std::move(answer)}; }
    static EncodeOutcome inProgress() { return {InProgress{}}; }
    bool isInProgress() const noexcept { return std::holds_alternative<InProgress>(value); }
};

/// Why an encoder stopped taking pictures or could not be set up.
class FrameEncoderFailure : public std::exception {
public:
    enum class Case { configurationRejected, encoderUnavailable, failedBeyondBudget, hardwareUnavailable };

    static FrameEncoderFailure configurationRejected(std::int32_t status) noexcept {
        return FrameEncoderFailure(Case::configurationRejected, status);
    }
    explicit FrameEncoderFailure(Case which, std::int32_t status = 0) noexcept
        : which_(which), status_(which == Case::configurationRejected ? status : 0) {}

    Case which() const noexcept { return which_; }
    /// The system's status of `configurationRejected`; 0 for the others.
    std::int32_t status() const noexcept { return status_; }
    /// How product analytics counts it.
    EncoderFailureCause cause() const noexcept;
    const char* what() const noexcept override;

    friend bool operator==(const FrameEncoderFailure& a, const FrameEncoderFailure& b) noexcept {
        return a.which_ == b.which_ && a.status_ == b.status_;
    }

private:
    Case which_;
    std::int32_t status_;
};

} // namespace ov

template <>
struct std::hash<ov::EncodeRequest> {
    std::size_t operator()(const ov::EncodeRequest& r) const noexcept {
        return ov::hashValues(r.standsAlone, r.isReplay, r.connectionGeneration, ov::hashStamps(r.stamps));
    }
};
template <>
struct std::hash<ov::EncodeDropReason> {
    std::size_t operator()(const ov::EncodeDropReason& r) const noexcept {
        return ov::hashValues(static_cast<int>(r.which), r.status);
    }
};
template <>
struct std::hash<ov::FrameEncoderFailure> {
    std::size_t operator()(const ov::FrameEncoderFailure& f) const noexcept {
        return ov::hashValues(static_cast<int>(f.which()), f.status());
    }
};
