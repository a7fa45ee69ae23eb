#pragma once

#include "core/concurrency/MainHop.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/Task.h"

#include <algorithm>
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ov::presentation {

/// Where a settings view model's intents run: `work` is the executor the facade's members are
/// called on; `main` the queue of the thread the view model lives on, where every intent's end is
/// booked.
struct IntentEnvironment {
    MainQueue& main;
    asio::any_io_executor work;
};

/// What every settings view model shares between its facade and its published state: the last
/// snapshot the facade delivered, at most one optimistic edit per intent key laid over it, and the
/// count of unfinished intents per key that drives the busy flags.
///
/// Promises:
/// - `snapshot()` is the received snapshot with the pending edits applied oldest first, so the
///   newest intent wins a field two edits write. A new snapshot keeps the edits on top.
/// - An edit lasts exactly as long as the intent that stored it: an intent's end removes its own
///   edit only, never one a later intent of the key put in its place; the key stays running until
///   every intent started under it has ended, whether its operation returned or threw.
/// - `onChange` is called once, synchronously, by every `run`, `receive` and end of an intent.
///
/// Threads: made, used and released on the main thread. Operations run on `work`; each intent's end
/// is posted back to `main`. An intent outliving the runner runs to its end without touching it.
template <class Snapshot, class Key> class IntentRunner {
public:
    using Edit = std::function<void(Snapshot&)>;

    IntentRunner(Snapshot first, IntentEnvironment environment)
        : book_(std::make_shared<Book>(std::move(first))), environment_(environment) {}
    IntentRunner(const IntentRunner&) = delete;
    IntentRunner& operator=(const IntentRunner&) = delete;

    /// The owner's refresh; starts as a no-op.
    void setOnChange(std::function<void()> onChange) { book_->onChange = std::move(onChange); }

    /// Replaces the received snapshot; pending edits stay.
    void receive(Snapshot snapshot) {
        book_->received = std::move(snapshot);
        book_->changed();
    }

    const Snapshot& received() const noexcept { return book_->received; }

    /// The received snapshot with every pending edit applied, oldest first.
    Snapshot snapshot() const {
        Snapshot shown = book_->received;
        std::vector<const PendingEdit*> ordered;
        ordered.reserve(book_->edits.size());
        for (const auto& edit : book_->edits) {
            ordered.push_back(&edit);
        }
        std::sort(ordered.begin(), ordered.end(),
                  [](const PendingEdit* a, const PendingEdit* b) { return a->token < b->token; });
        for (const PendingEdit* edit : ordered) {
            edit->apply(shown);
        }
        return shown;
    }

    bool isRunning(const Key& key) const { return book_->count(key) > 0; }
    /// The token of the last `run`: 1, 2, 3 … in call order, never reused.
    std::uint64_t lastToken() const noexcept { return book_->lastToken; }

    /// Starts one intent under `key`: stores `edit` (when given) in place of the key's older edit,
    /// counts the key as running, tells the owner, then runs `operation()` (a callable returning an
    /// `asio::awaitable`) on the work executor. The returned task ends once the intent's end has been
    /// booked on the main thread; its value is the operation's.
    template <class Operation> auto run(Key key, std::optional<Edit> edit, Operation operation) {
        using Awaitable = std::invoke_result_t<Operation&>;
        using Value = typename Awaitable::value_type;
        const std::uint64_t token = ++book_->lastToken;
        if (edit) {
            book_->store(key, token, std::move(*edit));
        }
        book_->start(key);
        book_->changed();
        std::weak_ptr<Book> weak = book_;
        MainQueue& main = environment_.main;
        return spawnTask(environment_.work,
                         [weak, &main, key = std::move(key), token,
                          operation = std::move(operation)]() mutable -> asio::awaitable<Value> {
                             std::exception_ptr failure;
                             Stored<Value> value{};
                             try {
                                 if constexpr (std::is_void_v<Value>) {
                                     co_await operation();
                                 } else {
                                     value = co_await operation();
                                 }
                             } catch (...) {
                                 failure = std::current_exception();
                             }
                             auto booking = [weak, key, token] {
                                 if (auto book = weak.lock()) {
                                     book->finish(key, token);
                                 }
                                 return true;
                             };
                             co_await onMain<bool>(main, booking);
                             if (failure) {
                                 std::rethrow_exception(failure);
                             }
                             if constexpr (!std::is_void_v<Value>) {
                                 co_return value;
                             }
                         })
            .release();
    }

private:
    template <class Value> using Stored = std::conditional_t<std::is_void_v<Value>, bool, Value>;

    struct PendingEdit {
        Key key;
        std::uint64_t token = 0;
        Edit apply;
    };

    struct Book {
        explicit Book(Snapshot first) : received(std::move(first)) {}

        void changed() {
            if (onChange) {
                onChange();
            }
        }
        void store(const Key& key, std::uint64_t token, Edit apply) {
            std::erase_if(edits, [&](const PendingEdit& edit) { return edit.key == key; });
            edits.push_back({key, token, std::move(apply)});
        }
        void start(const Key& key) {
            for (auto& [running, count] : counts) {
                if (running == key) {
                    ++count;
                    return;
                }
            }
            counts.emplace_back(key, 1);
        }
        int count(const Key& key) const {
            for (const auto& [running, count] : counts) {
                if (running == key) {
                    return count;
                }
            }
            return 0;
        }
        void finish(const Key& key, std::uint64_t token) {
            std::erase_if(edits, [&](const PendingEdit& edit) { return edit.key == key && edit.token == token; });
            for (auto at = counts.begin(); at != counts.end(); ++at) {
                if (at->first == key) {
                    if (--at->second <= 0) {
                        counts.erase(at);
                    }
                    break;
                }
            }
            changed();
        }

        Snapshot received;
        // A tab has a handful of keys: plain lists, compared by equality only.
        std::vector<PendingEdit> edits;
        std::vector<std::pair<Key, int>> counts;
        std::uint64_t lastToken = 0;
        std::function<void()> onChange;
    };

    /// Shared so a finishing intent's task can find it gone: the task books its end through a weak copy.
    std::shared_ptr<Book> book_;
    IntentEnvironment environment_;
};

} // namespace ov::presentation
