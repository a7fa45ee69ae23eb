#pragma once

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ov::testing {

/// Connections that never send a byte, held open from several loopback source addresses
/// (127.0.0.x are all this machine's): each one the display closes is opened again after
/// `reopenAfter`, as a flood that keeps the listener's room for unproven connections full would.
/// Runs on a thread of its own until destroyed.
class IdleConnectionFlood {
public:
    struct Options {
        std::uint16_t port = 0;
        std::vector<std::string> sources;
        std::size_t perSource = 1;
        std::chrono::milliseconds reopenAfter{20};
    };

    explicit IdleConnectionFlood(Options options) : options_(std::move(options)) {
        for (const auto& source : options_.sources) {
            for (std::size_t index = 0; index < options_.perSource; ++index) {
                links_.push_back(std::make_unique<Link>(io_, asio::ip::make_address(source)));
            }
        }
        for (auto& link : links_) {
            open(*link);
        }
        thread_ = std::thread([this] { io_.run(); });
    }
    ~IdleConnectionFlood() {
        // Everything is closed on the flood's own thread, so no handler runs beside the teardown.
        std::promise<void> closed;
        asio::post(io_, [this, &closed] {
            stopping_ = true;
            for (auto& link : links_) {
                std::error_code ignored;
                link->timer.cancel();
                link->socket.close(ignored);
            }
            closed.set_value();
        });
        closed.get_future().wait();
        work_.reset();
        io_.stop();
        thread_.join();
    }
    IdleConnectionFlood(const IdleConnectionFlood&) = delete;
    IdleConnectionFlood& operator=(const IdleConnectionFlood&) = delete;

    std::size_t connectionCount() const noexcept { return links_.size(); }
    /// Connections made so far, and how many of them the display has closed.
    std::size_t connected() const noexcept { return connected_.load(); }
    std::size_t closedByDisplay() const noexcept { return closed_.load(); }

private:
    struct Link {
        Link(asio::io_context& io, asio::ip::address source) : socket(io), timer(io), source(source) {}
        asio::ip::tcp::socket socket;
        asio::steady_timer timer;
        asio::ip::address source;
        std::array<std::uint8_t, 1> byte{};
    };

    void open(Link& link) {
        if (stopping_) {
            return;
        }
        std::error_code error;
        link.socket.open(asio::ip::tcp::v4(), error);
        if (!error) {
            link.socket.bind(asio::ip::tcp::endpoint(link.source, 0), error);
        }
        if (error) {
            reopenLater(link);
            return;
        }
        const asio::ip::tcp::endpoint display(asio::ip::make_address("127.0.0.1"), options_.port);
        link.socket.async_connect(display, [this, &link](const std::error_code& error) {
            if (error) {
                reopenLater(link);
                return;
            }
            ++connected_;
            link.socket.async_read_some(asio::buffer(link.byte), [this, &link](const std::error_code&, std::size_t) {
                if (stopping_) {
                    return;
                }
                ++closed_;
                reopenLater(link);
            });
        });
    }
    void reopenLater(Link& link) {
        std::error_code ignored;
        link.socket.close(ignored);
        if (stopping_) {
            return;
        }
        link.timer.expires_after(options_.reopenAfter);
        link.timer.async_wait([this, &link](const std::error_code& error) {
            if (!error) {
                open(link);
            }
        });
    }

    Options options_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::vector<std::unique_ptr<Link>> links_;
    std::thread thread_;
    bool stopping_ = false; // on the flood's thread
    std::atomic<std::size_t> connected_{0};
    std::atomic<std::size_t> closed_{0};
};

/// The sources 127.0.0.`first` and the `count - 1` after it.
inline std::vector<std::string> loopbackSources(int first, int count) {
    std::vector<std::string> sources;
    for (int index = 0; index < count; ++index) {
        sources.push_back("127.0.0." + std::to_string(first + index));
    }
    return sources;
}

/// Bytes the process's allocator has handed out and not taken back (all arenas, mapped chunks too).
inline std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// The process's open file descriptors.
inline std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

} // namespace ov::testing
