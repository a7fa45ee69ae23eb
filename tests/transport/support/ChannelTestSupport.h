#pragma once

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/KeySchedule.h"
#include "wire/framing/MessageReader.h"

#include "FakeByteChannel.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace ov::testing {

/// Keys whose every byte is `sending` one way and `receiving` the other: the peer's are the same
/// two swapped.
inline TrafficKeys keysOf(std::uint8_t sending, std::uint8_t receiving) {
    TrafficKeys keys;
    keys.sending.fill(sending);
    keys.receiving.fill(receiving);
    return keys;
}

/// The display's reader of a connection of `kind`, standing after its preamble.
inline wire::MessageReader displayReader(wire::ChannelKind kind) {
    return wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(kind));
}

/// One connection class under test over a fake channel whose completions run when the test runs
/// the context, and the log it writes.
class FakeChannelTest : public ::testing::Test {
protected:
    /// Runs every completion that is ready.
    void run() {
        io.restart();
        io.poll();
    }

    asio::io_context io;
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(io.get_executor());
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

} // namespace ov::testing
