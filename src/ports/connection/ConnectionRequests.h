#pragma once

#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <optional>

namespace ov {

// What the computer role asks for when it opens a session's other connections.

struct VideoStreamRequest {
    std::uint8_t index = 0; // 0 to 15
    int maximumFramesInFlight = 1;
    asio::any_io_executor deliveryQueue;
    TimeSpan deadline;
    std::optional<BitRate> bitRate;
};

struct SoundConnectionRequest {
    int maximumPacketsInFlight = 1;
    asio::any_io_executor deliveryQueue;
    TimeSpan deadline;
};

struct MicrophoneConnectionRequest {
    asio::any_io_executor deliveryQueue;
    TimeSpan deadline;
};

struct CameraConnectionRequest {
    asio::any_io_executor deliveryQueue;
    TimeSpan deadline;
};

} // namespace ov
