#pragma once

#include "transport/crypto/Crypto.h"
#include "transport/sealing/TrafficKeyState.h"
#include "wire/framing/SealedRecord.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ov {

/// One sealed record ready to send: the 4 header bytes followed by ciphertext and tag, in one
/// buffer so that a record costs one allocation and one send.
struct SealedRecordBytes {
    std::vector<std::uint8_t> bytes;

    std::span<const std::uint8_t> header() const noexcept {
        return std::span<const std::uint8_t>(bytes).first(wire::SealedRecord::headerLength);
    }
    std::span<const std::uint8_t> body() const noexcept {
        return std::span<const std::uint8_t>(bytes).subspan(wire::SealedRecord::headerLength);
    }
};

/// Seals one direction of a connection, record after record. Not thread-safe: a sealed channel
/// keeps it under its own lock.
class RecordSealer {
public:
    RecordSealer(const crypto::SymmetricKey& key, KeyUpdateLimits limits);

    /// Throws `SealingFailure`: `recordTooLarge` above 1 MiB (nothing counted), `cipherFailed`.
    SealedRecordBytes seal(std::span<const std::uint8_t> plaintext);
    /// Seals the plaintext that lies in `record` after the header's room and before the tag's,
    /// where it lies: the whole of `record` is then the record. Throws as `seal`.
    void sealInPlace(std::span<std::uint8_t> record);

    const TrafficKeyState& state() const noexcept { return state_; }

private:
    TrafficKeyState state_;
    crypto::AesGcmCipher cipher_;
};

} // namespace ov
