#include "platform/workspace/ConsoleUser.h"

#include <systemd/sd-login.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ov {

std::optional<ConsoleUser::ActiveSession> ConsoleUser::activeSession() {
    char* session = nullptr;
    uid_t uid = 0;
    if (sd_seat_get_active("seat0", &session, &uid) < 0 || session == nullptr) {
        std::free(session);
        return std::nullopt;
    }
    ActiveSession active;
    char* sessionClass = nullptr;
    if (sd_session_get_class(session, &sessionClass) >= 0 && sessionClass != nullptr) {
        active.sessionClass = sessionClass;
    }
    std::free(sessionClass);
    std::free(session);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        active.userName = found->pw_name;
    }
    return active;
}

std::optional<std::string> ConsoleUser::nameOf(const std::optional<ActiveSession>& session) {
    if (!session || session->userName.empty()) {
        return std::nullopt;
    }
    return session->userName;
}

bool ConsoleUser::isAtLoginWindow(const std::optional<ActiveSession>& session) {
    return !session || session->sessionClass == "greeter";
}

std::optional<std::string> ConsoleUser::name() {
    return nameOf(activeSession());
}

bool ConsoleUser::isAtLoginWindow() {
    return isAtLoginWindow(activeSession());
}

} // namespace ov
