#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ManualClock.h"
#include "ports/channel/ByteChannel.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ov::testing {

/// A byte channel driven by the test: it records what is sent and holds the one outstanding receive
/// until the test delivers a result. Completions run only when the test settles them.
class FakeByteChannel final : public ByteChannel {
public:
    explicit FakeByteChannel(asio::any_io_executor queue) : queue_(std::move(queue)) {}

    asio::any_io_executor queue() const override { return queue_; }
    std::optional<NetworkInterfaceID> interface() const override { return NetworkInterfaceID{"lo"}; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return InterfaceMedium::loopback; }
    bool deniesLocalNetwork() const override { return denies; }

    void route(ChannelHandlers value) override { handlers = std::move(value); }
    void start() override { ++starts; }
    void cancel() override;
    void send(ChannelBytes bytes, Processed processed) override;
    void sendParts(std::vector<ChannelBytes> parts, Processed processed) override;
    void receiveExactly(std::size_t count, ReceiveHandler handler) override { receiveUpTo(count, std::move(handler)); }
    void receiveUpTo(std::size_t count, ReceiveHandler handler) override;
    void receiveOwed(std::size_t count, std::size_t owed, ReceiveHandler handler) override {
        receiveUpTo(count, std::move(handler));
        pendingOwed_ = owed;
    }
    void recycle(ReceivedBytes bytes) override { recycled.push_back(std::move(bytes)); }

    /// Hands a result to the outstanding receive; false when none is outstanding.
    bool deliver(ChannelReceived<ReceivedBytes> received);
    bool deliverBytes(std::span<const std::uint8_t> bytes, bool isFinal = false);
    bool deliverEnd(std::optional<ChannelFailure> failure = std::nullopt);
    void reportState(const ChannelState& state);
    void reportViability(bool viable);
    /// Runs every waiting send completion with `failure`.
    void settleSends(std::optional<ChannelFailure> failure = std::nullopt);

    /// Every byte sent, in order, and the number of separate sends.
    std::vector<std::uint8_t> sentBytes() const;
    std::vector<ChannelBytes> sends() const;

    bool hasPendingReceive() const { return pendingReceive_ != nullptr; }
    std::size_t pendingReceiveLength() const { return pendingLength_; }
    /// How many bytes the outstanding receive said the peer is bound to send (1 when it said none).
    std::size_t pendingReceiveOwed() const { return pendingOwed_; }
    std::size_t receivesAsked = 0;
    /// Every receive's content handed back, in order.
    std::vector<ReceivedBytes> recycled;
    /// The bytes of every content handed back, in order.
    std::vector<ChannelBytes> recycledBytes() const {
        std::vector<ChannelBytes> out;
        for (const auto& bytes : recycled) {
            out.emplace_back(bytes.begin(), bytes.end());
        }
        return out;
    }

    bool denies = false;
    int starts = 0;
    int cancels = 0;
    ChannelHandlers handlers;

private:
    asio::any_io_executor queue_;
    mutable std::mutex mutex_;
    std::vector<ChannelBytes> sends_;
    std::deque<Processed> completions_;
    ReceiveHandler pendingReceive_;
    std::size_t pendingLength_ = 0;
    std::size_t pendingOwed_ = 1;
};

/// Takes every value waiting in the queue (running the context to deliver them).
template <class T>
std::vector<T> drain(AsyncQueue<T>& queue, asio::io_context& io) {
    std::vector<T> values;
    while (queue.bufferedCount() > 0) {
        queue.next(asio::bind_executor(io, [&](std::error_code, std::optional<T> value) {
            if (value) {
                values.push_back(std::move(*value));
            }
        }));
        io.restart();
        io.poll();
    }
    return values;
}

} // namespace ov::testing
