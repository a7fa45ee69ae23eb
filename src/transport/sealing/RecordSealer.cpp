#include "transport/sealing/RecordSealer.h"

#include "transport/sealing/SealingFailure.h"

namespace ov {

using wire::SealedRecord;

RecordSealer::RecordSealer(const crypto::SymmetricKey& key, KeyUpdateLimits limits)
    : state_{key, 0, 0, limits}, cipher_(crypto::AesGcmCipher::Direction::seal, key) {}

SealedRecordBytes RecordSealer::seal(std::span<const std::uint8_t> plaintext) {
    const auto length = static_cast<std::int64_t>(plaintext.size());
    if (length > SealedRecord::maximumPlaintextLength) {
        throw SealingFailure::recordTooLarge(length);
    }
    SealedRecordBytes record;
    record.bytes.resize(SealedRecord::headerLength + plaintext.size() + SealedRecord::tagLength);
    const std::span<std::uint8_t> out(record.bytes);
    SealedRecord::writeHeader(length, out);
    const auto nonce = SealedRecord::nonce(state_.records);
    try {
        cipher_.seal(nonce, out.first(SealedRecord::headerLength), plaintext, out.subspan(SealedRecord::headerLength));
    } catch (const crypto::CryptoFailure&) {
        throw SealingFailure(SealingFailure::Case::cipherFailed);
    }
    if (state_.advance(length)) {
        cipher_.rekey(state_.key);
    }
    return record;
}

} // namespace ov
