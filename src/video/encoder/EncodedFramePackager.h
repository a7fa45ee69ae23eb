#pragma once

#include "core/time/MonotonicInstant.h"
#include "ports/encoding/EncodeRecords.h"
#include "ports/frame/CapturedFrame.h"
#include "video/encoder/CompressionSettings.h"
#include "video/encoder/EncodedBufferPool.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ov::video {

/// The camera encoder's own statuses, kept from the display's historical status space.
struct EncoderStatus {
    static constexpr std::int32_t invalidSettings = invalidSettingsStatus;
    /// A frame of a session that was replaced or retired before it was answered.
    static constexpr std::int32_t replacedSession = -12903;
    static constexpr std::int32_t notContiguous = -12704;
    /// The encoding library refused a picture.
    static constexpr std::int32_t encoderMalfunction = -12911;
    /// Every frame fails on purpose (the encoder-failure experiment).
    static constexpr std::int32_t injectedFailure = -12912;
    /// The session left a frame unanswered past the deadline.
    static constexpr std::int32_t overdue = -12915;
};

/// One encoded picture from the library: NAL units each behind a 4-byte big-endian length.
struct EncodedPicture {
    std::span<const std::uint8_t> lengthPrefixedUnits;
    bool isKeyFrame = false;
};

/// Turns one encoded picture into the wire's outbound frame: the header (compressed H.264 content,
/// the parameter sets on key frames, the settings' colour with chroma location left) and a lease over
/// the parameter-set section and the access unit, which the lease owns. The header must stay writable
/// with the settings' largest tile invalidation attached.
///
/// Promises: the lease's bytes live in one buffer of `pool` (a fresh one without a pool) that goes
/// back to the pool when the lease is released; a picture that cannot be packaged gives no frame
/// and its status (-12704 for torn or empty units, -12902 for missing or oversized parameter sets
/// or an unwritable header), and returns its buffer at once.
namespace EncodedFramePackager {
struct Packaged {
    std::optional<OutboundFrame> frame;
    std::int32_t status = 0; // when no frame
};
Packaged package(const EncodedPicture& picture, const CompressionSettings& settings, const CapturedFrame& frame,
                 const EncodeRequest& request, MonotonicInstant packedAt, EncodedBufferPool* pool = nullptr);
/// Whether the header stays valid and writable with `room`, the largest tile invalidation of its
/// stream, attached to it.
bool isWritable(const wire::FrameHeader& header, const std::optional<wire::WireTileInvalidation>& room);
} // namespace EncodedFramePackager

} // namespace ov::video
