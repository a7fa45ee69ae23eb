#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::desktopEntry {

/// The value of an `Exec` key for a fixed argument list, as desktop files (freedesktop.org's
/// Desktop Entry format) want it: every argument holding a reserved character is put in double quotes with `"`, `` ` ``, `$`
/// and `\` escaped, a literal `%` is doubled, and the whole is then written with the escapes of a
/// string value (`\\`, `\n`, `\t`, `\r`). None when an argument is empty or not UTF-8 text, or
/// holds a character no desktop file can carry (a NUL or another control character).
std::optional<std::string> execValue(const std::vector<std::string>& arguments);

/// The argument list an `Exec` value written as above stands for; none for a value with a field
/// code (`%f`, `%u`, ...), an unclosed quote or an escape desktop files do not allow.
std::optional<std::vector<std::string>> execArguments(std::string_view value);
/// The same for an `Exec` value whose string escapes were read already (as `readMainGroup` gives it).
std::optional<std::vector<std::string>> commandArguments(std::string_view command);

/// A string value with its escapes written (`\\`, `\n`, `\t`, `\r`, a leading space as `\s`).
std::string escapeString(std::string_view value);

/// The keys of the "[Desktop Entry]" group, their values with the string escapes read; none when
/// the text has no such group or a line of it is neither a comment, blank, group header nor
/// key=value. A repeated key keeps its first value. Localised keys ("Name[de]") are kept as written.
std::optional<std::map<std::string, std::string>> readMainGroup(std::string_view text);
/// The same for the group named `group` ("Desktop Action Quit" for "[Desktop Action Quit]").
std::optional<std::map<std::string, std::string>> readGroup(std::string_view text, std::string_view group);

} // namespace ov::desktopEntry
