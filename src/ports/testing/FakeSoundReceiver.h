#pragma once

#include "ports/sound/SoundPorts.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ov::testing {

/// A sound connection the test feeds: each packet (header and payload) and the end are posted to
/// the delivery queue in order; nothing reaches the output before `attach`, and attaching after the
/// end reports the end at once. The end is said once, last.
class FakeSoundReceiver final : public SoundReceiver, public std::enable_shared_from_this<FakeSoundReceiver> {
public:
    explicit FakeSoundReceiver(asio::any_io_executor deliveryQueue) : queue_(std::move(deliveryQueue)) {}

    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    void attach(std::shared_ptr<SoundReceiverOutput> output) override;
    void close() override { end(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); }

    void deliver(const wire::SoundPacketHeader& header, std::vector<std::uint8_t> payload);
    void end(ConnectionClosureCause cause);
    bool isClosed() const;
    bool isAttached() const;

private:
    using Step = std::function<void(FakeSoundReceiver&, SoundReceiverOutput&)>;
    void enqueue(Step step);
    void run(Step step);

    asio::any_io_executor queue_;
    mutable std::mutex mutex_;
    std::shared_ptr<SoundReceiverOutput> output_;
    std::vector<Step> pending_;
    bool closed_ = false;
};

} // namespace ov::testing
