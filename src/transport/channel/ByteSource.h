#pragma once

#include "transport/channel/PlaintextPlaces.h"
#include "wire/framing/FunctionRef.h"
#include "wire/text/WireError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ov {

/// The plaintext layer between a byte channel and a deframer: plain, or opened record by record on a
/// sealed connection. Chosen once per connection.
class ByteSource {
public:
    using Body = wire::FunctionRef<void(std::span<const std::uint8_t>)>;

    virtual ~ByteSource() = default;

    /// Hands the plaintext of `data` to `body` in order, possibly in several calls; rethrows what
    /// `body` throws and throws its own failures.
    virtual void read(std::span<const std::uint8_t> data, Body body) = 0;
    /// `read`, opening units straight into the memory `lend` offers for them, where this layer opens
    /// units at all; their plaintext still goes to `body`, as runs lying in that memory.
    virtual void read(std::span<const std::uint8_t> data, Body body, PlaintextLender lend) {
        (void)lend;
        read(data, body);
    }
    /// What is wrong if the stream ends now (a sealed record cut short), else none.
    virtual std::optional<wire::WireError> failureAtEnd() const = 0;
    /// How many more received bytes this layer needs before it hands on the unit it has begun; 0
    /// when it holds none (a plain source never does).
    virtual std::size_t awaitedBytes() const { return 0; }
    /// True when the plaintext is the received bytes themselves, so a reader may have them received
    /// straight where they belong.
    virtual bool passesThrough() const { return false; }

    /// What stopped a `feed`: the wire error the connection ends with and, for an exception that is
    /// no fault of the peer's, that exception's own text for the log (the error is then
    /// `readerStopped`, as the deframer records it).
    struct Fault {
        wire::WireError error;
        std::optional<std::string> unexpected;
    };

    /// `read`, with every failure classified: a wire error as it is, a sealing failure as its wire
    /// error, anything else as an unexpected fault. A reader stopped because its owner closed
    /// throws nothing and is no fault.
    std::optional<Fault> feed(std::span<const std::uint8_t> data, Body body);
    std::optional<Fault> feed(std::span<const std::uint8_t> data, Body body, PlaintextLender lend);

private:
    static std::optional<Fault> classified(wire::FunctionRef<void()> reading);
};

/// Passes the bytes through unchanged.
class PlainByteSource final : public ByteSource {
public:
    using ByteSource::read;
    void read(std::span<const std::uint8_t> data, Body body) override { body(data); }
    std::optional<wire::WireError> failureAtEnd() const override { return std::nullopt; }
    bool passesThrough() const override { return true; }
};

} // namespace ov
