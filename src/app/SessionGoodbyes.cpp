/*
 * Wraps each session the registry's maker makes in a forwarding object that counts the quit calls
 * still running on it. The wrappers go into a mutex-guarded list of weak pointers, which is read
 * later to name the computers whose quit has not returned. The count itself is atomic, so a quit
 * never takes the list's mutex.
 */
#include "app/SessionGoodbyes.h"

#include <atomic>

namespace ov::app {

/// One session as the registry holds it, forwarding every call; the registry's own dormancy
/// callback is given this object, the one in its table.
class SessionGoodbyes::Watched final : public RoutedSession {
public:
    explicit Watched(InstallationID computer) : computer_(computer) {}

    static std::shared_ptr<Watched> make(const RoutedSessionMaker& make, RoutedSessionSeed seed) {
        // The computer is read here because the seed is moved away below.
        auto watched = std::make_shared<Watched>(seed.computer);
        std::weak_ptr<Watched> weak = watched;
        if (auto dormant = std::move(seed.becameDormant)) {
            // The inner session may keep this callback and the wrapper owns the inner session, so
            // a strong capture could form a cycle that never frees either. The session passed in
            // is ignored and the wrapper handed on instead.
            seed.becameDormant = [weak, dormant = std::move(dormant)](InstallationID computer,
                                                                       std::shared_ptr<RoutedSession>) {
                if (auto self = weak.lock()) {
                    dormant(computer, std::move(self));
                }
            };
        }
        watched->inner_ = make(std::move(seed));
        return watched;
    }

    asio::awaitable<void> start() override { co_await inner_->start(); }
    bool bind(RoutedConnection connection) override { return inner_->bind(std::move(connection)); }
    void post(RoutedSessionInput input) override { inner_->post(std::move(input)); }
    bool retireIfIdle() override { return inner_->retireIfIdle(); }
    void finishInputs() override { inner_->finishInputs(); }
    asio::awaitable<void> quit(wire::WireGoodbyeReason reason) override {
        // A count rather than a flag: with two overlapping quits it goes 2, 1, 0, and the session
        // stays listed until the second returns.
        pending_.fetch_add(1, std::memory_order_acq_rel);
        co_await inner_->quit(reason);
        pending_.fetch_sub(1, std::memory_order_acq_rel);
    }
    asio::awaitable<StatisticsLines> closeStatisticsWindows(ProcessResources resources) override {
        co_return co_await inner_->closeStatisticsWindows(resources);
    }

    InstallationID computer() const noexcept { return computer_; }
    bool isSayingGoodbye() const noexcept { return pending_.load(std::memory_order_acquire) > 0; }
    // False when the wrapped maker returned null. The forwarding calls use the inner session
    // unchecked, so this must be asked before the wrapper is handed out.
    bool made() const noexcept { return inner_ != nullptr; }

private:
    InstallationID computer_;
    std::shared_ptr<RoutedSession> inner_;
    std::atomic<int> pending_{0};
};

RoutedSessionMaker SessionGoodbyes::watch(RoutedSessionMaker make) {
    return [self = shared_from_this(), make = std::move(make)](RoutedSessionSeed seed) -> std::shared_ptr<RoutedSession> {
        auto watched = Watched::make(make, std::move(seed));
        if (!watched->made()) {
            return nullptr;
        }
        self->add(watched);
        return watched;
    };
}

void SessionGoodbyes::add(const std::shared_ptr<Watched>& session) {
    const std::lock_guard lock(mutex_);
    // Sessions that are gone are dropped only here, so the list may hold expired entries between
    // additions and readers must expect them.
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    sessions_.push_back(session);
}

// Gives computers in the order their sessions were made; one with two sessions still quitting
// appears twice.
std::vector<InstallationID> SessionGoodbyes::unsaid() const {
    std::vector<InstallationID> computers;
    const std::lock_guard lock(mutex_);
    for (const auto& weak : sessions_) {
        if (const auto session = weak.lock(); session && session->isSayingGoodbye()) {
            computers.push_back(session->computer());
        }
    }
    return computers;
}

} // namespace ov::app
