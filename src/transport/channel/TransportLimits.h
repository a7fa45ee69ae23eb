#pragma once

#include "wire/framing/SealedRecord.h"

#include <cstdint>

namespace ov {

/// The byte sizes that bound what one receive asks for and what one sealed record carries. Every
/// buffer the transport sizes from a read is at most one of these.
struct TransportLimits {
    /// Each receive on control, video, files and clipboard connections.
    static constexpr std::int64_t maximumReadLength = 262'144;
    /// Each receive on a sealed video connection: one whole record of the largest size, header and
    /// tag included, so a record that has all arrived is read and opened in one go rather than in
    /// quarters (a 1080p raw frame is three such records).
    static constexpr std::int64_t sealedVideoReadLength = static_cast<std::int64_t>(wire::SealedRecord::headerLength) +
                                                          wire::SealedRecord::maximumPlaintextLength +
                                                          static_cast<std::int64_t>(wire::SealedRecord::tagLength);
    /// Each receive on a sound connection.
    static constexpr std::int64_t soundReadLength = 65'536;
    /// Each receive of an end watch, on connections where this machine only sends.
    static constexpr std::int64_t senderReadLength = 4'096;
    /// The largest plaintext put into one sealed record when a long message is cut.
    static constexpr std::int64_t sealedRecordLength = 1'048'576;
};

} // namespace ov
