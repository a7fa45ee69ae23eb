/*
 * Looks up display texts in a strings bundle and fills in their arguments or number, answering
 * with the key itself when a text is missing or its template is refused. Plain lookups go through
 * `string`, while counted ones read the bundle entry directly to pick a plural form.
 */
#include "text/TextCatalog.h"

#include "text/IcuText.h"
#include "text/TextTemplate.h"

namespace ov {

TextCatalog::TextCatalog(std::shared_ptr<const StringsBundle> bundle) : bundle_(std::move(bundle)) {}

const TextCatalog& TextCatalog::own() {
    // The environment's languages are read at this first use and then stay fixed for the process.
    static const TextCatalog catalog(StringsBundle::main());
    return catalog;
}

std::string TextCatalog::string(std::string_view key) const {
    auto text = bundle_->localizedString(key, missingSentinel);
    if (text == missingSentinel) {
        return std::string(key);
    }
    return text;
}

std::string TextCatalog::fill(std::string_view key, std::span<const std::string> texts) const {
    const auto templateText = string(key);
    auto filled = TextTemplate::fill(templateText, texts);
    return filled ? std::move(*filled) : std::string(key);
}

std::string TextCatalog::count(std::string_view key, std::int64_t n) const {
    const auto locale = presentationLocale();
    std::string templateText;
    const StringsBundle::Entry* entry = bundle_->find(key);
    if (!entry || entry->text == missingSentinel) {
        templateText = std::string(key);
    } else if (entry->isCounted()) {
        const auto category = icutext::pluralCategory(n, locale);
        auto form = entry->forms.find(category);
        // The category follows the first preferred language even if the entry came from a fallback
        // table: Polish gives "few" for 3, which an English entry lacks, so "other" is used.
        if (form == entry->forms.end()) {
            form = entry->forms.find("other");
        }
        templateText = form != entry->forms.end() ? form->second : entry->text;
    } else {
        templateText = entry->text;
    }
    // With no texts passed, a "%@" in a counted template is refused and the key shown.
    auto filled = TextTemplate::fill(templateText, {}, icutext::integer(n, locale));
    return filled ? std::move(*filled) : std::string(key);
}

std::string TextCatalog::presentationLocale() const {
    const auto& preferred = bundle_->preferredLocalizations();
    return preferred.empty() ? std::string("en") : preferred.front();
}

} // namespace ov
