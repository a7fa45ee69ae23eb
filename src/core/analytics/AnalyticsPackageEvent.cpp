/*
 * Turns analytics values into size-limited text and gathers them into an event. Text values pass
 * through the grapheme-aware cut when a parameter is constructed, so assembling the event and
 * mapping its names to values only copy finished strings.
 */
#include "core/analytics/AnalyticsPackageEvent.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace ov {

std::string firstCharacters(std::string_view text, std::size_t characters) {
    // Every character takes at least one byte, so a text of no more bytes than characters fits.
    if (text.size() <= characters) {
        return std::string(text);
    }
    // ICU calls do nothing once the status holds a failure, so the single check after both
    // creations covers the text wrapper too. A failure yields an empty string, not an uncut one.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return {};
    }
    breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        return {};
    }
    // Break positions over UTF-8 text are byte offsets.
    std::size_t counted = 0;
    for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next()) {
        // Each boundary ends one character: for "e", a two-byte combining accent and "x" with a
        // limit of 1, the first boundary is 3, so the accent stays with its letter.
        if (++counted == characters) {
            return std::string(text.substr(0, static_cast<std::size_t>(boundary)));
        }
    }
    // Reached when the bytes exceed the limit but the characters do not, as with 60 two-byte
    // letters against 100.
    return std::string(text);
}

AnalyticsPackageParameter::AnalyticsPackageParameter(std::string_view name, bool value)
    : name(name), value(value ? "true" : "false") {}

AnalyticsPackageParameter::AnalyticsPackageParameter(std::string_view name, std::string_view value)
    : name(name), value(firstCharacters(value, maximumValueCharacters)) {}

AnalyticsPackageEvent
AnalyticsPackageEvent::present(std::string_view name,
                               std::initializer_list<std::optional<AnalyticsPackageParameter>> parameters) {
    AnalyticsPackageEvent event{std::string(name), {}};
    event.parameters.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        if (parameter) {
            event.parameters.push_back(*parameter);
        }
    }
    return event;
}

std::unordered_map<std::string, std::string> AnalyticsPackageEvent::parameterValues() const {
    std::unordered_map<std::string, std::string> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        // Assigning over an existing key is what lets the last duplicate win; a plain insert would
        // keep the first.
        values.insert_or_assign(parameter.name, parameter.value);
    }
    return values;
}

} // namespace ov
