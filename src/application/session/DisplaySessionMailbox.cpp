#include "application/session/DisplaySessionMailbox.h"

#include "core/common/Overloaded.h"

#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <variant>

namespace ov {

std::optional<ConnectionID> computerConnectionOf(const DisplaySessionInput& input) noexcept {
    namespace I = SessionInputs;
    const auto from = [](const auto& sent) -> std::optional<ConnectionID> { return sent.connection; };
    // Only what a computer sends at its own pace; a connection's end and the display's own inputs
    // name no sender.
    return std::visit(Overloaded{[&](const I::Message& sent) { return from(sent); },
                                 [&](const I::VideoStream& sent) { return from(sent); },
                                 [&](const I::PictureMissed& sent) { return from(sent); },
                                 [&](const I::MicrophoneConnection& sent) { return from(sent); },
                                 [&](const I::SoundConnection& sent) { return from(sent); },
                                 [&](const I::Camera& sent) { return from(sent); },
                                 [&](const I::Files& sent) { return from(sent); },
                                 [&](const I::ClipboardChannel& sent) { return from(sent); },
                                 [](const auto&) -> std::optional<ConnectionID> { return std::nullopt; }},
                      input);
}

bool DisplaySessionMailbox::push(DisplaySessionInput input) {
    if (const auto* end = std::get_if<SessionInputs::Closed>(&input)) {
        return pushEnd(*end, std::move(input));
    }
    const auto from = computerConnectionOf(input);
    if (!from) {
        return inputs_.push(std::move(input)) == QueuePush::enqueued;
    }
    bool kept = false;
    bool reportFlood = false;
    {
        const std::lock_guard lock(countMutex_);
        if (fromComputers_ < computerInputLimit) {
            ++fromComputers_;
            kept = true;
        } else {
            reportFlood = flooded_.insert(*from).second;
        }
    }
    if (!kept) {
        if (reportFlood) {
            inputs_.push(SessionInputs::Flooded{*from});
        }
        return false;
    }
    if (inputs_.push(std::move(input)) == QueuePush::enqueued) {
        return true;
    }
    const std::lock_guard lock(countMutex_);
    --fromComputers_;
    return false;
}

bool DisplaySessionMailbox::pushEnd(SessionInputs::Closed end, DisplaySessionInput input) {
    std::optional<AsyncQueue<bool>::Feeder> watcher;
    const ConnectionID connection = end.connection;
    {
        // Listed before it is queued, so the consumer never takes an end that is not listed.
        const std::lock_guard lock(countMutex_);
        waitingEnds_.push_back(std::move(end));
        watcher = endWatcher_;
    }
    if (inputs_.push(std::move(input)) != QueuePush::enqueued) {
        // This end, not whichever another thread listed after it.
        const std::lock_guard lock(countMutex_);
        const auto listed = std::ranges::find(waitingEnds_.rbegin(), waitingEnds_.rend(), connection,
                                              &SessionInputs::Closed::connection);
        if (listed != waitingEnds_.rend()) {
            waitingEnds_.erase(std::next(listed).base());
        }
        return false;
    }
    if (watcher) {
        watcher->push(true);
    }
    return true;
}

std::vector<SessionInputs::Closed> DisplaySessionMailbox::waitingEnds() const {
    const std::lock_guard lock(countMutex_);
    return waitingEnds_;
}

void DisplaySessionMailbox::wakeOnEnds(AsyncQueue<bool>::Feeder woken) {
    const std::lock_guard lock(countMutex_);
    endWatcher_ = std::move(woken);
}

void DisplaySessionMailbox::stopWakingOnEnds() {
    const std::lock_guard lock(countMutex_);
    endWatcher_.reset();
}

bool DisplaySessionMailbox::yield(DisplaySessionInput input) {
    return push(std::move(input));
}

void DisplaySessionMailbox::finish() {
    inputs_.close();
}

bool DisplaySessionMailbox::bind(GreetedConnection greeted) {
    // The adopt input goes in under the binding lock, so it is either in the stream before the
    // mailbox retires or never posted.
    return binding_.withLock([&](Binding& binding) {
        if (binding.isRetired) {
            return false;
        }
        ++binding.connections;
        inputs_.push(SessionInputs::Adopt{std::move(greeted)});
        return true;
    });
}

void DisplaySessionMailbox::release() {
    binding_.withLock([](Binding& binding) {
        if (binding.connections > 0) {
            --binding.connections;
        }
    });
}

void DisplaySessionMailbox::setDormant(bool dormant) {
    binding_.withLock([dormant](Binding& binding) { binding.isDormant = dormant; });
}

bool DisplaySessionMailbox::retireIfIdle() {
    return binding_.withLock([](Binding& binding) {
        if (!binding.isDormant || binding.connections != 0 || binding.isRetired) {
            return false;
        }
        binding.isRetired = true;
        return true;
    });
}

bool DisplaySessionMailbox::isRetired() const {
    return binding_.withLock([](const Binding& binding) { return binding.isRetired; });
}

int DisplaySessionMailbox::boundConnections() const {
    return binding_.withLock([](const Binding& binding) { return binding.connections; });
}

asio::awaitable<std::optional<DisplaySessionInput>> DisplaySessionMailbox::next() {
    auto input = co_await inputs_.next(asio::use_awaitable);
    if (const auto* end = input ? std::get_if<SessionInputs::Closed>(&*input) : nullptr) {
        const std::lock_guard lock(countMutex_);
        if (const auto listed = std::ranges::find(waitingEnds_, end->connection, &SessionInputs::Closed::connection);
            listed != waitingEnds_.end()) {
            waitingEnds_.erase(listed);
        }
    } else if (input && computerConnectionOf(*input)) {
        const std::lock_guard lock(countMutex_);
        if (fromComputers_ > 0) {
            --fromComputers_;
        }
    }
    co_return input;
}

std::size_t DisplaySessionMailbox::queuedFromComputers() const {
    const std::lock_guard lock(countMutex_);
    return fromComputers_;
}

} // namespace ov
