#include "platform/account/DisplayAccountFiles.h"

#include "core/account/DisplayAccountNames.h"
#include "platform/commands/AdministratorScript.h"

namespace ov {

std::string DisplayAccountAutostartEntry::execArgument(std::string_view path) {
    // Inside the quotes the entry format reserves '"', '`', '$' and '\' (each takes a backslash);
    // the key file then doubles every backslash, and field codes make '%' special.
    std::string out = "\"";
    for (char c : path) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            out += "\\\\";
            out.push_back(c);
            break;
        case '\\':
            out += "\\\\\\\\";
            break;
        case '%':
            out += "%%";
            break;
        default:
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::optional<std::string> DisplayAccountAutostartEntry::text() const {
    try {
        (void)AdministratorScript::checkedPath(executable);
    } catch (const AdministratorScript::Failure&) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + std::string(DisplayAccountNames::fullName) + "\n"
           "Exec=" + execArgument(executable) + " " + std::string(DisplayAccountAgent::launchArgument) + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n"
           "X-GNOME-AutoRestart=true\n"
           "X-Orvane-Agent-Label=" + label.text() + "\n";
}

std::string lightdmAutologinDropIn(std::string_view account) {
    return "[Seat:*]\nautologin-user=" + std::string(account) + "\nautologin-user-timeout=0\n";
}

std::string gdmAutologinSection(std::string_view account) {
    return "\n[daemon]\nAutomaticLoginEnable=true\nAutomaticLogin=" + std::string(account) + "\n";
}

} // namespace ov
