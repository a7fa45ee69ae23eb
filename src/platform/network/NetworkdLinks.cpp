/*
 * Parses the key=value state file of one link and answers with a configuration path, an empty
 * string or nothing. The overload taking an index opens the file named by that number, reads it
 * within the size limit and hands the text to the parser, which itself touches no disk. Nothing is
 * kept between calls.
 */
#include "platform/network/NetworkdLinks.h"

#include <algorithm>
#include <fstream>

namespace ov::NetworkdLinks {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

/// A path fit to be shown: absolute, printable ASCII, of a sensible length.
bool isShownPath(std::string_view path) {
    return !path.empty() && path.size() <= 4096 && path.front() == '/' &&
           std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

std::optional<std::string> managing(std::string_view stateFile) {
    if (stateFile.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string_view> state;
    std::string_view configuration;
    while (!stateFile.empty()) {
        const auto end = stateFile.find('\n');
        const auto line = trimmed(stateFile.substr(0, end));
        // The last line may lack a newline: the rest then becomes empty, which ends the loop.
        stateFile = end == std::string_view::npos ? std::string_view() : stateFile.substr(end + 1);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        const auto key = line.substr(0, equals);
        const auto value = line.substr(equals + 1);
        if (key == "ADMIN_STATE") {
            // A key given twice keeps its last value.
            state = value;
        } else if (key == "NETWORK_FILE") {
            configuration = value;
        }
    }
    // Text without any ADMIN_STATE line counts as not managed, even when it names a NETWORK_FILE.
    if (!state || *state == "unmanaged" || *state == "linger") {
        return std::nullopt;
    }
    return isShownPath(configuration) ? std::string(configuration) : std::string();
}

std::optional<std::string> managing(std::uint32_t index, const std::filesystem::path& folder) {
    if (index == 0) {
        return std::nullopt;
    }
    std::ifstream in(folder / std::to_string(index), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    // One byte more than the limit is asked for: 65536 bytes pass, while a count of 65537 shows
    // the file is too large without reading on.
    text.resize(fileLimit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    if (count > fileLimit) {
        return std::nullopt;
    }
    text.resize(count);
    return managing(text);
}

} // namespace ov::NetworkdLinks
