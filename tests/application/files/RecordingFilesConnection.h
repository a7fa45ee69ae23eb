#pragma once

#include "ports/files/FilesConnection.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace ov::testing {

/// A files connection that keeps what the service sends, the transport's `processed` callbacks
/// until the test lets them run, and counts the holds on its reading.
class RecordingConnection final : public FilesConnection, public std::enable_shared_from_this<RecordingConnection> {
public:
    struct Chunk {
        std::uint32_t request = 0;
        std::uint64_t offset = 0;
        std::string bytes;
    };

    explicit RecordingConnection(asio::any_io_executor queue, PeerIdentityKey key = {})
        : queue_(std::move(queue)), key_(std::move(key)) {}

    const PeerIdentityKey& computerKey() const override { return key_; }
    asio::any_io_executor queue() const override { return queue_; }
    void attach(std::shared_ptr<FilesConnectionOutput> output) override { output_ = std::move(output); }
    void send(const wire::FilesMessage& message) override {
        EXPECT_FALSE(closed) << "sent after the close";
        (void)message.encoded();
        messages.push_back(message);
    }
    void sendContent(std::span<const std::uint8_t> message, Processed processed) override {
        EXPECT_FALSE(closed) << "sent after the close";
        const auto body = message.subspan(6);
        const auto content = wire::FileContent::read(body);
        chunks.push_back(Chunk{content.header.request, content.header.offset,
                               std::string(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size())});
        held.push_back(std::move(processed));
    }
    /// With `borrows`, content sent in place is read only when its completion is let go, as a
    /// channel that writes later reads it then: a buffer reused before shows in the chunk.
    void sendContentInPlace(std::span<std::uint8_t> room, ByteChannel::Processed processed) override {
        if (!borrows) {
            FilesConnection::sendContentInPlace(room, std::move(processed));
            return;
        }
        EXPECT_FALSE(closed) << "sent after the close";
        borrowed.push_back(Borrowed{room, std::move(processed)});
    }
    void close() override {
        if (std::exchange(closed, true)) {
            return;
        }
        // As the transport does, the output is let go once it has heard of the close, which ends
        // the service's hold on this connection and this connection's on the service.
        asio::post(queue_, [self = shared_from_this()] {
            if (auto output = std::exchange(self->output_, nullptr)) {
                output->filesConnectionDidClose(
                    *self, ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
            }
        });
    }
    ReadingHold holdReading() override {
        ++readingHolds;
        return makeHold(weak_from_this());
    }
    /// The computer asks for access.
    void ask() { output_->filesConnectionDidAsk(*this); }
    /// The computer sends a request.
    void request(const wire::FilesRequest& request) { output_->filesConnectionDidReceive(*this, request); }
    void releaseHeld() {
        auto callbacks = std::move(held);
        held.clear();
        for (auto& callback : callbacks) {
            asio::post(queue_, std::move(callback));
        }
        auto written = std::move(borrowed);
        borrowed.clear();
        for (auto& piece : written) {
            const auto message = piece.room.subspan(contentRoomBefore, piece.room.size() - contentRoomBefore - contentRoomAfter);
            const auto content = wire::FileContent::read(message.subspan(6));
            chunks.push_back(Chunk{content.header.request, content.header.offset,
                                   std::string(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size())});
            asio::post(queue_, [processed = std::move(piece.processed)]() mutable { processed(std::nullopt); });
        }
    }
    bool hasHeld() const { return !held.empty() || !borrowed.empty(); }
    /// Content sent in place and not yet "written", by request.
    std::size_t borrowedFor(std::uint32_t request) const {
        return static_cast<std::size_t>(std::count_if(borrowed.begin(), borrowed.end(), [&](const Borrowed& piece) {
            const auto message = piece.room.subspan(contentRoomBefore);
            return wire::FileContent::read(message.subspan(6, message.size() - 6 - contentRoomAfter)).header.request == request;
        }));
    }

    std::vector<wire::FilesMessage> messages;
    std::vector<Chunk> chunks;
    std::vector<Processed> held;
    struct Borrowed {
        std::span<std::uint8_t> room;
        ByteChannel::Processed processed;
    };
    std::vector<Borrowed> borrowed;
    bool borrows = false;
    bool closed = false;
    bool holds = false;
    /// Holds on reading given out and not yet let go.
    std::atomic<int> readingHolds = 0;

private:
    void releaseReading() override { --readingHolds; }

    asio::any_io_executor queue_;
    PeerIdentityKey key_;
    std::shared_ptr<FilesConnectionOutput> output_;
};

} // namespace ov::testing
