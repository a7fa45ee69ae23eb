#include "platform/workspace/DesktopEntry.h"

#include "core/common/Utf8.h"

#include <algorithm>

namespace ov::desktopEntry {

namespace {

constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view escapedInQuotes = "\"`$\\";

/// Control characters other than tab and newline cannot be written in a desktop file at all.
bool isWritable(std::string_view argument) {
    return std::none_of(argument.begin(), argument.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F;
    });
}

std::string execQuoted(std::string_view argument) {
    const bool needsQuotes = argument.find_first_of(reservedCharacters) != std::string_view::npos;
    std::string out;
    if (needsQuotes) {
        out.push_back('"');
    }
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (needsQuotes && escapedInQuotes.find(c) != std::string_view::npos) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    if (needsQuotes) {
        out.push_back('"');
    }
    return out;
}

/// Reads the string escapes of a value; none for a backslash that ends the value or starts an
/// escape desktop files do not have.
std::optional<std::string> unescapeString(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\') {
            out.push_back(value[at]);
            continue;
        }
        if (++at == value.size()) {
            return std::nullopt;
        }
        switch (value[at]) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case ';':  // list separators are kept escaped for the list reader; this program writes none
            out += "\\;";
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string escapeString(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // A leading space would be taken for the space around the '='.
            out += at == 0 ? "\\s" : " ";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> execValue(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    std::string exec;
    for (const auto& argument : arguments) {
        if (argument.empty() || !utf8::isWellFormed(argument) || !isWritable(argument)) {
            return std::nullopt;
        }
        if (!exec.empty()) {
            exec.push_back(' ');
        }
        exec += execQuoted(argument);
    }
    return escapeString(exec);
}

std::optional<std::vector<std::string>> execArguments(std::string_view value) {
    const auto exec = unescapeString(value);
    if (!exec) {
        return std::nullopt;
    }
    return commandArguments(*exec);
}

std::optional<std::vector<std::string>> commandArguments(std::string_view command) {
    const std::string_view* exec = &command;
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    for (std::size_t at = 0; at < exec->size(); ++at) {
        const char c = (*exec)[at];
        if (c == '%') {
            if (at + 1 < exec->size() && (*exec)[at + 1] == '%') {
                current.push_back('%');
                inArgument = true;
                ++at;
                continue;
            }
            return std::nullopt;  // a field code: this is not a fixed argument list
        }
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\') {
                if (at + 1 == exec->size() || escapedInQuotes.find((*exec)[at + 1]) == std::string_view::npos) {
                    return std::nullopt;
                }
                current.push_back((*exec)[++at]);
            } else {
                current.push_back(c);
            }
            continue;
        }
        if (c == ' ') {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            inArgument = true;
            continue;
        }
        if (reservedCharacters.find(c) != std::string_view::npos) {
            return std::nullopt;  // reserved characters must be quoted
        }
        current.push_back(c);
        inArgument = true;
    }
    if (inQuotes) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

std::optional<std::map<std::string, std::string>> readMainGroup(std::string_view text) {
    return readGroup(text, "Desktop Entry");
}

std::optional<std::map<std::string, std::string>> readGroup(std::string_view text, std::string_view group) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    bool sawGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto content = trimmed(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        if (content.front() == '[') {
            if (content.back() != ']') {
                return std::nullopt;
            }
            inGroup = content.size() == group.size() + 2 && content.substr(1, group.size()) == group;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        if (!inGroup) {
            continue;
        }
        const std::string key(trimmed(line.substr(0, equals)));
        std::string_view raw = line.substr(equals + 1);
        raw.remove_prefix(std::min(raw.find_first_not_of(" \t"), raw.size()));
        auto value = unescapeString(raw);
        if (key.empty() || !value) {
            return std::nullopt;
        }
        keys.emplace(key, std::move(*value));
    }
    if (!sawGroup) {
        return std::nullopt;
    }
    return keys;
}

} // namespace ov::desktopEntry
