/*
 * Reads facts about this process and the machine from `getrusage` and from kernel text files.
 * `ProcessMemory` and `SystemControlText` keep opening a file apart from parsing its text, so the
 * parsers also work on text passed in. Failure comes back as an empty optional, or as zero for the
 * CPU time.
 */
#include "platform/process/ProcessProbes.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <sys/resource.h>

namespace ov {
namespace {

TimeSpan timeValue(const timeval& value) {
    return TimeSpan::seconds(value.tv_sec) + TimeSpan::microseconds(value.tv_usec);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string repairedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // Stays 0 for a byte that cannot start a sequence, such as 0x80 or 0xFF. `minimum` is the
        // smallest code point that needs the length, which rejects overlong forms: C0 80 decodes
        // to 0, below 0x80.
        std::size_t length = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            minimum = 0x10000;
        }
        bool valid = length > 0 && i + length <= bytes.size();
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
        // 4. E2 82 AC starts at 0x2, becomes 0x82 and ends as 0x20AC.
        char32_t code = length > 0 ? lead & (0x7F >> length) : 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character right after a bad byte survives; C0
            // 80 gives two replacement characters.
            ++i;
        }
    }
    return out;
}

} // namespace

TimeSpan ProcessCPUTime::current() noexcept {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) {
        return TimeSpan::zero;
    }
    return timeValue(usage.ru_utime) + timeValue(usage.ru_stime);
}

std::optional<std::int64_t> ProcessMemory::footprint(std::string_view statusText) noexcept {
    constexpr std::string_view key = "VmRSS:";
    const auto at = statusText.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = statusText.substr(at + key.size());
    // Stops at a line end, so a missing number is not taken from the next line. With 2048 kB after
    // the key, parsing ends at the blank before the unit and the result is 2097152 bytes.
    while (!rest.empty() && isBlank(rest.front()) && rest.front() != '\n') {
        rest.remove_prefix(1);
    }
    std::int64_t kilobytes = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
    if (error != std::errc() || end == rest.data() || kilobytes < 0) {
        return std::nullopt;
    }
    // Checked before multiplying: above 9007199254740991 the product would overflow, so the result
    // is capped at the largest value.
    if (kilobytes > std::numeric_limits<std::int64_t>::max() / 1024) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return kilobytes * 1024;
}

std::optional<std::int64_t> ProcessMemory::footprint() noexcept {
    // Reading the text allocates and can throw; an exception leaving a noexcept method would end
    // the process.
    try {
        std::ifstream status("/proc/self/status");
        if (!status) {
            return std::nullopt;
        }
        const std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
        return footprint(text);
    } catch (...) {
        return std::nullopt;
    }
}

std::filesystem::path SystemControlText::pathFor(std::string_view name) {
    if (name == "kern.osversion") {
        return "/proc/sys/kernel/version";
    }
    if (name == "hw.model") {
        return "/sys/devices/virtual/dmi/id/product_name";
    }
    std::string relative(name);
    for (char& c : relative) {
        if (c == '.') {
            c = '/';
        }
    }
    // For example, kernel.ostype becomes /proc/sys/kernel/ostype.
    return std::filesystem::path("/proc/sys") / relative;
}

std::optional<std::string> SystemControlText::fromRawBytes(std::string_view bytes) {
    // Without a NUL, `find` gives npos and the whole text is kept.
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::string text = repairedUtf8(bytes);
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) {
        ++first;
    }
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    if (first == last) {
        return std::nullopt;
    }
    return text.substr(first, last - first);
}

std::optional<std::string> SystemControlText::value(std::string_view name) {
    // Names come from this program, never from outside; still, nothing may climb out of the tree.
    if (name.empty() || name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::ifstream file(pathFor(name), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream contents;
    // An empty file leaves `contents` empty, which `fromRawBytes` answers with none, as it does
    // text of blanks alone.
    contents << file.rdbuf();
    return fromRawBytes(contents.str());
}

} // namespace ov
