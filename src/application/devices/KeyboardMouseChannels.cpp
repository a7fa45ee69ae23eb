#include "application/devices/KeyboardMouseChannels.h"

#include "application/devices/KeyboardMouseWireSample.h"
#include "core/logging/LogSink.h"
#include "ports/listener/DisplayPeerConnection.h"

#include <algorithm>
#include <utility>

namespace ov {

namespace {

/// Releases are what must reach a computer whatever else is lost: without them a key or a button
/// stays down there.
bool isRelease(const KeyboardMouseSample& sample) {
    return std::holds_alternative<KeyboardMouseEvent::KeyUp>(sample.event.value) ||
           std::holds_alternative<KeyboardMouseEvent::ButtonUp>(sample.event.value);
}

/// The releases among the samples, each key or button once (its latest release), in order.
std::vector<KeyboardMouseSample> releasesOf(std::span<const KeyboardMouseSample> samples) {
    std::vector<KeyboardMouseSample> releases;
    for (const auto& sample : samples) {
        if (!isRelease(sample)) {
            continue;
        }
        std::erase_if(releases, [&](const KeyboardMouseSample& kept) { return kept.event == sample.event; });
        releases.push_back(sample);
    }
    return releases;
}

} // namespace

std::shared_ptr<KeyboardMouseChannels> KeyboardMouseChannels::make(std::shared_ptr<LogSink> log) {
    return std::shared_ptr<KeyboardMouseChannels>(new KeyboardMouseChannels(std::move(log)));
}

KeyboardMouseChannels::KeyboardMouseChannels(std::shared_ptr<LogSink> log)
    : log_(std::move(log)), book_(Book{}), changes_(std::function<void()>()) {}

KeyboardMouseStatus KeyboardMouseChannels::status(InstallationID computer) const {
    return book_.withLock([&](const Book& book) {
        const auto found = book.channels.find(computer);
        if (found == book.channels.end()) {
            return KeyboardMouseStatus::unavailable;
        }
        return found->second.isStalled ? KeyboardMouseStatus::waiting : found->second.status;
    });
}

bool KeyboardMouseChannels::isScreenLocked() const {
    return book_.withLock([](const Book& book) { return book.isScreenLocked; });
}

bool KeyboardMouseChannels::takesCapsLockKey(InstallationID computer) const {
    return book_.withLock([&](const Book& book) {
        const auto found = book.channels.find(computer);
        return found != book.channels.end() && found->second.takesCapsLockKey;
    });
}

std::optional<MonotonicInstant> KeyboardMouseChannels::lastForward(InstallationID computer) const {
    return book_.withLock([&](const Book& book) -> std::optional<MonotonicInstant> {
        const auto found = book.lastForward.find(computer);
        if (found == book.lastForward.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

std::shared_ptr<LogSink> KeyboardMouseChannels::logOf(InstallationID computer) const {
    auto own = book_.withLock([&](const Book& book) -> std::shared_ptr<LogSink> {
        const auto found = book.logs.find(computer);
        return found == book.logs.end() ? nullptr : found->second;
    });
    return own ? own : log_;
}

void KeyboardMouseChannels::observe(std::function<void()> changed) {
    changes_.withLock([&](std::function<void()>& callback) { callback = std::move(changed); });
}

bool KeyboardMouseChannels::send(std::span<const KeyboardMouseSample> samples, InstallationID computer) {
    if (samples.empty()) {
        return true;
    }
    bool stalledNow = false;
    std::optional<Write> write;
    const bool accepted = book_.withLock([&](Book& book) {
        const auto found = book.channels.find(computer);
        if (found == book.channels.end()) {
            return false;
        }
        Channel& channel = found->second;
        if (channel.status != KeyboardMouseStatus::ready || channel.isStalled) {
            return false;
        }
        for (const auto& sample : samples) {
            KeyboardMouseSample::append(sample, channel.pending);
        }
        if (!channel.isWriting) {
            write = nextWrite(computer, channel);
        } else if (channel.pending.size() > stallingQueue) {
            // The write in flight has not completed while this much input arrived: keep only what
            // must reach the computer and stop taking input for it until the write completes.
            channel.pending = releasesOf(channel.pending);
            channel.isStalled = true;
            stalledNow = true;
        }
        const auto newest = std::max_element(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
            return a.time < b.time;
        });
        book.lastForward[computer] = newest->time;
        return true;
    });
    if (write) {
        perform(std::move(*write));
    }
    if (stalledNow) {
        if (const auto log = logOf(computer)) {
            log->warning(LogCategory::displaySession,
                         "keyboard and mouse messages to " + computer.uuidString() +
                             " are not being written; the input stays on this computer until they are");
        }
        notifyChanged();
    }
    return accepted;
}

std::optional<KeyboardMouseStatus> KeyboardMouseChannels::noticeInput(InstallationID over) {
    return book_.withLock([&](Book& book) -> std::optional<KeyboardMouseStatus> {
        const auto found = book.channels.find(over);
        if (found == book.channels.end() || found->second.status == KeyboardMouseStatus::waiting ||
            book.noticed.contains(over)) {
            return std::nullopt;
        }
        book.noticed.insert(over);
        return found->second.status;
    });
}

void KeyboardMouseChannels::update(InstallationID computer, std::shared_ptr<DisplayPeerConnection> connection,
                                   bool takesCapsLockKey, std::optional<ClockOffsetEstimate> clockOffset,
                                   std::shared_ptr<LogSink> log) {
    std::optional<TimeSpan> offset;
    if (clockOffset) {
        offset = clockOffset->computerMinusDisplay;
    }
    const bool changed = book_.withLock([&](Book& book) {
        if (log) {
            book.logs.insert_or_assign(computer, std::move(log));
        }
        if (connection && connection->isControlSealed()) {
            const auto found = book.channels.find(computer);
            if (found != book.channels.end() && found->second.connection == connection) {
                found->second.clockOffset = offset;
                return false;
            }
            Channel fresh;
            fresh.connection = std::move(connection);
            fresh.clockOffset = offset;
            fresh.takesCapsLockKey = takesCapsLockKey;
            book.channels.insert_or_assign(computer, std::move(fresh));
            return true;
        }
        return book.channels.erase(computer) > 0;
    });
    if (changed) {
        notifyChanged();
    }
}

void KeyboardMouseChannels::ended(InstallationID computer) {
    book_.withLock([&](Book& book) {
        book.noticed.erase(computer);
        book.lastForward.erase(computer);
    });
    const bool changed = book_.withLock([&](Book& book) { return book.channels.erase(computer) > 0; });
    if (changed) {
        notifyChanged();
    }
    book_.withLock([&](Book& book) { book.logs.erase(computer); });
}

void KeyboardMouseChannels::stated(KeyboardMouseStatus status, InstallationID by) {
    const bool changed = book_.withLock([&](Book& book) {
        const auto found = book.channels.find(by);
        if (found == book.channels.end() || found->second.status == status) {
            return false;
        }
        found->second.status = status;
        if (status != KeyboardMouseStatus::ready) {
            found->second.pending.clear();
        }
        return true;
    });
    if (changed) {
        notifyChanged();
    }
}

void KeyboardMouseChannels::screenLocked(bool locked) {
    const bool changed = book_.withLock([&](Book& book) { return std::exchange(book.isScreenLocked, locked) != locked; });
    if (changed) {
        notifyChanged();
    }
}

std::optional<KeyboardMouseChannels::Write> KeyboardMouseChannels::nextWrite(InstallationID computer, Channel& channel) {
    if (channel.status != KeyboardMouseStatus::ready || channel.pending.empty()) {
        channel.isWriting = false;
        return std::nullopt;
    }
    const std::size_t count = std::min(channel.pending.size(), KeyboardMouseSample::maximumPerMessage);
    Write write{computer, channel.connection, {}, channel.clockOffset};
    const auto end = channel.pending.begin() + static_cast<std::ptrdiff_t>(count);
    write.samples.assign(channel.pending.begin(), end);
    channel.pending.erase(channel.pending.begin(), end);
    channel.isWriting = true;
    return write;
}

KeyboardMouseChannels::Channel* KeyboardMouseChannels::sameChannel(Book& book, const Write& write) {
    const auto found = book.channels.find(write.computer);
    if (found == book.channels.end() || found->second.connection != write.connection) {
        return nullptr;
    }
    return &found->second;
}

void KeyboardMouseChannels::perform(Write write) {
    wire::KeyboardMouseInput input;
    input.samples.reserve(write.samples.size());
    for (const auto& sample : write.samples) {
        input.samples.push_back(wireKeyboardMouseSample(sample, write.clockOffset));
    }
    auto connection = write.connection;
    auto shared = std::make_shared<Write>(std::move(write));
    try {
        connection->sendFinal(wire::ControlMessage(std::move(input)),
                              [weak = weak_from_this(), shared](std::optional<ChannelFailure>) {
                                  if (auto self = weak.lock()) {
                                      self->written(*shared);
                                  }
                              });
    } catch (const std::exception&) {
        // The message is lost, but its releases are not: they go out first with the next message,
        // so no key or button stays down on the computer.
        book_.withLock([&](Book& book) {
            Channel* channel = sameChannel(book, *shared);
            if (!channel) {
                return;
            }
            channel->isWriting = false;
            if (channel->status == KeyboardMouseStatus::ready) {
                auto kept = releasesOf(shared->samples);
                channel->pending.insert(channel->pending.begin(), kept.begin(), kept.end());
            }
        });
    }
}

void KeyboardMouseChannels::written(const Write& write) {
    bool recovered = false;
    std::optional<Write> next;
    book_.withLock([&](Book& book) {
        Channel* channel = sameChannel(book, write);
        if (!channel) {
            return;
        }
        recovered = std::exchange(channel->isStalled, false);
        next = nextWrite(write.computer, *channel);
    });
    if (next) {
        perform(std::move(*next));
    }
    if (recovered) {
        notifyChanged();
    }
}

void KeyboardMouseChannels::notifyChanged() {
    const auto callback = changes_.current();
    if (callback) {
        callback();
    }
}

} // namespace ov
