#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "ports/listener/ChannelAdmitting.h"
#include "transport/admission/ProvenConnectionRouter.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>

namespace ov {

class ClockService;
class LogSink;

/// Admits sessions over a carrier: each of the carrier's channels proves itself with a plain
/// preamble within the usual deadline, is vetted by the carrier's terms and routed like a
/// listener's connection, and every admitted control connection is published as a session. Each
/// carrier gets its own session table.
///
/// The admission lives as long as the stream `admit` returns: the stream ends once the carrier's
/// channels have ended and the channels still proving themselves were cancelled; dropping it stops
/// welcoming channels, and a session admitted afterwards is closed at once.
class ChannelAdmission final : public ChannelAdmitting {
public:
    static constexpr std::int64_t readLength = ProvenConnectionRouter::defaultReadLength;
    static constexpr std::int64_t soundReadLength = ProvenConnectionRouter::defaultSoundReadLength;

    /// The welcoming loop runs on `executor` (one thread or a strand); `makers` build the data
    /// connections that attach to the carrier's sessions.
    ChannelAdmission(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log, asio::any_io_executor executor,
                     DataConnectionMakers makers = {});

    AsyncQueue<std::shared_ptr<DisplayPeerConnection>> admit(std::shared_ptr<IncomingChannels> carrier) override;

private:
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    asio::any_io_executor executor_;
    DataConnectionMakers makers_;
};

} // namespace ov
