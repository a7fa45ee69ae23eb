#pragma once

#include "core/concurrency/MainQueue.h"

#include <functional>
#include <memory>

namespace ov::app::assembly {

/// An object of the main thread as callbacks reach it that may run after it has gone (a hop posted
/// from the I/O runtime, a Qt timer, a window's button). The object holds its target and releases
/// it first thing in its destructor; from then on every call made through the target does nothing.
///
/// Threads: made, released and called on the main thread. The callables `now` returns run on the
/// main thread; those `later` returns may be called on any thread and post their call onto the
/// main queue, which must outlive them.
template <class T>
class MainThreadTarget {
public:
    /// A copyable look at the target: the object while it lives, else none.
    class Handle {
    public:
        T* get() const noexcept {
            const auto cell = cell_.lock();
            return cell ? *cell : nullptr;
        }

    private:
        friend class MainThreadTarget;
        explicit Handle(std::weak_ptr<T* const> cell) : cell_(std::move(cell)) {}
        std::weak_ptr<T* const> cell_;
    };

    explicit MainThreadTarget(T& target) : cell_(std::make_shared<T*>(&target)) {}
    ~MainThreadTarget() { release(); }
    MainThreadTarget(const MainThreadTarget&) = delete;
    MainThreadTarget& operator=(const MainThreadTarget&) = delete;

    /// Calls made through the target do nothing from now on.
    void release() noexcept { *cell_ = nullptr; }

    Handle handle() const { return Handle(cell_); }

    /// Calls `member` at once, while the object lives.
    template <class... Arguments>
    std::function<void(Arguments...)> now(void (T::*member)(Arguments...)) const {
        return [target = handle(), member](Arguments... arguments) {
            if (T* object = target.get()) {
                (object->*member)(arguments...);
            }
        };
    }

    /// Posts a call of `member` onto `main`; it runs there while the object lives.
    template <class... Arguments>
    std::function<void(Arguments...)> later(MainQueue& main, void (T::*member)(Arguments...)) const {
        return [&main, call = now(member)](Arguments... arguments) {
            main.post([call, arguments...] { call(arguments...); });
        };
    }

private:
    std::shared_ptr<T*> cell_;
};

} // namespace ov::app::assembly
