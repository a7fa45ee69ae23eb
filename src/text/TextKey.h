#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace ov {

/// A key table: an enumeration whose cases stand for dotted keys ("stage.quitTitle"), listed in
/// declaration order by `TextKeyTable<K>::rawValues`. Declare one with `OV_TEXT_KEYS`, which keeps
/// the cases and their keys in one list so the two cannot drift apart.
template <class K>
struct TextKeyTable;

template <class K>
concept TextKey = std::is_enum_v<K> && requires {
    { TextKeyTable<K>::rawValues } -> std::convertible_to<std::span<const std::string_view>>;
};

template <TextKey K>
constexpr std::string_view rawValue(K key) noexcept {
    return TextKeyTable<K>::rawValues[static_cast<std::size_t>(key)];
}

} // namespace ov

#define OV_TEXT_KEY_CASE(name, raw) name,
#define OV_TEXT_KEY_RAW(name, raw) std::string_view{raw},

/// OV_TEXT_KEYS(Enum, LIST), used at namespace scope inside namespace ov, with LIST(X) expanding to
/// X(caseName, "dotted.key") once per key in declaration order.
#define OV_TEXT_KEYS(Enum, LIST)                                                                             \
    enum class Enum { LIST(OV_TEXT_KEY_CASE) };                                                              \
    template <>                                                                                              \
    struct TextKeyTable<Enum> {                                                                              \
        static constexpr std::array rawValues{LIST(OV_TEXT_KEY_RAW)};                                        \
    };
