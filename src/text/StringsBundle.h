#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

/// The program's localised string tables and the order in which they are searched for the user.
/// Each language's table maps a dotted key to a text or to plural forms by CLDR category. A lookup
/// searches the preferred localisations in turn: the tables matching the user's languages, then the
/// development language (English, which is complete), so a partly translated language shows English
/// for what it lacks and only a key no table has is missing. Immutable once made; safe to read from
/// any thread.
class StringsBundle {
public:
    struct Entry {
        std::string text;                                      ///< plain texts
        std::map<std::string, std::string, std::less<>> forms; ///< counted texts: category to template
        bool isCounted() const noexcept { return !forms.empty(); }
    };
    using Table = std::unordered_map<std::string, Entry>;

    /// `tables` by language tag; `userLanguages` in the user's order of preference, in either
    /// POSIX ("de_DE.UTF-8") or BCP 47 ("de-DE") spelling.
    StringsBundle(std::map<std::string, Table> tables, std::string developmentLanguage,
                  const std::vector<std::string>& userLanguages);

    /// Tables from JSON texts (language tag, JSON object). A text that is not a JSON object yields
    /// an empty table, and entries of any other shape than a text or an object of texts are skipped,
    /// so a damaged table costs its texts, never the program.
    static std::shared_ptr<const StringsBundle> fromJson(const std::vector<std::pair<std::string, std::string>>& tables,
                                                         std::string developmentLanguage,
                                                         const std::vector<std::string>& userLanguages);

    /// The bundle of the tables compiled into the program, for the languages of this process's
    /// environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    static std::shared_ptr<const StringsBundle> main();

    /// The languages of this process's environment, most preferred first; "C" and "POSIX" are left out.
    static std::vector<std::string> environmentLanguages();

    /// The entry of `key` in the first preferred localisation that has it.
    const Entry* find(std::string_view key) const;

    /// The text of `key`, or `defaultValue` when no table has it. A counted entry answers with its
    /// "other" form.
    std::string localizedString(std::string_view key, std::string_view defaultValue) const;

    /// Available languages matching the user's, then the development language; empty when the
    /// bundle has no table at all.
    const std::vector<std::string>& preferredLocalizations() const noexcept { return preferred_; }

private:
    std::map<std::string, Table> tables_;
    std::vector<std::string> preferred_;
    std::vector<const Table*> searchOrder_;
};

} // namespace ov
