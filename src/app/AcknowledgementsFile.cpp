/*
 * Reads a JSON file of component, licence and notice texts into a list, passing over entries that
 * do not fit. `read` limits the file size and the entry count, while `textOf` checks the type of
 * each text and limits its length.
 */
#include "app/AcknowledgementsFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace ov::app::AcknowledgementsFile {

namespace {

std::optional<std::string> textOf(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) {
        return std::nullopt;
    }
    std::string text = found->get<std::string>();
    if (text.size() > maximumText) {
        // Cut before a character, never inside one: continuation bytes are 10xxxxxx.
        std::size_t cut = maximumText;
        // If a three-byte character starts at byte 65535, byte 65536 is a continuation byte, so
        // the cut moves back to 65535 and drops the whole character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text.resize(cut);
    }
    return text;
}

} // namespace

std::vector<Acknowledgement> read(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > maximumFileSize) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, malformed JSON yields a discarded value, which is not an array and so
    // gives the empty list below.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_array()) {
        return {};
    }
    std::vector<Acknowledgement> read;
    for (const auto& entry : document) {
        // Counts the entries kept, so skipped ones do not use up the limit.
        if (read.size() == maximumEntries) {
            break;
        }
        if (!entry.is_object()) {
            continue;
        }
        auto component = textOf(entry, "component");
        auto licence = textOf(entry, "licence");
        auto notice = textOf(entry, "notice");
        // Licence and notice must be present but may be empty; only the component needs some text.
        if (!component || component->empty() || !licence || !notice) {
            continue;
        }
        read.push_back(Acknowledgement{std::move(*component), std::move(*licence), std::move(*notice), std::nullopt});
    }
    return read;
}

} // namespace ov::app::AcknowledgementsFile
