/*
 * Expands a template in one left-to-right pass, copying plain characters and replacing each
 * conversion with a text argument or the ready-written integer. The first malformed or unsupported
 * conversion ends the pass with no result, so a caller never gets a half-filled text.
 */
#include "text/TextTemplate.h"

#include <cstddef>

namespace ov::TextTemplate {

std::optional<std::string> fill(std::string_view templateText, std::span<const std::string> texts,
                                const std::optional<std::string>& integer) {
    std::string result;
    result.reserve(templateText.size());
    std::size_t nextText = 0;
    std::size_t i = 0;
    const std::size_t size = templateText.size();
    while (i < size) {
        const char c = templateText[i];
        if (c != '%') {
            result.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= size) {
            return std::nullopt;
        }
        if (templateText[i] == '%') {
            result.push_back('%');
            ++i;
            continue;
        }
        // Optional position: digits followed by '$'.
        std::optional<std::size_t> position;
        std::size_t j = i;
        std::size_t number = 0;
        // At most four digits are read, which keeps the number small; without a '$' after them `i`
        // stays put, so "%5d" is refused at the end.
        while (j < size && templateText[j] >= '0' && templateText[j] <= '9' && j - i < 4) {
            number = number * 10 + static_cast<std::size_t>(templateText[j] - '0');
            ++j;
        }
        if (j > i && j < size && templateText[j] == '$') {
            if (number == 0) {
                return std::nullopt;
            }
            position = number;
            i = j + 1;
        }
        if (i >= size) {
            return std::nullopt;
        }
        if (templateText[i] == '@') {
            // A positional conversion leaves `nextText` alone: "%2$@ %@" with {"a", "b"} gives "b
            // a".
            const std::size_t index = position ? *position - 1 : nextText++;
            if (index >= texts.size()) {
                return std::nullopt;
            }
            // Arguments are copied without being scanned, so a '%' in a name stays as it is.
            result += texts[index];
            ++i;
            continue;
        }
        // Integer conversion: up to two 'l' then 'd' or 'i'.
        std::size_t k = i;
        while (k < size && k - i < 2 && templateText[k] == 'l') {
            ++k;
        }
        if (k < size && (templateText[k] == 'd' || templateText[k] == 'i')) {
            // There is only one integer, so "%1$d" is accepted and "%2$d" refused.
            if (!integer || (position && *position != 1)) {
                return std::nullopt;
            }
            result += *integer;
            i = k + 1;
            continue;
        }
        return std::nullopt;
    }
    return result;
}

} // namespace ov::TextTemplate
