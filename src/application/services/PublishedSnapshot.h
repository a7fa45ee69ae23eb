#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ov {

template <class Value>
class SnapshotPublisher;

/// Keeps one subscriber of a `SnapshotPublisher` attached; dropping it (or `cancel()`) detaches the
/// subscriber, which then receives nothing more, even from a delivery already under way.
class SnapshotSubscription {
public:
    SnapshotSubscription() = default;
    explicit SnapshotSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    SnapshotSubscription(SnapshotSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    SnapshotSubscription& operator=(SnapshotSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    SnapshotSubscription(const SnapshotSubscription&) = delete;
    SnapshotSubscription& operator=(const SnapshotSubscription&) = delete;
    ~SnapshotSubscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) {
            cancel();
        }
    }

private:
    std::function<void()> cancel_;
};

namespace detail {

template <class Value>
class SnapshotSubject {
public:
    using Receiver = std::function<void(const Value&)>;

    explicit SnapshotSubject(Value initial) : current_(std::move(initial)) {}

    const Value& current() const noexcept { return current_; }

    void send(Value value) {
        current_ = std::move(value);
        // Receivers may subscribe or cancel while they are called: deliver to those attached now,
        // skipping any that left meanwhile.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Receiver>>> attached(receivers_.begin(), receivers_.end());
        const Value delivered = current_;
        for (const auto& [id, receiver] : attached) {
            if (receivers_.contains(id)) {
                (*receiver)(delivered);
            }
        }
    }

    std::uint64_t attach(Receiver receiver) {
        const std::uint64_t id = ++lastID_;
        auto shared = std::make_shared<Receiver>(std::move(receiver));
        receivers_.emplace(id, shared);
        (*shared)(current_);
        return id;
    }

    void detach(std::uint64_t id) { receivers_.erase(id); }

private:
    Value current_;
    std::uint64_t lastID_ = 0;
    std::map<std::uint64_t, std::shared_ptr<Receiver>> receivers_;
};

} // namespace detail

/// A never-failing, never-completing publisher of a facade's snapshots: a subscriber receives the
/// current snapshot at once, then every later one, synchronously on the writer's thread.
template <class Value>
class SnapshotPublisher {
public:
    using Receiver = std::function<void(const Value&)>;

    /// Attaches `receiver` until the returned subscription is dropped.
    [[nodiscard]] SnapshotSubscription subscribe(Receiver receiver) const {
        const auto id = subject_->attach(std::move(receiver));
        return SnapshotSubscription([weak = std::weak_ptr<detail::SnapshotSubject<Value>>(subject_), id] {
            if (auto subject = weak.lock()) {
                subject->detach(id);
            }
        });
    }

    /// Made by `PublishedSnapshot::publisher()`.
    explicit SnapshotPublisher(std::shared_ptr<detail::SnapshotSubject<Value>> subject) : subject_(std::move(subject)) {}

private:
    std::shared_ptr<detail::SnapshotSubject<Value>> subject_;
};

/// A facade's output towards the interface: the latest snapshot, sent to subscribers only when it
/// changes. Not locked: its owner (a facade) writes it and its subscribers observe it on the main
/// thread.
template <std::equality_comparable Value>
class PublishedSnapshot {
public:
    explicit PublishedSnapshot(Value initial)
        : subject_(std::make_shared<detail::SnapshotSubject<Value>>(std::move(initial))) {}

    PublishedSnapshot(const PublishedSnapshot&) = delete;
    PublishedSnapshot& operator=(const PublishedSnapshot&) = delete;

    const Value& value() const noexcept { return subject_->current(); }

    /// Sends `value` unless it equals the current snapshot; returns whether it sent.
    bool setValue(Value value) {
        if (value == subject_->current()) {
            return false;
        }
        subject_->send(std::move(value));
        return true;
    }

    /// Changes a copy of the current snapshot and writes it back by the rule of `setValue`.
    template <class Body>
        requires std::invocable<Body&, Value&>
    bool modify(Body&& body) {
        Value copy = subject_->current();
        body(copy);
        return setValue(std::move(copy));
    }

    SnapshotPublisher<Value> publisher() const { return SnapshotPublisher<Value>(subject_); }

private:
    std::shared_ptr<detail::SnapshotSubject<Value>> subject_;
};

} // namespace ov
