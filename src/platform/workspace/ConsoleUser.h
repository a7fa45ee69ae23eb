#pragma once

#include <optional>
#include <string>

namespace ov {

/// Who is in front of this machine: the user of the session logind calls active on the first seat,
/// and whether that is the display manager's greeter (this machine's login window) rather than a
/// user's desktop. Read afresh on every call, from any thread, without the bus.
class ConsoleUser {
public:
    /// The active session of the seat as logind gives it.
    struct ActiveSession {
        std::string userName;  // empty when the user database does not know the session's user
        std::string sessionClass;  // "user", "greeter", "lock-screen", ...
    };

    /// The console user's name; none when no session is active on the seat.
    static std::optional<std::string> name();
    /// True when no session is active on the seat, or the active one is the greeter's.
    static bool isAtLoginWindow();

    /// The rules above over a reading, for the live reads and tests.
    static std::optional<std::string> nameOf(const std::optional<ActiveSession>& session);
    static bool isAtLoginWindow(const std::optional<ActiveSession>& session);
    /// logind's reading of "seat0"; none when there is no seat (a container, a remote login) or no
    /// active session on it.
    static std::optional<ActiveSession> activeSession();
};

} // namespace ov
