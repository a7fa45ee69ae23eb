#include "transport/channel/TCPChannel.h"

#include "core/logging/testing/RecordingLogSink.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::tcp_channel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using asio::ip::tcp;

/// One accepted loopback connection wrapped in a channel, and the socket of its peer.
class TCPChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        peer.connect(acceptor.local_endpoint());
        tcp::socket accepted(io);
        acceptor.accept(accepted);
        if (displaySendBuffer) {
            accepted.set_option(asio::socket_base::send_buffer_size(*displaySendBuffer));
        }
        channel = TCPChannel::make(std::move(accepted), endLinger, log);
        for (int index = 0; index < ioThreads; ++index) {
            threads.emplace_back([this] {
                auto guard = asio::make_work_guard(io);
                io.run();
            });
        }
    }
    void TearDown() override {
        channel.reset();
        io.stop();
    }

    /// Waits for one receive's result.
    ChannelReceived<ReceivedBytes> receiveUpTo(std::size_t n) {
        std::promise<ChannelReceived<ReceivedBytes>> result;
        channel->receiveUpTo(n, [&](ChannelReceived<ReceivedBytes> received) { result.set_value(std::move(received)); });
        auto future = result.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    /// Runs `step` on the channel's queue and waits until it has run, so that everything the channel
    /// queued there before has run too.
    void onQueue(std::function<void()> step) { onQueue(channel->queue(), std::move(step)); }
    void onQueue(const asio::any_io_executor& queue, std::function<void()> step) {
        std::promise<void> done;
        asio::post(queue, [&] {
            step();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    std::optional<int> displaySendBuffer;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::chrono::steady_clock::duration endLinger = TCPChannel::defaultEndLinger;
    int ioThreads = 1;
    asio::io_context io;
    tcp::socket peer{io};
    std::shared_ptr<TCPChannel> channel;
    std::vector<std::jthread> threads;
};

TEST_F(TCPChannelTest, describesItsLoopbackPathAndSendsInOrder) {
    EXPECT_EQ(channel->interfaceMedium(), InterfaceMedium::loopback);
    ASSERT_TRUE(channel->interface());
    EXPECT_EQ(channel->interface()->systemName, "lo");
    const auto address = channel->peerAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(Bytes(address->octets().begin(), address->octets().end()), (Bytes{127, 0, 0, 1}));
    EXPECT_FALSE(channel->deniesLocalNetwork());

    std::promise<int> done;
    std::atomic<int> completed = 0;
    for (int i = 0; i < 50; ++i) {
        std::vector<ChannelBytes> parts{ChannelBytes{static_cast<std::uint8_t>(i)}, ChannelBytes(999, 7)};
        channel->sendParts(std::move(parts), [&](std::optional<ChannelFailure> failure) {
            EXPECT_FALSE(failure);
            if (++completed == 50) {
                done.set_value(0);
            }
        });
    }
    Bytes all(50 * 1000);
    asio::read(peer, asio::buffer(all));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i) * 1000], i);
    }
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(TCPChannelTest, borrowedBytesGoOutInOrderAmongCopiedOnesAndTheirOwnersLiveUntilWritten) {
    // Many more writes than the socket takes at once, so that they queue behind each other.
    constexpr int messages = 120;
    constexpr std::size_t length = 65'536;
    std::vector<std::weak_ptr<Bytes>> owners;
    std::promise<void> done;
    std::atomic<int> completed = 0;
    const auto complete = [&](std::optional<ChannelFailure> failure) {
        EXPECT_FALSE(failure);
        if (++completed == messages) {
            done.set_value();
        }
    };
    for (int i = 0; i < messages; ++i) {
        Bytes bytes(length, static_cast<std::uint8_t>(i));
        if (i % 3 == 0) {
            channel->send(std::move(bytes), complete);
            continue;
        }
        auto owner = std::make_shared<Bytes>(std::move(bytes));
        owners.push_back(owner);
        channel->sendBorrowed(*owner, [owner, &complete](std::optional<ChannelFailure> failure) { complete(failure); });
    }
    Bytes all(messages * length);
    asio::read(peer, asio::buffer(all));
    for (int i = 0; i < messages; ++i) {
        const auto from = all.begin() + static_cast<std::ptrdiff_t>(i * length);
        EXPECT_EQ(std::count(from, from + static_cast<std::ptrdiff_t>(length), static_cast<std::uint8_t>(i)),
                  static_cast<std::ptrdiff_t>(length))
            << "message " << i;
    }
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(completed, messages);
    onQueue([] {});
    EXPECT_TRUE(std::ranges::all_of(owners, [](const std::weak_ptr<Bytes>& owner) { return owner.expired(); }));
}

