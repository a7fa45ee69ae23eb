/*
 * Runs a state machine over input cut at any point: gather the header, work out the body's length,
 * open the body, then reset for the next record. `headerCount_`, `pending_`, `bodyLength_` and
 * `places_` carry a half-read record from one call to the next. A record wholly in the input goes
 * through `complete`; otherwise, or when places were lent, it goes through `beginPieces`,
 * `openPiece` and `finishPieces`. Both ways end in `deliver`, which advances the record count and
 * hands out plaintext, or in `reject`, after which the opener stays failed.
 */
#include "transport/sealing/RecordOpener.h"

#include "transport/sealing/SealingFailure.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ov {

using wire::SealedRecord;

RecordOpener::RecordOpener(const crypto::SymmetricKey& key, KeyUpdateLimits limits)
    : state_{key, 0, 0, limits}, cipher_(crypto::AesGcmCipher::Direction::open, key) {}

void RecordOpener::open(std::span<const std::uint8_t> bytes, Body body) { openRecords(bytes, body, nullptr); }

void RecordOpener::open(std::span<const std::uint8_t> bytes, Body body, PlaintextLender lend) {
    openRecords(bytes, body, &lend);
}

void RecordOpener::openRecords(std::span<const std::uint8_t> bytes, Body& body, const PlaintextLender* lend) {
    // Checked before the loop, so after a failure even an empty input throws.
    if (failed_) {
        throw SealingFailure(SealingFailure::Case::recordRejected);
    }
    while (!bytes.empty()) {
        if (headerCount_ < header_.size()) {
            const std::size_t n = std::min(header_.size() - headerCount_, bytes.size());
            std::memcpy(header_.data() + headerCount_, bytes.data(), n);
            headerCount_ += n;
            bytes = bytes.subspan(n);
            if (headerCount_ < header_.size()) {
                return;
            }
            // The length is little-endian: header bytes 00 04 00 00 mean 1,024 bytes of plaintext,
            // tag not included.
            const std::uint32_t length = static_cast<std::uint32_t>(header_[0]) |
                                         static_cast<std::uint32_t>(header_[1]) << 8U |
                                         static_cast<std::uint32_t>(header_[2]) << 16U |
                                         static_cast<std::uint32_t>(header_[3]) << 24U;
            // The length is checked before it sizes a buffer or reaches the lender.
            if (static_cast<std::int64_t>(length) > SealedRecord::maximumPlaintextLength) {
                failed_ = true;
                throw SealingFailure::recordTooLarge(length);
            }
            bodyLength_ = length + SealedRecord::tagLength;
            pending_ = 0;
            if (lend != nullptr) {
                places_ = (*lend)(length);
                // Lent places are dropped when they exceed the record or leave the first run empty
                // while the second is not. An empty record therefore never uses lent memory.
                if (places_.length() > length || (places_.runs[0].empty() && !places_.runs[1].empty())) {
                    places_ = {};
                }
            }
        }
        // `pending_` must be 0 here: once part of a body has gone through the piecewise cipher,
        // the rest has to follow the same way.
        if (pending_ == 0 && bytes.size() >= bodyLength_ && places_.length() == 0) {
            // The whole record is at hand: open it straight from the input.
            const auto sealedBody = bytes.first(bodyLength_);
            bytes = bytes.subspan(bodyLength_);
            complete(sealedBody, body);
            continue;
        }
        // `bodyLength_` includes the tag, so even an empty record has bytes to wait for, and `n`
        // is 0 only when the input has run out.
        const std::size_t n = std::min(bodyLength_ - pending_, bytes.size());
        if (n == 0) {
            break; // the header ended the input; the body comes with later bytes
        }
        // The record arrives in pieces: each is opened as it comes, straight from the input into
        // the plaintext buffer, and the record is handed on once its tag authenticates it.
        if (pending_ == 0) {
            beginPieces();
        }
        openPiece(bytes.first(n));
        pending_ += n;
        bytes = bytes.subspan(n);
        if (pending_ == bodyLength_) {
            finishPieces(body);
        }
    }
}

void RecordOpener::reject() {
    failed_ = true;
    places_ = {};
    throw SealingFailure(SealingFailure::Case::recordRejected);
}

void RecordOpener::beginPieces() {
    bool begun = false;
    // A cipher error and a refused start end alike, as a rejected record.
    try {
        begun = cipher_.beginOpening(SealedRecord::nonce(state_.records), header_);
    } catch (const crypto::CryptoFailure&) {
        begun = false;
    }
    if (!begun) {
        reject();
    }
}

