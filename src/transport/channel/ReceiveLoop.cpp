/*
 * Turns what a channel reports, a state or the end of its stream, into the cause its connection
 * closes with, both through one mapping that also asks whether the channel denies the local
 * network.
 */
#include "transport/channel/ReceiveLoop.h"

#include "transport/channel/ChannelOutcome.h"

#include <variant>

namespace ov {

ReceiveLoop::ReceiveLoop(std::shared_ptr<ByteChannel> channel, std::unique_ptr<ByteSource> source,
                         std::size_t readLength)
    : channel_(std::move(channel)), source_(std::move(source)), maximumReadLength_(readLength), readLength_(readLength) {}

std::optional<ConnectionClosureCause> ReceiveLoop::closureOn(const ChannelState& state) const {
    std::optional<ChannelFailure> failure;
    if (const auto* waiting = std::get_if<ChannelState::Waiting>(&state.value)) {
        failure = waiting->failure;
    } else if (const auto* failed = std::get_if<ChannelState::Failed>(&state.value)) {
        failure = failed->failure;
    } else {
        // No cause here means the connection goes on, unlike an empty `failure`, which is still
        // mapped to a cause below.
        return std::nullopt;
    }
    return ChannelOutcome::closureCause(failure, channel_->deniesLocalNetwork());
}

ConnectionClosureCause ReceiveLoop::closureAtEnd(const std::optional<ChannelFailure>& failure) const {
    // The source is asked only after an end without failure: a record cut off by a failing channel
    // is put down to that failure, not to the peer.
    if (!failure) {
        if (auto error = source_->failureAtEnd()) {
            return ConnectionClosureCause::protocolViolation(std::move(*error));
        }
    }
    return ChannelOutcome::closureCause(failure, channel_->deniesLocalNetwork());
}

} // namespace ov
