#pragma once

#include "core/concurrency/AsyncQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class ByteChannel;

/// A carrier: a link that already delivers separate byte channels of its own, and may protect them
/// itself. Nothing in this program implements it.
class IncomingChannels {
public:
    virtual ~IncomingChannels() = default;
    /// Present when the carrier protects its channels.
    virtual std::optional<std::vector<std::uint8_t>> protectionMaterial() const = 0;
    /// The carrier's channels as they arrive; the stream ends when the carrier does. Taken by one
    /// consumer.
    virtual AsyncQueue<std::shared_ptr<ByteChannel>>& channels() = 0;
};

} // namespace ov