void RecordOpener::openPiece(std::span<const std::uint8_t> piece) {
    const std::size_t length = bodyLength_ - SealedRecord::tagLength;
    // Splits the piece into ciphertext and tag. With 100 plaintext bytes and 90 pending, a 20-byte
    // piece gives 10 bytes of ciphertext and 10 of tag, stored from `tag_[0]`; the next piece
    // starts at 110 pending, is all tag, and is stored from `tag_[10]`.
    const std::size_t ciphertext = pending_ < length ? std::min(piece.size(), length - pending_) : 0;
    for (std::size_t done = 0; done < ciphertext;) {
        // `plaintextAt` may return less than asked for where a lent run ends, so the loop goes on
        // in the next place.
        const auto into = plaintextAt(pending_ + done, ciphertext - done);
        if (!cipher_.openPiece(piece.subspan(done, into.size()), into)) {
            reject();
        }
        done += into.size();
    }
    const auto tag = piece.subspan(ciphertext);
    if (!tag.empty()) {
        std::memcpy(tag_.data() + (pending_ + ciphertext - length), tag.data(), tag.size());
    }
}

std::span<std::uint8_t> RecordOpener::plaintextAt(std::size_t at, std::size_t count) {
    for (const auto run : places_.runs) {
        if (at < run.size()) {
            return run.subspan(at, std::min(count, run.size() - at));
        }
        at -= run.size();
    }
    // From here `at` counts from the end of the lent runs. The buffer doubles, but not past what
    // this record can still need: at 1,000 bytes, asked for 1,200, it grows to 2,000, or to 1,500
    // if `rest` is 1,500.
    const std::size_t rest = bodyLength_ - SealedRecord::tagLength - places_.length();
    if (record_.size() < at + count) {
        record_.resize(std::max(at + count, std::min(rest, record_.size() * 2)));
    }
    return std::span<std::uint8_t>(record_).subspan(at, count);
}

void RecordOpener::finishPieces(Body& body) {
    if (!cipher_.finishOpening(tag_)) {
        reject();
    }
    deliver(bodyLength_ - SealedRecord::tagLength, body);
}

void RecordOpener::complete(std::span<const std::uint8_t> sealedBody, Body& body) {
    const std::size_t length = sealedBody.size() - SealedRecord::tagLength;
    // The buffer only grows, so it may be longer than this record; the spans below are cut to
    // `length`.
    if (record_.size() < length) {
        record_.resize(length);
    }
    const std::span<std::uint8_t> plaintext = std::span<std::uint8_t>(record_).first(length);
    const auto nonce = SealedRecord::nonce(state_.records);
    bool authentic = false;
    try {
        authentic = cipher_.open(nonce, header_, sealedBody, plaintext);
    } catch (const crypto::CryptoFailure&) {
        authentic = false;
    }
    if (!authentic) {
        reject();
    }
    deliver(length, body);
}

void RecordOpener::deliver(std::size_t length, Body& body) {
    // Count, key and position move on before `body` runs, so if `body` throws, the opener already
    // stands at the start of the next record.
    if (state_.advance(static_cast<std::int64_t>(length))) {
        cipher_.rekey(state_.key);
    }
    headerCount_ = 0;
    pending_ = 0;
    // The lent memory stays held until the plaintext in it has been handed on.
    const PlaintextPlaces places = std::exchange(places_, {});
    for (const auto run : places.runs) {
        if (!run.empty()) {
            body(run);
        }
    }
    // With 100 bytes and lent runs of 40 and 20, `body` gets 40, 20 and then 40 from `record_`. A
    // record filling its places exactly gets no third call, while an empty record still gets one
    // empty call.
    if (places.length() == 0 || length > places.length()) {
        body(std::span<const std::uint8_t>(record_).first(length - places.length()));
    }
}

std::optional<std::vector<std::uint8_t>> RecordOpener::openOnlyRecord(std::span<const std::uint8_t> data) {
    std::optional<std::vector<std::uint8_t>> plaintext;
    int records = 0;
    try {
        // No places are lent here, so `body` runs exactly once per record and the counter counts
        // records, empty ones included.
        open(data, [&](std::span<const std::uint8_t> bytes) {
            ++records;
            plaintext.emplace(bytes.begin(), bytes.end());
        });
    } catch (...) {
        return std::nullopt;
    }
    // Refuses input with no complete record, with a second one, or with even one stray byte after
    // the first, which would leave a header begun.
    if (records != 1 || isInsideRecord()) {
        return std::nullopt;
    }
    return plaintext;
}

} // namespace ov
