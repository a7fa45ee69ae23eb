#pragma once

#include "ports/sound/MicrophonePorts.h"

#include <deque>
#include <mutex>
#include <vector>

namespace ov::testing {

/// A microphone connection whose writing the test drives: packets wait until `write` takes them.
/// It keeps the port's waiting rule (16 by default, the oldest dropped beyond that and the new
/// oldest marked as following a discontinuity) and reports its end once, on the delivery queue.
class FakeMicrophoneSender final : public MicrophoneSender, public std::enable_shared_from_this<FakeMicrophoneSender> {
public:
    struct Waiting {
        wire::SoundPacketHeader header;
        std::vector<std::uint8_t> samples;
    };

    explicit FakeMicrophoneSender(asio::any_io_executor deliveryQueue, std::int64_t maximumWaiting = 16);

    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    std::int64_t maximumPacketsWaiting() const override { return maximumWaiting_; }
    void attach(std::shared_ptr<MicrophoneSenderOutput> output) override;
    MicrophoneSendOutcome send(const OutboundSoundPacket& packet) override;
    void close() override { end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }

    /// The connection writes up to `count` waiting packets; they are returned in order.
    std::vector<Waiting> write(std::size_t count);
    std::vector<Waiting> waiting() const;
    void end(ConnectionClosureCause cause);

private:
    void reportEnd();

    asio::any_io_executor queue_;
    std::int64_t maximumWaiting_;
    mutable std::mutex mutex_;
    std::deque<Waiting> waiting_;
    std::shared_ptr<MicrophoneSenderOutput> output_;
    std::optional<ConnectionClosureCause> closure_;
    bool endReported_ = false;
};

} // namespace ov::testing
