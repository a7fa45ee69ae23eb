/*
 * Connects the sealer and the opener to a byte channel. Outgoing bytes are sealed and sent within
 * one hold of the sealer's lock; incoming bytes go through a byte source that opens them under the
 * opener's lock. The handshake's proof and the later reads share one opener, so its record count
 * runs on from one to the other.
 */
#include "transport/sealing/SealedChannel.h"

#include "transport/channel/TransportLimits.h"
#include "transport/sealing/SealedByteSource.h"
#include "transport/sealing/SealingFailure.h"

#include <algorithm>

namespace ov {

SealedChannel::SealedChannel(const TrafficKeys& keys, KeyUpdateLimits limits)
    : sealer_(RecordSealer(keys.sending, limits)), opener_(RecordOpener(keys.receiving, limits)) {}

void SealedChannel::writeCut(std::span<const std::uint8_t> bytes, ByteChannel& channel,
                             ByteChannel::Processed processed) {
    constexpr auto piece = static_cast<std::size_t>(TransportLimits::sealedRecordLength);
    sealer_.withLock([&](RecordSealer& sealer) {
        // The test for the end comes after the cut: two and a half pieces give three records,
        // exactly two pieces give two with no empty one behind them, and no bytes give one empty
        // record.
        do {
            const std::size_t n = std::min(piece, bytes.size());
            SealedRecordBytes record = sealer.seal(bytes.first(n));
            bytes = bytes.subspan(n);
            if (bytes.empty()) {
                channel.send(std::move(record.bytes), std::move(processed));
                return;
            }
            // The outcome of an earlier record's send is ignored here; the caller hears only of
            // the last one.
            channel.send(std::move(record.bytes), [](std::optional<ChannelFailure>) {});
        } while (true);
    });
}

void SealedChannel::writeInPlace(std::span<std::uint8_t> record, ByteChannel& channel,
                                 ByteChannel::Processed processed) {
    sealer_.withLock([&](RecordSealer& sealer) {
        // Sealing comes first, so if it throws, the channel has not been given the record.
        sealer.sealInPlace(record);
        channel.sendBorrowed(record, std::move(processed));
    });
}

void SealedChannel::write(std::span<const std::uint8_t> bytes, SealedChannel* sealing, ByteChannel& channel,
                          ByteChannel::Processed processed) {
    if (sealing == nullptr) {
        // The bytes are copied, so the caller's span need only last for this call, unlike in
        // `writeInPlace`.
        channel.send(ChannelBytes(bytes.begin(), bytes.end()), std::move(processed));
        return;
    }
    sealing->sealer_.withLock([&](RecordSealer& sealer) {
        SealedRecordBytes record = sealer.seal(bytes);
        channel.send(std::move(record.bytes), std::move(processed));
    });
}

std::optional<std::vector<std::uint8_t>> SealedChannel::openOnlyRecord(std::span<const std::uint8_t> data) {
    return opener_.withLock([&](RecordOpener& opener) { return opener.openOnlyRecord(data); });
}

// The sealed source shares ownership of the sealing, so the opener lives at least as long as the
// source reading through it.
std::unique_ptr<ByteSource> SealedChannel::byteSource(std::shared_ptr<SealedChannel> sealing) {
    if (!sealing) {
        return std::make_unique<PlainByteSource>();
    }
    return std::make_unique<SealedByteSource>(std::move(sealing));
}

void SealedByteSource::read(std::span<const std::uint8_t> data, Body body) {
    // `body` runs with the opener's lock held, so other users of the opener wait until it returns;
    // writers use the other lock and do not.
    sealing_->opener().withLock([&](RecordOpener& opener) { opener.open(data, body); });
}

void SealedByteSource::read(std::span<const std::uint8_t> data, Body body, PlaintextLender lend) {
    sealing_->opener().withLock([&](RecordOpener& opener) { opener.open(data, body, lend); });
}

std::size_t SealedByteSource::awaitedBytes() const {
    return sealing_->opener().withLock([](const RecordOpener& opener) { return opener.awaitedBytes(); });
}

// An end between records is no failure, but a single header byte received already counts as a
// truncated record.
std::optional<wire::WireError> SealedByteSource::failureAtEnd() const {
    const bool inside = sealing_->opener().withLock([](const RecordOpener& opener) { return opener.isInsideRecord(); });
    if (inside) {
        return SealingFailure(SealingFailure::Case::truncatedRecord).wireError();
    }
    return std::nullopt;
}

} // namespace ov
