#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/PowerActivityToken.h"

#include <asio/awaitable.hpp>

namespace ov {

/// What the system reports of its power state, in order.
enum class PowerEvent {
    systemWillSleep,
    systemDidWake,  // fully awake (a dark wake counts from when it became full)
    screensDidSleep,
    screensDidWake,
    screenLocked,
    screenUnlocked,
    sessionLeftConsole,
    sessionReturnedToConsole,
    willPowerOff,  // shutting down, restarting or logging out
};

template <>
struct EnumTokens<PowerEvent> {
    static constexpr std::array<std::string_view, 9> tokens{
        "systemWillSleep", "systemDidWake",      "screensDidSleep",          "screensDidWake", "screenLocked",
        "screenUnlocked",  "sessionLeftConsole", "sessionReturnedToConsole", "willPowerOff"};
};

struct ConsoleState {
    bool isOnConsole = true;
    bool isScreenLocked = false;
    bool isMainDisplayAsleep = false;
    bool isSystemAsleep = false;

    /// The desktop is hidden from this user when the session is off the console or locked; sleep
    /// plays no part.
    constexpr bool hidesDesktop() const noexcept { return !isOnConsole || isScreenLocked; }

    friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

/// Why the machine is held awake.
enum class PowerActivityKind {
    session,    // a computer's session is under way
    waiting,    // waiting for computers; the panel may sleep
    reachable,  // staying reachable for computers
    streaming,  // pictures are being received
};

template <>
struct EnumTokens<PowerActivityKind> {
    static constexpr std::array<std::string_view, 4> tokens{"session", "waiting", "reachable", "streaming"};
};

enum class PowerSource { external, battery };

template <>
struct EnumTokens<PowerSource> {
    static constexpr std::array<std::string_view, 2> tokens{"external", "battery"};
};

/// Follows and steers the machine's power state.
class PowerService {
public:
    virtual ~PowerService() = default;
    /// The events reported from now on, in order.
    virtual AsyncQueue<PowerEvent> events() = 0;
    virtual asio::awaitable<ConsoleState> consoleState() = 0;
    /// Holds the machine awake until the token is ended; every call gives a new, independent token.
    /// Answers without waiting for the system's services: what holds the machine is asked for
    /// afterwards, so a service that never answers holds up no caller.
    virtual asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) = 0;
    /// Ending a token never issued or already ended does nothing. Returns without waiting for the
    /// holds to be let go; they are, in the order their activities ended.
    virtual asio::awaitable<void> endActivity(PowerActivityToken token) = 0;
    /// Declares user activity, so a sleeping panel lights up.
    virtual asio::awaitable<void> lightPanel() = 0;
    /// What had to happen before the announced sleep (`systemWillSleep`) has happened: the system
    /// may go to sleep now rather than after its own limit. Nothing when no sleep waits.
    virtual asio::awaitable<void> sleepMayProceed() { co_return; }
};

class PowerSourceMonitor {
public:
    virtual ~PowerSourceMonitor() = default;
    /// The power source as it changes.
    virtual AsyncQueue<PowerSource> powerSourceUpdates() = 0;
};

/// A machine whose power source is never known: every stream ends without a value.
class NoPowerSourceMonitor final : public PowerSourceMonitor {
public:
    AsyncQueue<PowerSource> powerSourceUpdates() override {
        AsyncQueue<PowerSource> updates;
        updates.close();
        return updates;
    }
};

} // namespace ov

template <>
struct std::hash<ov::PowerEvent> : ov::TokenHash<ov::PowerEvent> {};
template <>
struct std::hash<ov::PowerActivityKind> : ov::TokenHash<ov::PowerActivityKind> {};
template <>
struct std::hash<ov::PowerSource> : ov::TokenHash<ov::PowerSource> {};
template <>
struct std::hash<ov::ConsoleState> {
    std::size_t operator()(const ov::ConsoleState& s) const noexcept {
        return ov::hashValues(s.isOnConsole, s.isScreenLocked, s.isMainDisplayAsleep, s.isSystemAsleep);
    }
};
