#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ov {

/// When a person last used this machine's keyboard or mouse, from the X server's XInput 2 raw key,
/// button and motion events, read on a connection and a thread of its own. Unlike the server's
/// idle time, nothing a program does resets it: lighting the screens (`XResetScreenSaver`), warps
/// of the pointer and input posted through XTest (a controlling computer's, another program's)
/// make no input here; only the devices a person holds do.
///
/// Promises: `secondsSinceInput` never waits; it is none until the first input this source saw
/// (what came before it started is not known), and none for good when the display cannot be
/// reached or has no XInput 2. The thread ends with the object; a connection the server drops ends
/// it early, leaving the last reading as it was. Callable from any thread.
class XInputLocalInput {
public:
    /// Opens the X display named (none: the one `DISPLAY` names) and starts following it; none
    /// when it cannot be reached or has no XInput 2.
    static std::unique_ptr<XInputLocalInput> open(const std::optional<std::string>& display = std::nullopt);
    ~XInputLocalInput();
    XInputLocalInput(const XInputLocalInput&) = delete;
    XInputLocalInput& operator=(const XInputLocalInput&) = delete;

    std::optional<double> secondsSinceInput() const;

private:
    struct Connection;
    explicit XInputLocalInput(std::unique_ptr<Connection> connection);
    void follow(const std::stop_token& stop);

    using Clock = std::chrono::steady_clock;
    std::unique_ptr<Connection> connection_;
    /// The last input's instant in nanoseconds of `Clock`; 0: none yet.
    std::atomic<std::int64_t> lastInput_ = 0;
    std::jthread thread_;
};

} // namespace ov
