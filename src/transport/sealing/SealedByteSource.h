#pragma once

#include "transport/channel/ByteSource.h"

#include <memory>

namespace ov {

class SealedChannel;

/// Reads a sealed connection: opens records under the opener's lock and hands out their plaintext.
class SealedByteSource final : public ByteSource {
public:
    explicit SealedByteSource(std::shared_ptr<SealedChannel> sealing) : sealing_(std::move(sealing)) {}

    void read(std::span<const std::uint8_t> data, Body body) override;
    void read(std::span<const std::uint8_t> data, Body body, PlaintextLender lend) override;
    /// `truncated(20, 0)` while a record is begun and not complete.
    std::optional<wire::WireError> failureAtEnd() const override;
    std::size_t awaitedBytes() const override;

private:
    std::shared_ptr<SealedChannel> sealing_;
};

} // namespace ov
