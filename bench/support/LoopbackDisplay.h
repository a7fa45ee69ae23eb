/*
 * Runs a real listener inside the benchmark's own process and turns its asynchronous interface
 * into blocking calls. The constructor leaves the listener started and its port known, so a
 * computer's side can connect to `port()` straight away. A benchmark then takes the session with
 * `nextSession` and passes that peer to `attachNextStream` for each video stream. All waiting goes
 * through `run`, which needs the I/O threads running.
 */
#pragma once

#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/QuietLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "ports/frame/FramePath.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"

#include <asio/co_spawn.hpp>
#include <asio/ip/address.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace bench {

/// The display's side of a loopback benchmark: the program's listener on 127.0.0.1, without
/// encryption, run by an I/O pool of two threads (or `ioThreads`); sessions and their video streams
/// as computers open them.
class LoopbackDisplay {
public:
    explicit LoopbackDisplay(unsigned ioThreads = 2) : runtime_(ioThreads) {
        runtime_.start();
        ov::TCPConnectionListener::Options options;
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener_ = ov::TCPConnectionListener::make(runtime_.executor(), std::make_shared<ov::UptimeClock>(),
                                                    std::make_shared<ov::QuietLogSink>(), options);
        port_ = static_cast<std::uint16_t>(run(listener_->start(ov::ListeningPortChoice::automatic())).number());
        ov::ListenerSecurity security;
        security.requiresEncryption = false;
        security.identitySeed = ov::SigningIdentitySeedFactory().makeSeed();
        security.installationID = ov::InstallationID::random();
        listener_->setSecurity(security);
    }
    // Closes streams before their sessions, then stops the listener. `run` still needs a live I/O
    // thread for that, so the runtime stops and is joined last, after the references held here are
    // dropped.
    ~LoopbackDisplay() {
        for (auto& receiver : receivers_) {
            receiver->close();
        }
        for (auto& peer : peers_) {
            peer->close(ov::ConnectionCloseReason::sessionEnded);
        }
        run(listener_->stop());
        peers_.clear();
        receivers_.clear();
        listener_.reset();
        runtime_.stop();
        runtime_.join();
    }
    std::uint16_t port() const { return port_; }

    // Blocks the calling thread until the coroutine finishes, and rethrows what it threw. Call it
    // from outside the I/O pool: a pool thread waiting here could not resume the coroutine.
    template <class T>
    T run(asio::awaitable<T> awaitable) {
        return asio::co_spawn(runtime_.executor(), std::move(awaitable), asio::use_future).get();
    }
    // Discards events other than an accepted session, and throws once the event stream ends.
    std::shared_ptr<ov::DisplayPeerConnection> nextSession() {
        for (;;) {
            // The closure is a temporary, but `run` returns only after its coroutine has finished,
            // so the captured `this` stays valid throughout.
            auto event = run([this]() -> asio::awaitable<std::optional<ov::ListenerEvent>> {
                co_return co_await listener_->events().next(asio::use_awaitable);
            }());
            if (!event) {
                throw std::runtime_error("the listener ended");
            }
            if (auto* accepted = std::get_if<ov::ListenerEvent::Accepted>(&event->value)) {
                peers_.push_back(accepted->connection);
                return accepted->connection;
            }
        }
    }
    void attachNextStream(ov::DisplayPeerConnection& peer, std::shared_ptr<ov::FrameReceiverOutput> output) {
        auto receiver = run([&peer]() -> asio::awaitable<std::optional<std::shared_ptr<ov::FrameReceiver>>> {
            co_return co_await peer.incomingVideoStreams().next(asio::use_awaitable);
        }());
        // Either an ended stream sequence or a null receiver counts as failure.
        if (!receiver || !*receiver) {
            throw std::runtime_error("no video stream");
        }
        receivers_.push_back(*receiver);
        (*receiver)->attach(std::move(output));
    }

private:
    // Declared first, so it outlives the other members on destruction.
    ov::IoRuntime runtime_;
    std::shared_ptr<ov::TCPConnectionListener> listener_;
    std::uint16_t port_ = 0;
    std::vector<std::shared_ptr<ov::DisplayPeerConnection>> peers_;
    std::vector<std::shared_ptr<ov::FrameReceiver>> receivers_;
};

} // namespace bench
