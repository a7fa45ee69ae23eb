/*
 * Turns plaintext into records of header, ciphertext and tag, either in a new buffer or where the
 * plaintext already lies. Both ways write the header, seal under a nonce taken from the record
 * count, and then advance that count. Records must reach the peer in the order they were sealed,
 * because its opener derives each nonce from its own count.
 */
#include "transport/sealing/RecordSealer.h"

#include "transport/sealing/SealingFailure.h"

namespace ov {

using wire::SealedRecord;

RecordSealer::RecordSealer(const crypto::SymmetricKey& key, KeyUpdateLimits limits)
    : state_{key, 0, 0, limits}, cipher_(crypto::AesGcmCipher::Direction::seal, key) {}

SealedRecordBytes RecordSealer::seal(std::span<const std::uint8_t> plaintext) {
    const auto length = static_cast<std::int64_t>(plaintext.size());
    // Refused before the count is touched, so the next record still gets the number this one would
    // have had.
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
    // The count advances only after sealing, so a replaced key first applies to the next record;
    // the opener changes at the same point, provided both ends use equal limits.
    if (state_.advance(length)) {
        cipher_.rekey(state_.key);
    }
    return record;
}

void RecordSealer::sealInPlace(std::span<std::uint8_t> record) {
    constexpr auto room = SealedRecord::headerLength + SealedRecord::tagLength;
    // A shorter span would make the unsigned subtraction below wrap around; one of exactly `room`
    // bytes is an empty plaintext.
    if (record.size() < room) {
        throw SealingFailure(SealingFailure::Case::cipherFailed);
    }
    const auto length = static_cast<std::int64_t>(record.size() - room);
    if (length > SealedRecord::maximumPlaintextLength) {
        throw SealingFailure::recordTooLarge(length);
    }
    SealedRecord::writeHeader(length, record);
    const auto nonce = SealedRecord::nonce(state_.records);
    // AES-GCM writes each block of ciphertext over the plaintext it came from.
    const auto body = record.subspan(SealedRecord::headerLength);
    try {
        // Input and output start at the same byte; the output is longer by the tag.
        cipher_.seal(nonce, record.first(SealedRecord::headerLength), body.first(static_cast<std::size_t>(length)), body);
    } catch (const crypto::CryptoFailure&) {
        throw SealingFailure(SealingFailure::Case::cipherFailed);
    }
    if (state_.advance(length)) {
        cipher_.rekey(state_.key);
    }
}

} // namespace ov
