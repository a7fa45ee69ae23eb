#pragma once

#include "text/StringsBundle.h"
#include "text/TextKey.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Every word the program shows comes out of here. A text is named by a dotted key; the catalogue
/// asks its bundle for the text in the user's language and, when no table has the key, shows the
/// key itself, so a missing translation is visible but never fatal. Texts with arguments and
/// counted texts (plural forms chosen by the bundle's presentation language through ICU's plural
/// rules) are filled by `TextTemplate`; a template it refuses shows the key as well. Caches nothing:
/// every call looks its key up again. Nothing here fails or throws. Usable from any thread.
class TextCatalog {
public:
    /// Stands for "no text" in a lookup; a translation that is exactly this counts as missing.
    static constexpr std::string_view missingSentinel{"\x01"};

    explicit TextCatalog(std::shared_ptr<const StringsBundle> bundle);

    /// The shared catalogue over the program's own tables, made once on first use.
    static const TextCatalog& own();

    std::string string(std::string_view key) const;
    template <TextKey K>
    std::string string(K key) const {
        return string(rawValue(key));
    }
    /// `string` on `own()`.
    template <TextKey K>
    static std::string ownString(K key) {
        return own().string(rawValue(key));
    }

    /// The template of `key` with `texts` filled in, in the order passed.
    std::string fill(std::string_view key, std::span<const std::string> texts) const;
    template <TextKey K>
    std::string fill(K key, std::span<const std::string> texts) const {
        return fill(rawValue(key), texts);
    }
    template <TextKey K, class... Texts>
    std::string format(K key, Texts&&... texts) const {
        const std::string arguments[] = {std::string(std::forward<Texts>(texts))..., std::string()};
        return fill(rawValue(key), std::span<const std::string>(arguments, sizeof...(Texts)));
    }

    /// The counted template of `key` for `count`: the plural form of the presentation locale's
    /// category for the number, with the number written in that locale. The count is used as given.
    std::string count(std::string_view key, std::int64_t count) const;
    template <TextKey K>
    std::string count(K key, std::int64_t n) const {
        return count(rawValue(key), n);
    }

    /// The locale counted texts are formatted under: the bundle's first preferred localisation, or
    /// "en" when it has none.
    std::string presentationLocale() const;

    /// Every raw value of the key table, once each, in declaration order.
    template <TextKey K>
    static std::vector<std::string_view> keys() {
        const auto& raw = TextKeyTable<K>::rawValues;
        return std::vector<std::string_view>(raw.begin(), raw.end());
    }

    const StringsBundle& bundle() const noexcept { return *bundle_; }

private:
    std::shared_ptr<const StringsBundle> bundle_;
};

} // namespace ov
