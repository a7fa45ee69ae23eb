#pragma once

#include "ports/frame/FramePath.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"
#include "wire/media/WireTileGrid.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// A video stream driven by the test. Every output call runs on the delivery queue, in the order
/// the test fed frames; nothing reaches the output before `attach`; a frame in progress ends
/// abandoned before `didClose`, which is always last and said once. The output is held weakly, as
/// every receiver holds it.
class FakeFrameReceiver final : public FrameReceiver, public std::enable_shared_from_this<FakeFrameReceiver> {
public:
    FakeFrameReceiver(asio::any_io_executor deliveryQueue, std::uint8_t streamIndex,
                      std::optional<NetworkInterfaceID> interface = std::nullopt);

    std::uint8_t streamIndex() const override { return streamIndex_; }
    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    void attach(std::weak_ptr<FrameReceiverOutput> output) override;
    void limitFrameLength(std::uint32_t byteCount) override;
    void admitTiles(const wire::WireTileLimits& limits) override;
    void close() override { closeWith(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }

    // The peer's side.
    /// One whole frame: header, body in chunks of `chunkSize` per section, end.
    void deliverFrame(const wire::FrameHeader& header, std::vector<std::vector<std::uint8_t>> sections,
                      std::size_t chunkSize = 4096);
    /// A frame whose body has begun and not ended. The next frame fed, or the close, ends it
    /// abandoned first, as a receiver ends a frame it lent a sink for before the next header.
    void beginFrame(const wire::FrameHeader& header, std::vector<std::uint8_t> firstBytes);
    void closeWith(ConnectionClosureCause cause);

    std::optional<std::uint32_t> frameLengthLimit() const;
    std::optional<wire::WireTileLimits> tileLimits() const;
    bool isClosed() const;

private:
    using Step = std::function<void(FakeFrameReceiver&, FrameReceiverOutput&)>;
    void enqueue(Step step);
    static Step closing(ConnectionClosureCause cause);
    void run(Step step);
    /// On the delivery queue: the frame begun and not ended, if it was given a sink, ends abandoned.
    void abandonFrameInProgress(FrameReceiverOutput& output);

    asio::any_io_executor queue_;
    std::uint8_t streamIndex_;
    std::optional<NetworkInterfaceID> interface_;
    mutable std::mutex mutex_;
    std::weak_ptr<FrameReceiverOutput> output_;
    bool isAttached_ = false;
    std::vector<Step> pending_; // fed before the first attach
    bool closed_ = false;
    std::optional<ConnectionClosureCause> closure_;
    std::optional<std::uint32_t> frameLengthLimit_;
    std::optional<wire::WireTileLimits> tileLimits_;
    // Touched on the delivery queue only.
    std::optional<wire::FrameHeader> inProgress_;
    std::shared_ptr<FrameBodySink> inProgressSink_;
};

} // namespace ov::testing
