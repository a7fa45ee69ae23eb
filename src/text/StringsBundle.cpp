/*
 * Turns JSON texts into per-language tables and fixes, at construction, the order in which they
 * are searched. The wanted languages come from the caller or the process environment, are matched
 * to the tables by normalised tag, and are followed by the development language. Lookups then walk
 * that order and stop at the first table holding the key. The search order holds pointers into the
 * bundle's own table map, so that map must not change after construction.
 */
#include "text/StringsBundle.h"

#include "text/EmbeddedStringTables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ov {

namespace {

/// "de_DE.UTF-8@euro" → "de-de"; tags compare without regard to case or separator.
std::string normalisedTag(std::string_view tag) {
    const auto end = tag.find_first_of(".@");
    if (end != std::string_view::npos) {
        tag = tag.substr(0, end);
    }
    std::string result;
    result.reserve(tag.size());
    for (char c : tag) {
        // std::tolower needs a value an unsigned char can hold; a plain char may be negative for
        // non-ASCII bytes.
        result.push_back(c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return result;
}

// Without a '-' the find gives npos and the whole tag comes back: "de-at" gives "de", and "de"
// stays "de".
std::string languagePart(const std::string& normalised) { return normalised.substr(0, normalised.find('-')); }

// With exceptions off, malformed JSON parses to a discarded value, which is not an object and so
// ends as an empty table.
StringsBundle::Table tableFromJson(const std::string& text) {
    StringsBundle::Table table;
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        return table;
    }
    for (const auto& [key, value] : json.items()) {
        StringsBundle::Entry entry;
        if (value.is_string()) {
            entry.text = value.get<std::string>();
        } else if (value.is_object()) {
            for (const auto& [category, form] : value.items()) {
                if (form.is_string()) {
                    entry.forms.emplace(category, form.get<std::string>());
                }
            }
            // Dropping entries without a usable form also keeps the `begin()` below valid.
            if (entry.forms.empty()) {
                continue;
            }
            const auto other = entry.forms.find("other");
            // Without "other" the first form in key order stands in, so "few" wins over "one".
            entry.text = other != entry.forms.end() ? other->second : entry.forms.begin()->second;
        } else {
            continue;
        }
        table.emplace(key, std::move(entry));
    }
    return table;
}

} // namespace

StringsBundle::StringsBundle(std::map<std::string, Table> tables, std::string developmentLanguage,
                             const std::vector<std::string>& userLanguages)
    : tables_(std::move(tables)) {
    auto add = [this](const std::string& tag) {
        if (std::find(preferred_.begin(), preferred_.end(), tag) == preferred_.end()) {
            preferred_.push_back(tag);
            searchOrder_.push_back(&tables_.at(tag));
        }
    };
    for (const auto& wanted : userLanguages) {
        const auto normalised = normalisedTag(wanted);
        if (normalised.empty()) {
            continue;
        }
        // An exact match is searched before the bare language: "de_AT" with tables "de-AT" and
        // "de" adds both, in that order. A "pt-BR" user gets nothing from a "pt-PT" table, since
        // only a bare "pt" counts as the language match.
        const std::string* byLanguage = nullptr;
        const std::string* exact = nullptr;
        for (const auto& [tag, table] : tables_) {
            const auto available = normalisedTag(tag);
            if (available == normalised) {
                exact = &tag;
            } else if (!byLanguage && available == languagePart(normalised)) {
                byLanguage = &tag;
            }
        }
        if (exact) {
            add(*exact);
        }
        if (byLanguage) {
            add(*byLanguage);
        }
    }
    // Compared as spelled, not normalised; the check also keeps the `at` in `add` from throwing.
    if (tables_.contains(developmentLanguage)) {
        add(developmentLanguage);
    }
}

std::shared_ptr<const StringsBundle> StringsBundle::fromJson(
    const std::vector<std::pair<std::string, std::string>>& tables, std::string developmentLanguage,
    const std::vector<std::string>& userLanguages) {
    std::map<std::string, Table> parsed;
    for (const auto& [language, json] : tables) {
        parsed[language] = tableFromJson(json);
    }
    return std::make_shared<const StringsBundle>(std::move(parsed), std::move(developmentLanguage), userLanguages);
}

std::shared_ptr<const StringsBundle> StringsBundle::main() {
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto& table : embeddedStringTables()) {
        tables.emplace_back(std::string(table.language), table.json());
    }
    return fromJson(tables, "en", environmentLanguages());
}

std::vector<std::string> StringsBundle::environmentLanguages() {
    std::vector<std::string> languages;
    auto addList = [&languages](const char* value, char separator) {
        if (!value) {
            return;
        }
        std::string_view rest(value);
        while (!rest.empty()) {
            const auto end = rest.find(separator);
            const auto item = rest.substr(0, end);
            if (!item.empty() && item != "C" && item != "POSIX" && !item.starts_with("C.")) {
                languages.emplace_back(item);
            }
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
    };
    // LANGUAGE is a preference list that only counts when a locale is set at all.
    const char* all = std::getenv("LC_ALL");
    const char* messages = std::getenv("LC_MESSAGES");
    const char* lang = std::getenv("LANG");
    const char* effective = all && *all ? all : messages && *messages ? messages : lang;
    if (effective && *effective && std::string_view(effective) != "C" && std::string_view(effective) != "POSIX") {
        addList(std::getenv("LANGUAGE"), ':');
    }
    // No C string contains '\0', so the locale is added as one item after LANGUAGE: LANGUAGE=de:fr
    // with LANG=en_US.UTF-8 gives de, fr, en_US.UTF-8.
    addList(effective, '\0');
    return languages;
}

// The pointer aims into the bundle's tables and is good only while the bundle lives.
const StringsBundle::Entry* StringsBundle::find(std::string_view key) const {
    const std::string owned(key);
    for (const Table* table : searchOrder_) {
        if (const auto found = table->find(owned); found != table->end()) {
            return &found->second;
        }
    }
    return nullptr;
}

std::string StringsBundle::localizedString(std::string_view key, std::string_view defaultValue) const {
    const Entry* entry = find(key);
    return entry ? entry->text : std::string(defaultValue);
}

} // namespace ov