TEST_F(TCPChannelTest, receivesAtMostTheAskedLengthThenTheOrderlyEnd) {
    const Bytes sent(10'000, 3);
    asio::write(peer, asio::buffer(sent));
    Bytes got;
    while (got.size() < sent.size()) {
        auto received = receiveUpTo(4096);
        ASSERT_TRUE(received.content);
        EXPECT_LE(received.content->size(), 4096U);
        EXPECT_FALSE(received.isFinal);
        got.insert(got.end(), received.content->begin(), received.content->end());
    }
    EXPECT_EQ(got, sent);
    peer.shutdown(tcp::socket::shutdown_send);
    const auto end = receiveUpTo(4096);
    EXPECT_TRUE(end.isFinal);
    EXPECT_FALSE(end.failure);
}

TEST_F(TCPChannelTest, aReceiveFillsStorageHandedBackAndNeverTouchesContentKeptByItsReader) {
    Bytes sent(30'000);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    asio::write(peer, asio::buffer(sent));

    auto first = receiveUpTo(100);
    ASSERT_TRUE(first.content);
    const Bytes kept(first.content->begin(), first.content->end()); // the reader keeps this one

    ReceivedBytes handedBack;
    handedBack.reserve(8192);
    const std::uint8_t* storage = handedBack.data();
    channel->recycle(std::move(handedBack));
    auto second = receiveUpTo(4096);
    ASSERT_TRUE(second.content);
    EXPECT_EQ(second.content->data(), storage);

    Bytes got(first.content->begin(), first.content->end());
    got.insert(got.end(), second.content->begin(), second.content->end());
    channel->recycle(std::move(*second.content));
    // Shorter and longer receives after each other, each content handed back once read.
    const std::size_t asked[] = {16, 8192, 1000, 65'536};
    for (std::size_t round = 0; got.size() < sent.size(); ++round) {
        auto received = receiveUpTo(asked[round % std::size(asked)]);
        ASSERT_TRUE(received.content);
        EXPECT_LE(received.content->size(), asked[round % std::size(asked)]);
        got.insert(got.end(), received.content->begin(), received.content->end());
        channel->recycle(std::move(*received.content));
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(Bytes(first.content->begin(), first.content->end()), kept);
}

TEST_F(TCPChannelTest, aResetConnectionEndsByThePeer) {
    std::promise<ChannelState> failed;
    channel->route({[&](const ChannelState& state) {
                        if (std::holds_alternative<ChannelState::Failed>(state.value)) {
                            failed.set_value(state);
                        }
                    },
                    nullptr});
    peer.set_option(asio::socket_base::linger(true, 0));
    peer.close(); // an abortive close: the channel sees a reset
    const auto received = receiveUpTo(4096);
    EXPECT_TRUE(received.isFinal);
    ASSERT_TRUE(received.failure);
    EXPECT_EQ(received.failure->cause, ChannelFailure::Cause::endedByPeer);
    auto state = failed.get_future();
    ASSERT_EQ(state.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

/// What one receive delivered, whether into the channel's storage or into the caller's memory.
struct Delivered {
    Bytes content;
    bool isFinal = false;
    std::optional<ChannelFailure> failure;
};

/// Receives owed `owed` of at most `count` bytes, into the channel's storage or (`into`) into memory
/// of the test's: asked at once, answered through the future.
class OwedReceive {
public:
    OwedReceive(TCPChannel& channel, bool into, std::size_t count, std::size_t owed) : memory_(count) {
        if (into) {
            channel.receiveInto(memory_, [this](ChannelReceived<std::size_t> received) {
                result_.set_value(Delivered{Bytes(memory_.begin(), memory_.begin() + static_cast<std::ptrdiff_t>(
                                                                                      received.content.value_or(0))),
                                            received.isFinal, received.failure});
            });
        } else {
            channel.receiveOwed(count, owed, [this](ChannelReceived<ReceivedBytes> received) {
                Bytes content;
                if (received.content) {
                    content.assign(received.content->begin(), received.content->end());
                }
                result_.set_value(Delivered{std::move(content), received.isFinal, received.failure});
            });
        }
    }
    Delivered get() {
        auto future = result_.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? future.get() : Delivered{};
    }

private:
    Bytes memory_;
    std::promise<Delivered> result_;
};

TEST_F(TCPChannelTest, aReceiveOwedManyBytesCompletesOnceWithAllOfThemWhetherNoneSomeOrAllWereWaiting) {
    Bytes sent(3000);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>(i * 11 + i / 253);
    }
    for (const bool into : {false, true}) {
        for (const std::size_t waiting : {std::size_t{0}, std::size_t{1000}, sent.size()}) {
            SCOPED_TRACE(::testing::Message() << (into ? "into the caller's memory" : "into the channel's storage") << ", "
                                            << waiting << " bytes waiting when asked");
            asio::write(peer, asio::buffer(sent.data(), waiting));
            onQueue([] {}); // those bytes are in the display's socket before the receive is asked
            OwedReceive receive(*channel, into, sent.size(), sent.size());
            onQueue([] {}); // the receive has been asked for
            asio::write(peer, asio::buffer(sent.data() + waiting, sent.size() - waiting));
            const auto delivered = receive.get();
            EXPECT_EQ(delivered.content, sent);
            EXPECT_FALSE(delivered.isFinal);
        }
    }
}

/// How the peer stops short of the bytes a receive is owed, and whether before the receive is asked.
struct ShortPeer {
    bool resets = false;
    bool beforeTheAsk = false;
    std::size_t sends = 1000; ///< bytes sent before it stops
};

class TCPChannelShortPeerTest : public TCPChannelTest, public ::testing::WithParamInterface<ShortPeer> {};

TEST_P(TCPChannelShortPeerTest, aReceiveOwedMoreThanThePeerSendsEndsWithWhatCameThenTheEndOrTheFailure) {
    const auto peerCase = GetParam();
    const Bytes sent(peerCase.sends, 5);
    asio::write(peer, asio::buffer(sent));
    const auto stop = [&] {
        if (peerCase.resets) {
            peer.set_option(asio::socket_base::linger(true, 0));
            peer.close();
        } else {
            peer.shutdown(tcp::socket::shutdown_send);
        }
    };
    if (peerCase.beforeTheAsk) {
        stop();
        onQueue([] {});
    }
    Bytes got;
    Delivered last;
    for (int receives = 0; receives < 4 && !last.isFinal; ++receives) {
        OwedReceive receive(*channel, receives % 2 == 1, 4096, 4096);
        if (!peerCase.beforeTheAsk && receives == 0) {
            onQueue([] {}); // the receive waits for bytes that will not come
            stop();
        }
        last = receive.get();
        got.insert(got.end(), last.content.begin(), last.content.end());
    }
    ASSERT_TRUE(last.isFinal);
    if (peerCase.resets) {
        ASSERT_TRUE(last.failure);
        EXPECT_EQ(last.failure->cause, ChannelFailure::Cause::endedByPeer);
    } else {
        EXPECT_FALSE(last.failure);
        EXPECT_EQ(got, sent);
    }
}

INSTANTIATE_TEST_SUITE_P(EndsAndResets, TCPChannelShortPeerTest,
                         ::testing::Values(ShortPeer{false, false}, ShortPeer{false, true}, ShortPeer{true, false},
                                         ShortPeer{true, true}, ShortPeer{false, true, 0}, ShortPeer{true, true, 0}),
                         [](const ::testing::TestParamInfo<ShortPeer>& info) {
                             return std::string(info.param.resets ? "reset" : "orderlyEnd") +
                                    (info.param.beforeTheAsk ? "BeforeTheAsk" : "WhileItWaits") +
                                    (info.param.sends == 0 ? "AfterNothing" : "");
                         });

TEST_F(TCPChannelTest, afterCancelNoReceiveOrStateReachesAnyHandler) {
    std::atomic<int> calls = 0;
    channel->route({[&](const ChannelState&) { ++calls; }, [&](bool) { ++calls; }});
    channel->receiveUpTo(100, [&](ChannelReceived<ReceivedBytes>) { ++calls; });
    channel->cancel();
    channel->cancel();
    channel->route({[&](const ChannelState&) { ++calls; }, nullptr});
    channel->receiveUpTo(100, [&](ChannelReceived<ReceivedBytes>) { ++calls; });
    channel->start();
    std::promise<std::optional<ChannelFailure>> sent;
    channel->send(ChannelBytes{1}, [&](std::optional<ChannelFailure> failure) { sent.set_value(failure); });
    // The send still completes, with a failure, so its owner learns of it.
    auto future = sent.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get());
    Bytes one(1);
    std::error_code error;
    asio::read(peer, asio::buffer(one), error);
    EXPECT_TRUE(error); // the channel closed its socket
    EXPECT_EQ(calls.load(), 0);
}

/// A display whose socket holds everything it sends before its peer reads a byte, so that the
/// orderly end is reached with all of it still in flight.
// A peer that reads nothing while this side writes files' pieces from where they lie and copies of
// its own: once what waits unsent would pass the bound, that write and every later one are refused
// through their completions, the channel reports the failure once and ends, and a line says why.
TEST_F(TCPChannelTest, writesToAPeerThatReadsNothingMeetTheBoundAndEndTheChannel) {
    std::promise<ChannelFailure> failed;
    std::atomic<bool> reported{false};
    ChannelHandlers handlers;
    handlers.state = [&](const ChannelState& state) {
        if (const auto* failure = std::get_if<ChannelState::Failed>(&state.value); failure && !reported.exchange(true)) {
            failed.set_value(failure->failure);
        }
    };
    channel->route(std::move(handlers));
    // Four times the bound, in pieces of 1 MiB.
    constexpr int pieces = 4 * static_cast<int>(TCPChannel::unsentLimit >> 20U);
    std::atomic<int> completed{0};
    std::atomic<int> refused{0};
    std::promise<void> allCompleted;
    for (int i = 0; i < pieces; ++i) {
        auto complete = [&](std::optional<ChannelFailure> failure) {
            if (failure && failure->logText == "the computer does not read what it is sent") {
                ++refused;
            }
            if (++completed == pieces) {
                allCompleted.set_value();
            }
        };
        if (i % 2 == 0) {
            channel->send(Bytes(1U << 20U, static_cast<std::uint8_t>(i)), complete);
            continue;
        }
        auto owner = std::make_shared<Bytes>(1U << 20U, static_cast<std::uint8_t>(i));
        channel->sendBorrowed(*owner, [owner, complete](std::optional<ChannelFailure> failure) mutable {
            complete(std::move(failure));
        });
    }
    auto failure = failed.get_future();
    ASSERT_EQ(failure.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the channel never ended";
    EXPECT_EQ(failure.get().logText, "the computer does not read what it is sent");
    ASSERT_EQ(allCompleted.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // What was taken is the bound's worth (each piece counted with its write's overhead) and what
    // the two sockets hold, far less than twice the bound; everything after it was refused.
    EXPECT_GE(refused.load(), pieces - 2 * static_cast<int>(TCPChannel::unsentLimit >> 20U));
    EXPECT_TRUE(log->contains("The computer does not read what it is sent")) << "no line says why";
}

class TCPChannelEndTest : public TCPChannelTest {
protected:
    TCPChannelEndTest() { displaySendBuffer = 4 << 20; }

    static std::uint8_t byteAt(std::size_t i) { return static_cast<std::uint8_t>(i * 13 + i / 4099); }

    /// Queues `count` patterned bytes, then the end of stream, and cancels once the end has been
    /// handed on, as a connection that ends itself in order does.
    void sendThenEnd(std::size_t count) {
        constexpr std::size_t chunk = 64 * 1024;
        for (std::size_t at = 0; at < count; at += chunk) {
            ChannelBytes bytes(std::min(chunk, count - at));
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = byteAt(at + i);
            }
            channel->send(std::move(bytes), nullptr);
        }
        std::promise<std::optional<ChannelFailure>> ended;
        channel->sendEnd([&, weak = std::weak_ptr(channel)](std::optional<ChannelFailure> failure) {
            if (auto self = weak.lock()) {
                self->cancel();
            }
            ended.set_value(std::move(failure));
        });
        auto future = ended.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(future.get());
        onQueue([] {}); // the cancellation's own work on the queue has run
    }

    /// Reads until the stream ends, sending a little between reads; returns how it ended.
    std::error_code readAllWhileSending(std::size_t expected) {
        const Bytes little(64, 9);
        Bytes piece(16 * 1024);
        std::size_t total = 0;
        std::size_t mismatches = 0;
        std::error_code error;
        while (!error) {
            const std::size_t n = peer.read_some(asio::buffer(piece), error);
            for (std::size_t i = 0; i < n; ++i) {
                mismatches += piece[i] != byteAt(total + i) ? 1 : 0;
            }
            total += n;
            std::error_code ignored;
            asio::write(peer, asio::buffer(little), ignored);
        }
        EXPECT_EQ(total, expected);
        EXPECT_EQ(mismatches, 0U);
        return error;
    }
};

TEST_F(TCPChannelEndTest, theOrderlyEndDeliversEverythingQueuedThoughThePeerKeepsSending) {
    constexpr std::size_t count = 2 << 20;
    const Bytes little(64, 9);
    asio::write(peer, asio::buffer(little)); // unread by the display when it ends
    sendThenEnd(count);
    const auto end = readAllWhileSending(count);
    EXPECT_EQ(end, asio::error::eof) << end.message();
}

class TCPChannelShortLingerTest : public TCPChannelEndTest {
protected:
    TCPChannelShortLingerTest() { endLinger = std::chrono::milliseconds(300); }
};

TEST_F(TCPChannelShortLingerTest, aPeerThatNeverEndsItsStreamIsCutOffAfterTheEnd) {
    constexpr std::size_t count = 64 * 1024;
    sendThenEnd(count);
    const auto end = readAllWhileSending(count);
    EXPECT_EQ(end, asio::error::eof) << end.message();
    // The display drops whatever comes now, then gives up on the peer; only a safety bound here.
    const Bytes more(4096, 5);
    std::error_code error;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!error && std::chrono::steady_clock::now() < giveUp) {
        asio::write(peer, asio::buffer(more), error);
    }
    EXPECT_TRUE(error == asio::error::connection_reset || error == asio::error::broken_pipe) << error.message();
}

/// A channel whose last owner lets go while one of its operations is between two steps: the queue
/// is held while the peer makes the next step due, so that step runs only after the channel was
/// closed and released. Two threads, so that one takes the socket's readiness while the queue is held.
class TCPChannelReleasedMidOperationTest : public TCPChannelTest {
protected:
    TCPChannelReleasedMidOperationTest() { ioThreads = 2; }

    /// On the channel's queue: cancels (unless told not to), lets the peer act, gives the other
    /// thread time to take what the peer did, and drops the test's owner. Cancelled, the channel's
    /// close then runs first with the last reference; not cancelled, the channel goes right there.
    void releaseWhile(bool cancelling, const std::function<void()>& peerAction) {
        const std::weak_ptr<TCPChannel> weak = channel;
        const auto queue = channel->queue();
        onQueue(queue, [&, owner = std::exchange(channel, nullptr)]() mutable {
            if (cancelling) {
                owner->cancel();
            }
            peerAction();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            owner.reset();
        });
        // The socket is closed, and nothing keeps the channel once its operations have ended.
        Bytes piece(64 * 1024);
        std::error_code error;
        while (!error) {
            (void)peer.read_some(asio::buffer(piece), error);
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!weak.expired() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(weak.expired());
    }
};

TEST_F(TCPChannelReleasedMidOperationTest, aReadOfExactlyNBytesWhoseNextStepComesAfterTheCancelAndRelease) {
    // As a newcomer's preamble read is when a byte arrives just as its proof deadline settles it.
    std::atomic<int> calls = 0;
    channel->receiveExactly(28, [&](ChannelReceived<ReceivedBytes>) { ++calls; });
    onQueue([] {}); // the read waits for its first byte
    const Bytes one{7};
    releaseWhile(true, [&] { asio::write(peer, asio::buffer(one)); });
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(TCPChannelReleasedMidOperationTest, aReadOfExactlyNBytesWhoseNextStepComesAfterTheLastOwnerLetGo) {
    std::atomic<int> calls = 0;
    channel->receiveExactly(28, [&](ChannelReceived<ReceivedBytes>) { ++calls; });
    onQueue([] {});
    const Bytes one{7};
    releaseWhile(false, [&] { asio::write(peer, asio::buffer(one)); });
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(TCPChannelReleasedMidOperationTest, aWriteLargerThanTheSocketTakesWhoseNextStepComesAfterTheClose) {
    std::promise<std::optional<ChannelFailure>> written;
    channel->send(ChannelBytes(8 << 20, 1), [&](std::optional<ChannelFailure> failure) { written.set_value(failure); });
    // The write has filled both sockets' buffers and waits for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    releaseWhile(true, [&] {
        // Everything in flight, so that the display's socket has room again; no more can come
        // while the queue is held.
        peer.non_blocking(true);
        Bytes piece(256 * 1024);
        for (int round = 0; round < 2; ++round) {
            std::error_code error;
            while (!error) {
                (void)peer.read_some(asio::buffer(piece), error);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        peer.non_blocking(false);
    });
    auto future = written.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get()); // the write ends as a failure, so its owner learns of it
}

} // namespace
} // namespace ov::tcp_channel_test
