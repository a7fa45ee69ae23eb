#pragma once
// What the connection targets share: a channel that holds its one outstanding receive until the
// target hands it bytes, and the input turned into the stream a computer would send, plain or
// sealed with the computer's key.

#include "core/logging/LogSink.h"
#include "ports/channel/ByteChannel.h"
#include "transport/sealing/KeySchedule.h"
#include "transport/sealing/RecordSealer.h"

#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ov::fuzzing {

struct QuietLog final : LogSink {
    void record(LogEntry) override {}
};

/// Holds the one outstanding receive until the target hands it bytes; writes go nowhere.
class HeldChannel final : public ByteChannel {
public:
    explicit HeldChannel(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    asio::any_io_executor queue() const override { return queue_; }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return std::nullopt; }
    bool deniesLocalNetwork() const override { return false; }
    void route(ChannelHandlers) override {}
    void start() override {}
    void cancel() override {
        cancelled = true;
        pending = nullptr;
    }
    void send(ChannelBytes, Processed processed) override { processed(std::nullopt); }
    void sendParts(std::vector<ChannelBytes>, Processed processed) override { processed(std::nullopt); }
    void receiveExactly(std::size_t count, ReceiveHandler handler) override { receiveUpTo(count, std::move(handler)); }
    void receiveUpTo(std::size_t, ReceiveHandler handler) override {
        if (!cancelled) {
            pending = std::move(handler);
        }
    }
    bool deliver(ChannelReceived<ReceivedBytes> received) {
        if (!pending) {
            return false;
        }
        auto handler = std::exchange(pending, nullptr);
        handler(std::move(received));
        return true;
    }

    ReceiveHandler pending;
    bool cancelled = false;

private:
    asio::any_io_executor queue_;
};

inline TrafficKeys keysOf(std::uint8_t sending, std::uint8_t receiving) {
    TrafficKeys keys;
    keys.sending.fill(sending);
    keys.receiving.fill(receiving);
    return keys;
}

/// The display's keys of a sealed connection; the computer's are the same two swapped.
inline TrafficKeys displayKeys() { return keysOf(1, 2); }

/// The input's first byte picks the mode: bit 0 seals the rest first (as records of lengths taken
/// from its own bytes, so the readers behind the opener are reached), the other bits how large
/// the receives are. The rest is the stream.
struct FuzzStream {
    bool sealed = false;
    std::size_t piece = 1;
    std::vector<std::uint8_t> bytes;
};

inline FuzzStream streamFrom(std::span<const std::uint8_t> input) {
    FuzzStream stream;
    if (input.empty()) {
        return stream;
    }
    const std::uint8_t mode = input[0];
    stream.sealed = (mode & 1U) != 0U;
    stream.piece = 1 + (mode >> 1U) * 37U;
    auto rest = input.subspan(1);
    if (stream.sealed) {
        RecordSealer computer(displayKeys().receiving, KeyUpdateLimits::standard());
        while (!rest.empty()) {
            const std::size_t length = std::min<std::size_t>(rest[0] * 8U, rest.size() - 1);
            const auto record = computer.seal(rest.subspan(1, length));
            stream.bytes.insert(stream.bytes.end(), record.bytes.begin(), record.bytes.end());
            rest = rest.subspan(1 + length);
        }
    } else {
        stream.bytes.assign(rest.begin(), rest.end());
    }
    return stream;
}

/// Hands the stream to whoever holds the channel's receive, `piece` bytes at a time, running the
/// context after each; then the end of the stream. `afterEach` runs after every delivery.
template <class AfterEach>
void feed(HeldChannel& channel, asio::io_context& io, const FuzzStream& stream, AfterEach afterEach) {
    std::span<const std::uint8_t> input(stream.bytes);
    const auto run = [&] {
        io.restart();
        io.poll();
        afterEach();
    };
    run();
    while (!input.empty()) {
        const std::size_t n = std::min(stream.piece, input.size());
        if (!channel.deliver({ReceivedBytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n)), false,
                              std::nullopt})) {
            break;
        }
        input = input.subspan(n);
        run();
    }
    channel.deliver({std::nullopt, true, std::nullopt});
    run();
}

} // namespace ov::fuzzing
