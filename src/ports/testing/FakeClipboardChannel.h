#pragma once

#include "ports/channel/ChannelFailure.h"
#include "ports/clipboard/ClipboardChannel.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// A clipboard connection driven by the test. Nothing reaches the output before `attach`; every
/// output call and `processed` closure is posted to the channel's queue in order; the end is
/// reported once, after the last message, and the output is released after it. Messages are encoded as the transport would, so a
/// message the wire refuses closes the channel with `closedByThisDisplay(protocolViolation)`.
class FakeClipboardChannel final : public ClipboardChannel, public std::enable_shared_from_this<FakeClipboardChannel> {
public:
    explicit FakeClipboardChannel(asio::any_io_executor queue) : queue_(std::move(queue)) {}

    asio::any_io_executor queue() const override { return queue_; }
    std::optional<std::int64_t> unacknowledgedBytes() const override;
    void attach(std::shared_ptr<ClipboardChannelOutput> output) override;
    void send(const wire::ClipboardMessage& message) override;
    void sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) override;
    void close() override { end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }

    // The peer's and the connection's side.
    void deliver(wire::DecodedClipboardMessage message);
    void deliverData(wire::ClipboardDataHeader header, std::vector<std::uint8_t> bytes);
    /// The next `sendData` write fails; the channel closes as a channel end with this failure.
    void failNextWrite(bool deniesLocalNetwork, ChannelFailure failure);
    void setUnacknowledgedBytes(std::optional<std::int64_t> bytes);
    void end(ConnectionClosureCause cause);

    std::vector<wire::ClipboardMessage> sentMessages() const;
    std::vector<std::vector<std::uint8_t>> sentData() const;
    bool isClosed() const;

private:
    using Step = std::function<void(FakeClipboardChannel&, ClipboardChannelOutput&)>;
    /// Posts the step once an output is attached; kept in order until then.
    void enqueue(Step step);
    void run(Step step);

    asio::any_io_executor queue_;
    mutable std::mutex mutex_;
    std::shared_ptr<ClipboardChannelOutput> output_;
    std::vector<Step> pending_;
    std::optional<ConnectionClosureCause> closure_;
    std::optional<std::pair<bool, ChannelFailure>> failNextWrite_;
    std::optional<std::int64_t> unacknowledged_;
    std::vector<wire::ClipboardMessage> sentMessages_;
    std::vector<std::vector<std::uint8_t>> sentData_;
};

} // namespace ov::testing
