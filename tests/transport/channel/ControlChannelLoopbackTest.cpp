// The control channel over a real loopback connection: how its end reaches a computer, and how a
// computer that reads nothing it is sent is ended.

#include "transport/channel/ControlChannel.h"

#include "core/concurrency/ManualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "transport/channel/TCPChannel.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/control/ClockProbes.h"
#include "wire/control/SessionNotices.h"

#include "../support/ChannelTestSupport.h"

#include <asio/io_context.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace ov::control_channel_loopback_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using asio::ip::tcp;
using testing::keysOf;
using wire::ControlMessage;

/// A display's control channel over an accepted loopback socket, and the computer's socket. Both
/// sockets keep little in their buffers, so that a display which wrote a lot still holds much of it
/// when its last message has been handed over.
class ControlChannelLoopback : public ::testing::TestWithParam<bool> {
protected:
    void connect(bool sealed, int computerReceiveBuffer = 16 * 1024) {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        computer.open(tcp::v4());
        computer.set_option(asio::socket_base::receive_buffer_size(computerReceiveBuffer));
        computer.connect(acceptor.local_endpoint());
        tcp::socket accepted(io);
        acceptor.accept(accepted);
        accepted.set_option(asio::socket_base::send_buffer_size(16 * 1024));
        if (sealed) {
            displaySealing = std::make_shared<SealedChannel>(keysOf(1, 2));
            computerSealing = std::make_unique<SealedChannel>(keysOf(2, 1));
        }
        control = ControlChannel::make(TCPChannel::make(std::move(accepted), TCPChannel::defaultEndLinger, log),
                                       wire::ControlChannelReader(wire::WireRole::display, false), displaySealing,
                                       262'144, std::make_shared<ManualClock>(), log, nullptr);
        control->start();
        thread = std::jthread([this] {
            auto guard = asio::make_work_guard(io);
            io.run();
        });
    }
    void TearDown() override {
        control.reset();
        io.stop();
    }

    /// One message as the computer puts it on the wire.
    Bytes computerBytes(const ControlMessage& message) {
        const Bytes plain = message.encoded();
        if (!computerSealing) {
            return plain;
        }
        return computerSealing->sealer().withLock([&](RecordSealer& sealer) { return sealer.seal(plain).bytes; });
    }

    /// Reads until the display's end, sending a message between reads as a computer that keeps
    /// talking does; returns how the stream ended and keeps every message read.
    std::error_code readAllWhileSending() {
        wire::ControlChannelReader reader(wire::WireRole::computer, false);
        Bytes piece(2048);
        std::error_code error;
        const auto take = [&](std::span<const std::uint8_t> plain) {
            reader.read(plain, [&](const wire::ControlChannelEvent& event) {
                if (const auto* message = std::get_if<wire::ControlChannelEvent::Message>(&event.value)) {
                    received.push_back(message->message.message);
                }
            });
        };
        while (!error) {
            const std::size_t n = computer.read_some(asio::buffer(piece), error);
            const std::span<const std::uint8_t> bytes(piece.data(), n);
            if (computerSealing) {
                computerSealing->opener().withLock([&](RecordOpener& opener) { opener.open(bytes, take); });
            } else {
                take(bytes);
            }
            // A computer slower to read than the display to write: the display's last bytes are
            // still on their way when it closes, and the computer's next message arrives after.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            // Sealed anew each time: a record sent twice is a replay, which the display refuses.
            std::error_code ignored;
            asio::write(computer, asio::buffer(computerBytes(ControlMessage(wire::TimeProbe{1, 10}))), ignored);
        }
        return error;
    }

    asio::io_context io;
    tcp::socket computer{io};
    std::shared_ptr<SealedChannel> displaySealing;
    std::unique_ptr<SealedChannel> computerSealing;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<ControlChannel> control;
    std::vector<ControlMessage> received;
    std::jthread thread;
};

TEST_P(ControlChannelLoopback, AGoodbyeWrittenBeforeTheCloseReachesAComputerThatKeepsSending) {
    {
        connect(GetParam());
        // The computer has spoken, and speaks on while the display ends.
        const Bytes beat = computerBytes(ControlMessage(wire::TimeProbe{1, 10}));
        asio::write(computer, asio::buffer(beat));

        constexpr int statements = 20'000;
        for (int i = 0; i < statements; ++i) {
            control->send(ControlMessage(wire::TimeProbe{static_cast<std::uint32_t>(i), 0}));
        }
        // As the session does: the goodbye as the final message, the close once it was written.
        std::promise<std::optional<ChannelFailure>> written;
        control->sendFinal(ControlMessage(wire::GoodbyeNotice{wire::WireGoodbyeReason::quit}),
                           [&, weak = std::weak_ptr(control)](std::optional<ChannelFailure> failure) {
                               if (auto self = weak.lock()) {
                                   self->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
                               }
                               written.set_value(std::move(failure));
                           });

        const auto end = readAllWhileSending();
        auto outcome = written.get_future();
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(outcome.get());
        EXPECT_EQ(end, asio::error::eof) << "the connection was not ended in order: " << end.message();
        ASSERT_EQ(received.size(), static_cast<std::size_t>(statements) + 1U);
        EXPECT_EQ(received.back(), ControlMessage(wire::GoodbyeNotice{wire::WireGoodbyeReason::quit}));
    }
}

// A computer whose receive buffer holds 4 KiB and that reads nothing, while the display answers it
// as it answers a flood of time probes: what waits unsent meets its bound, and the connection ends
// with a line that says why, long before the display has taken more memory than the bound.
TEST_P(ControlChannelLoopback, AComputerThatReadsNothingItIsSentIsEndedOnceWhatWaitsUnsentMeetsTheBound) {
    connect(GetParam(), 2048); // the kernel doubles it: 4 KiB
    // Every reply is counted for at least the overhead of one write: this many are four times the
    // bound, with the few that the two sockets hold.
    constexpr std::size_t mostReplies = 4 * TCPChannel::unsentLimit / TCPChannel::writeOverhead;
    std::size_t replies = 0;
    try {
        for (; replies < mostReplies; ++replies) {
            control->send(ControlMessage(wire::TimeReply{static_cast<std::uint32_t>(replies), 1, 2, 3}));
        }
    } catch (const ControlSendFailure& failure) {
        EXPECT_EQ(failure.which(), ControlSendFailure::Case::connectionClosed);
    }
    ASSERT_LT(replies, mostReplies) << "the display kept queueing for a computer that reads nothing";
    EXPECT_TRUE(control->isClosed());
    EXPECT_TRUE(log->contains("The computer does not read what it is sent")) << "no line says why";
    // What the display answered before the end is all it held: the queue's bound (each reply counted
    // for at least one write's overhead) and what the sockets keep, with the replies refused while
    // the end was on its way.
    EXPECT_LT(replies, 2 * TCPChannel::unsentLimit / TCPChannel::writeOverhead);
}

// A computer that sends faster than the display takes its messages in (here nobody takes them): the
// connection is closed once the messages waiting pass their bound, before they take the display's
// memory, with a line that says why.
TEST_P(ControlChannelLoopback, AComputerThatSendsFasterThanItsMessagesAreTakenInIsClosed) {
    connect(GetParam());
    Bytes flood;
    for (std::size_t probe = 0; probe < 2 * ControlChannel::unreadEventLimit; ++probe) {
        const auto one = computerBytes(ControlMessage(wire::TimeProbe{static_cast<std::uint32_t>(probe), 10}));
        flood.insert(flood.end(), one.begin(), one.end());
    }
    std::error_code ignored;
    asio::write(computer, asio::buffer(flood), ignored);
    for (int wait = 0; wait < 1000 && !control->isClosed(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(control->isClosed()) << "the display read on for a session that takes nothing in";
    EXPECT_TRUE(log->contains("The computer sends faster than its messages are taken in")) << "no line says why";
    // What waits is the bound and the rest of the read that passed it, not all the computer sent.
    EXPECT_LT(control->events().bufferedCount(), 2 * ControlChannel::unreadEventLimit);
}

INSTANTIATE_TEST_SUITE_P(PlainAndSealed, ControlChannelLoopback, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "sealed" : "plain"; });

} // namespace
} // namespace ov::control_channel_loopback_test
