#include "platform/commands/SystemCommandReadings.h"

#include <charconv>
#include <string_view>

namespace ov {
namespace command_readings {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !isBlank(text[at])) {
            ++at;
        }
        if (at > start) {
            pieces.push_back(text.substr(start, at - start));
        }
    }
    return pieces;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace
} // namespace command_readings

bool SystemCommandReadings::recordNotFound(const SystemCommandOutput& output) {
    if (output.status == 0) {
        return false;
    }
    const auto text = output.text();
    return command_readings::contains(text, "eDSRecordNotFound") || command_readings::contains(text, "-14136");
}

std::optional<std::vector<std::string>> SystemCommandReadings::directoryValues(const std::string& attribute,
                                                                               const SystemCommandOutput& output) {
    using namespace command_readings;
    if (output.status != 0) {
        return std::nullopt;
    }
    const auto lines = output.lines();
    const std::string head = attribute + ":";
    std::vector<std::string> values;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(head)) {
            continue;
        }
        for (auto word : words(std::string_view(lines[i]).substr(head.size()))) {
            values.emplace_back(word);
        }
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty() && (lines[j][0] == ' ' || lines[j][0] == '\t');
             ++j) {
            values.emplace_back(trimmed(lines[j]));
        }
        break;
    }
    return values;
}

std::optional<Uuid> SystemCommandReadings::generatedUID(const SystemCommandOutput& output) {
    const auto values = directoryValues("GeneratedUID", output);
    if (!values || values->empty()) {
        return std::nullopt;
    }
    return Uuid::fromString(values->front());
}

std::optional<bool> SystemCommandReadings::supportsPowerFailureRestart(const SystemCommandOutput& output) {
    using namespace command_readings;
    if (output.status != 0) {
        return std::nullopt;
    }
    const auto lines = output.lines();
    bool hasHeader = false;
    bool listed = false;
    for (const auto& line : lines) {
        hasHeader = hasHeader || line.starts_with("Capabilities for");
        listed = listed || trimmed(line) == "autorestart";
    }
    if (!hasHeader) {
        return std::nullopt;
    }
    return listed;
}

std::optional<std::optional<bool>> SystemCommandReadings::powerFailureRestart(const SystemCommandOutput& output) {
    using namespace command_readings;
    // Made in place: GCC 12 takes a nested optional made from a temporary for uninitialised.
    using Reading = std::optional<std::optional<bool>>;
    if (output.status != 0) {
        return Reading();
    }
    const auto lines = output.lines();
    bool known = false;
    for (const auto& line : lines) {
        known = known || contains(line, "Currently in use") || contains(line, "System-wide power settings");
    }
    if (!known) {
        return Reading();
    }
    for (const auto& line : lines) {
        const auto pieces = words(line);
        if (pieces.empty() || pieces[0] != "autorestart") {
            continue;
        }
        if (pieces.size() >= 2 && pieces[1] == "0") {
            return Reading(std::in_place, false);
        }
        if (pieces.size() >= 2 && pieces[1] == "1") {
            return Reading(std::in_place, true);
        }
        return Reading();
    }
    return Reading(std::in_place);
}

std::optional<bool> SystemCommandReadings::firewallOn(const SystemCommandOutput& output) {
    if (output.status != 0) {
        return std::nullopt;
    }
    const auto text = output.text();
    constexpr std::string_view marker = "State = ";
    const auto at = text.find(marker);
    if (at == std::string::npos || at + marker.size() >= text.size()) {
        return std::nullopt;
    }
    switch (text[at + marker.size()]) {
    case '0': return false;
    case '1':
    case '2': return true;
    default: return std::nullopt;
    }
}

std::optional<bool> SystemCommandReadings::firewallBlocks(const SystemCommandOutput& output) {
    if (output.status != 0) {
        return std::nullopt;
    }
    const auto text = output.text();
    const auto answer = command_readings::trimmed(text);
    if (answer.ends_with("is blocked.")) {
        return true;
    }
    if (answer.ends_with("is permitted.")) {
        return false;
    }
    return std::nullopt;
}

std::optional<bool> SystemCommandReadings::screenSharingOn(const SystemCommandOutput& output) {
    using namespace command_readings;
    const auto lines = output.lines();
    std::vector<std::string_view> entries;
    for (const auto& line : lines) {
        const auto entry = trimmed(line);
        if (entry.starts_with('"') && contains(entry, "\" => ")) {
            entries.push_back(entry);
        }
    }
    if (output.status != 0) {
        return std::nullopt;
    }
    bool hasHeader = false;
    for (const auto& line : lines) {
        hasHeader = hasHeader || contains(line, "disabled services");
    }
    if (!hasHeader || entries.empty()) {
        return std::nullopt;
    }
    for (auto entry : entries) {
        if (!contains(entry, "\"com.apple.screensharing\"")) {
            continue;
        }
        const auto pieces = words(entry);
        const auto last = pieces.back();
        if (last == "enabled" || last == "false") {
            return true;
        }
        if (last == "disabled" || last == "true") {
            return false;
        }
        return std::nullopt;
    }
    return false;
}

std::optional<bool> SystemCommandReadings::screenLockOff(const SystemCommandOutput& output) {
    const auto text = output.text();
    if (command_readings::contains(text, "screenLock is off")) {
        return true;
    }
    if (command_readings::contains(text, "screenLock delay is")) {
        return false;
    }
    // The desktop's switch answers whether the lock is enabled.
    if (output.status == 0) {
        const std::string printed = SystemCommandOutput::decoded(output.standardOutput);
        const auto answer = command_readings::trimmed(printed);
        if (answer == "false") {
            return true;
        }
        if (answer == "true") {
            return false;
        }
    }
    return std::nullopt;
}

} // namespace ov
