#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <vector>

namespace ov::presentation::testing {

/// Holds the intents that pass it until the test opens it; an open gate lets everything through.
/// Used on the test's step executor only.
class IntentGate {
public:
    explicit IntentGate(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    void close() { isOpen_ = false; }
    /// Releases every intent waiting now; later ones pass at once.
    void open() {
        isOpen_ = true;
        releaseWaiting();
    }
    /// Releases the intents waiting now; later ones wait again.
    void releaseWaiting() {
        for (const auto& timer : waiting_) {
            timer->cancel();
        }
        waiting_.clear();
    }
    std::size_t waitingCount() const noexcept { return waiting_.size(); }

    asio::awaitable<void> pass() {
        if (isOpen_) {
            co_return;
        }
        auto timer = std::make_shared<asio::steady_timer>(executor_, std::chrono::steady_clock::time_point::max());
        waiting_.push_back(timer);
        std::error_code ignored;
        co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }

private:
    asio::any_io_executor executor_;
    bool isOpen_ = true;
    std::vector<std::shared_ptr<asio::steady_timer>> waiting_;
};

} // namespace ov::presentation::testing
