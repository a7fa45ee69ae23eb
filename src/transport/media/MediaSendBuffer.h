#pragma once

#include <cstddef>

namespace ov {

class ByteChannel;

/// How much of a media connection's outgoing bytes the system may hold: a few of its messages.
/// A computer that stops reading then fills its sender's own queue after those few, and the
/// sender's rule decides what it gets late (the microphone drops the oldest packet and flags the
/// next, the camera refuses a frame while one is on its way). Left to itself, the system grows a
/// connection's buffer to megabytes, seconds of sound or pictures, all delivered late.
struct MediaSendBuffer {
    /// Lets the system hold about `messages` messages of `messageLength` bytes, each one sealed
    /// record when `sealed`.
    static void bound(ByteChannel& channel, std::size_t messageLength, std::size_t messages, bool sealed);
};

} // namespace ov
