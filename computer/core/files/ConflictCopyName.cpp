/*
 * Builds the file name for a conflicting copy by replacing unusable bytes first, then splitting
 * off the extension, then spending the byte limit on the fixed parts, the computer's name and the
 * stem, in that order.
 */
#include "computer/core/files/ConflictCopyName.h"

namespace ov {
namespace {

// Takes an unsigned char because bytes of multi-byte UTF-8 characters would be negative in a
// signed char and pass as control characters.
bool unsafeInName(unsigned char c) noexcept { return c == '/' || c < 0x20 || c == 0x7F; }

std::string safeNamePart(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        if (unsafeInName(static_cast<unsigned char>(c))) {
            c = ConflictCopyName::replacement;
        }
    }
    return safe;
}

bool continuesCharacter(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/// Drops whole trailing characters until at most `bytes` remain.
void shortenTo(std::string& text, std::size_t bytes) {
    // A UTF-8 character goes with its lead byte: cutting the two bytes of "é" to one removes both.
    // Each pass removes at least one byte, so the loop ends.
    while (text.size() > bytes) {
        std::size_t cut = text.size() - 1;
        while (cut > 0 && continuesCharacter(text[cut])) {
            --cut;
        }
        text.resize(cut);
    }
}

} // namespace

std::string ConflictCopyName::name(std::string_view file, std::string_view computer, int attempt) {
    const std::string safeFile = safeNamePart(file);
    std::string computerPart = safeNamePart(computer);

    const std::string number = attempt >= 2 ? " " + std::to_string(attempt) : std::string();
    std::string stem = safeFile;
    std::string extension;
    const auto dot = safeFile.rfind('.');
    // A leading dot starts no extension, so ".profile" is all stem; "a.tar.gz" splits into "a.tar"
    // and ".gz".
    if (dot != std::string::npos && dot != 0) {
        stem = safeFile.substr(0, dot);
        extension = safeFile.substr(dot);
    }
    constexpr std::size_t parentheses = 3; // " (" and ")"
    // An extension that leaves no room for the computer's name is kept as part of the stem.
    if (parentheses + number.size() + extension.size() + 1 > maximumBytes) {
        stem = safeFile;
        extension.clear();
    }
    // The check above leaves at least one byte here, so the unsigned subtraction cannot wrap. It
    // also keeps the tail within the limit, which the next subtraction relies on.
    shortenTo(computerPart, maximumBytes - parentheses - number.size() - extension.size());
    const std::string tail = " (" + computerPart + ")" + number + extension;
    shortenTo(stem, maximumBytes - tail.size());
    return stem + tail;
}

} // namespace ov
