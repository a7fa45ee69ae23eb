#pragma once

#include "ports/camera/CameraSender.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace ov::testing {

/// A camera connection whose writing the test drives. It keeps the port's rules: the frame's bytes
/// are copied and its lease released before `send` returns; at most `maximumFramesInFlight` (1)
/// frames are in flight and a further one completes `limitExceeded`; every completion and the end
/// are posted to the delivery queue, the end once. A frame still in flight when the connection
/// ends completes `connectionClosed` before the end is reported; one sent after the end completes
/// `connectionClosed` after it.
class FakeCameraSender final : public CameraSender, public std::enable_shared_from_this<FakeCameraSender> {
public:
    struct Written {
        wire::FrameHeader header;
        std::vector<std::uint8_t> bytes; // both sections, in order
    };

    explicit FakeCameraSender(std::int64_t maximumFramesInFlight = 1) : maximumInFlight_(maximumFramesInFlight) {}

    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    std::int64_t maximumFramesInFlight() const override { return maximumInFlight_; }
    /// Completions of frames sent before the first `attach` reach nobody.
    void attach(std::shared_ptr<CameraSenderOutput> output, asio::any_io_executor deliveringOn) override;
    void send(OutboundFrame frame) override;
    void close() override { end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }

    // The connection's side.
    /// The oldest frame in flight is written; it completes `sent` with these timings.
    std::optional<Written> finishSending(FrameSendTimings timings = {});
    void end(ConnectionClosureCause cause);

    std::int64_t framesInFlight() const;
    bool isClosed() const;

private:
    void complete(FrameSequenceNumber sequence, FrameSendOutcome outcome);
    void reportEnd();

    const std::int64_t maximumInFlight_;
    mutable std::mutex mutex_;
    std::shared_ptr<CameraSenderOutput> output_;
    asio::any_io_executor queue_;
    std::deque<Written> inFlight_;
    std::optional<ConnectionClosureCause> closure_;
    bool endReported_ = false;
};

} // namespace ov::testing
