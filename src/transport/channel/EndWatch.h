#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "ports/channel/ByteChannel.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "transport/channel/ReceiveLoop.h"
#include "wire/framing/MessageReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class SealedChannel;

/// Watches a connection on which this machine only sends (camera, microphone): the computer is not
/// expected to say anything there, so the watch reads at most 4 KiB at a time, notes unknown kinds,
/// and reports the end of the connection. Whatever the reader refuses ends it as a protocol
/// violation. `ended` may be called more than once; its owner acts on the first call.
class EndWatch : public std::enable_shared_from_this<EndWatch> {
public:
    using Ended = std::function<void(const ConnectionClosureCause&)>;

    static std::shared_ptr<EndWatch> make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                          std::shared_ptr<SealedChannel> sealing, std::string name,
                                          std::shared_ptr<LogSink> log);

    void start(Ended ended);

    struct Private;
    EndWatch(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
             std::shared_ptr<SealedChannel> sealing, std::string name, std::shared_ptr<LogSink> log);

private:
    struct State {
        std::optional<wire::MessageReader> reader;
        OncePerKeyLogLimiter<std::uint16_t> unknownKinds{16};
    };

    void receive();
    void step(ChannelReceived<ReceivedBytes> received);
    std::optional<wire::WireError> readUnexpected(const ReceivedBytes& content);

    ReceiveLoop loop_;
    std::string name_;
    std::shared_ptr<LogSink> log_;
    Ended ended_;
    LockedValue<State> state_;
};

} // namespace ov
