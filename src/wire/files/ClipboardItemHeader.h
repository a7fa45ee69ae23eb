#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/clipboard/ClipboardCaps.h"
#include "core/clipboard/ClipboardKind.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

enum class ClipboardItemType : std::uint8_t { text, url, png, jpeg };

template <>
struct WireTokenTable<ClipboardItemType> {
    using E = ClipboardItemType;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::text, "text"}, {E::url, "url"}, {E::png, "png"}, {E::jpeg, "jpeg"}}};
};

/// The clipboard kind an item type carries.
constexpr ClipboardKind clipboardKind(ClipboardItemType type) noexcept {
    switch (type) {
        case ClipboardItemType::text: return ClipboardKind::text;
        case ClipboardItemType::url: return ClipboardKind::url;
        case ClipboardItemType::png: return ClipboardKind::png;
        case ClipboardItemType::jpeg: break;
    }
    return ClipboardKind::jpeg;
}

static_assert(ClipboardCaps::maximumTextLength <= UINT32_MAX && ClipboardCaps::maximumURLLength <= UINT32_MAX &&
              ClipboardCaps::maximumPictureLength <= UINT32_MAX);

/// The longest item of a type, in bytes, as the clipboard caps it; a header announcing more is
/// refused.
constexpr std::uint32_t maximumLength(ClipboardItemType type) noexcept {
    return static_cast<std::uint32_t>(ClipboardCaps::maximumLength(clipboardKind(type)));
}

/// Announces a clipboard item; its bytes follow as `clipboardData` chunks carrying `id`.
struct ClipboardItemHeader {
    static constexpr MessageKind kind = MessageKind::clipboardItem;

    /// Rises strictly on a channel, starting above 0.
    std::uint32_t id = 0;
    /// Absent when the received token is not a type this side knows; such a header is read
    /// (so the receiver can skip the item) but cannot be written again.
    std::optional<ClipboardItemType> type;
    /// The total of the item's chunks; 1 to the type's `maximumLength`.
    std::uint32_t length = 0;
    /// Milliseconds since the item was put on the sender's clipboard.
    std::uint32_t age = 0;

    /// Throws `unsupportedValue` at "type" for an absent type, and what the reader would
    /// throw for an id or length it refuses, before writing anything.
    void write(ObjectFields& fields) const;
    static ClipboardItemHeader read(FieldReader& reader);

    friend bool operator==(const ClipboardItemHeader&, const ClipboardItemHeader&) = default;
};

}  // namespace ov::wire
