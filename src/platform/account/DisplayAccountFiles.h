#pragma once

#include "core/account/AccountValues.h"

#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// The desktop's autostart entry that opens the program whenever the Display account logs in:
/// its executable with the agent argument, restarted by session managers that can when it ended
/// by a crash. The entry's file name is the agent label followed by ".desktop".
struct DisplayAccountAutostartEntry {
    AgentLabel label;
    std::string executable;

    /// The file's name in the account's autostart folder.
    std::string fileName() const { return label.text() + ".desktop"; }
    /// The entry's text; none when the executable is not an absolute path of printable text.
    std::optional<std::string> text() const;
    /// The executable written as one argument of an Exec line: in double quotes, with the
    /// characters the entry format reserves escaped, and "%" doubled.
    static std::string execArgument(std::string_view path);
};

/// LightDM's drop-in that logs `account` in at start, with no delay.
std::string lightdmAutologinDropIn(std::string_view account);
/// The section appended to GDM's configuration; its keys win over earlier ones of the file.
std::string gdmAutologinSection(std::string_view account);

} // namespace ov
