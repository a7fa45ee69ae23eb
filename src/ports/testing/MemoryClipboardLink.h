#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"
#include "wire/framing/MessageReader.h"
#include "wire/text/WireError.h"

#include <asio/post.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace ov::testing {

/// Two clipboard channels joined in memory, as a computer's and a display's ends of one clipboard
/// connection. Everything a side writes is framed as on the wire and read by the other side's own
/// message reader `latency` later on the clock; until then it counts as unacknowledged on the
/// writer's side, so a sender that does not pace itself runs far ahead of its window. Each end
/// notes the largest backlog it ever had when a chunk was handed to it.
class MemoryClipboardLink {
public:
    class End final : public ClipboardChannel {
    public:
        End(MemoryClipboardLink& link, wire::WireRole role)
            : link_(link), reader_(role, wire::MessageReader::Start::onChannel(wire::ChannelKind::clipboard())) {}

        asio::any_io_executor queue() const override { return link_.queue_; }
        std::optional<std::int64_t> unacknowledgedBytes() const override { return unacknowledged; }
        void attach(std::shared_ptr<ClipboardChannelOutput> output) override { output_ = std::move(output); }
        void send(const wire::ClipboardMessage& message) override {
            if (!closed) {
                write(message.encoded());
            }
        }
        void sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) override {
            if (closed) {
                return;
            }
            backlogAtChunk = std::max(backlogAtChunk, unacknowledged);
            write(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            asio::post(link_.queue_, std::move(processed));
        }
        void close() override {
            link_.closeBoth(*this, ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
        }

        /// Bytes as the peer would write them, outside its engine.
        void write(std::vector<std::uint8_t> bytes) {
            unacknowledged += static_cast<std::int64_t>(bytes.size());
            link_.carry(*this, std::move(bytes));
        }

        std::int64_t unacknowledged = 0;
        std::int64_t backlogAtChunk = 0;
        bool closed = false;

    private:
        friend class MemoryClipboardLink;

        void read(std::span<const std::uint8_t> bytes) {
            if (closed || !output_) {
                return;
            }
            try {
                reader_.read(bytes, [&](const wire::MessageEvent& event) {
                    const auto* control = std::get_if<wire::MessageEvent::Control>(&event.value);
                    if (!control || closed) {
                        return;
                    }
                    if (control->kind == wire::MessageKind::clipboardData) {
                        output_->clipboardChannelDidReceiveData(*this, wire::ClipboardData::read(control->body));
                    } else {
                        output_->clipboardChannelDidReceiveMessage(*this,
                                                                   wire::ClipboardMessage::decode(control->kind, control->body));
                    }
                });
            } catch (const wire::WireError& error) {
                link_.closeBoth(*this, ConnectionClosureCause::protocolViolation(error));
            }
        }
        void announceEnd(const ConnectionClosureCause& cause) {
            closed = true;
            if (auto output = std::exchange(output_, nullptr)) {
                output->clipboardChannelDidClose(*this, cause);
            }
        }

        MemoryClipboardLink& link_;
        wire::MessageReader reader_;
        std::shared_ptr<ClipboardChannelOutput> output_;
    };

    MemoryClipboardLink(asio::any_io_executor queue, ClockService& clock, TimeSpan latency)
        : queue_(std::move(queue)), clock_(clock), latency_(latency) {}

    std::shared_ptr<End> computer = std::make_shared<End>(*this, wire::WireRole::computer);
    std::shared_ptr<End> display = std::make_shared<End>(*this, wire::WireRole::display);

private:
    End& peer(const End& end) { return &end == computer.get() ? *display : *computer; }

    void carry(End& from, std::vector<std::uint8_t> bytes) {
        in_flight_.push_back(clock_.task(queue_, latency_,
                                         [this, &from, bytes = std::move(bytes)]() -> asio::awaitable<void> {
                                             from.unacknowledged -= static_cast<std::int64_t>(bytes.size());
                                             peer(from).read(bytes);
                                             co_return;
                                         }));
    }

    /// `closer` ends with `cause`, its peer as ended by the peer.
    void closeBoth(End& closer, ConnectionClosureCause cause) {
        asio::post(queue_, [this, &closer, cause] {
            if (!closer.closed) {
                closer.announceEnd(cause);
            }
            if (End& other = peer(closer); !other.closed) {
                other.announceEnd(ConnectionClosureCause::endedByPeer());
            }
        });
    }

    asio::any_io_executor queue_;
    ClockService& clock_;
    TimeSpan latency_;
    std::vector<Task<void>> in_flight_;
};

} // namespace ov::testing
