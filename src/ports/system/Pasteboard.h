#pragma once

#include "core/clipboard/ClipboardHoldings.h"
#include "core/clipboard/ClipboardItem.h"
#include "core/clipboard/ClipboardPictureFormat.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// What reading the local clipboard found.
struct PasteboardRead {
    struct Holdings {
        ClipboardHoldings holdings;
        friend bool operator==(const Holdings&, const Holdings&) = default;
    };
    /// Content its owner marked as concealed or transient (a password, say); it is not read.
    struct PrivateItem {
        friend bool operator==(const PrivateItem&, const PrivateItem&) = default;
    };
    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };

    std::variant<Holdings, PrivateItem, Nothing> value;

    friend bool operator==(const PasteboardRead&, const PasteboardRead&) = default;
};

/// The local clipboard. Callers notice changes by the change counter and recognise their own
/// writes by the counter that `write` returns.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    /// The clipboard's change counter.
    virtual asio::awaitable<std::int64_t> changeCount() = 0;
    virtual asio::awaitable<PasteboardRead> read() = 0;
    /// The picture in `format`, made smaller when `downscaled`; none when there is none.
    virtual asio::awaitable<std::optional<std::vector<std::uint8_t>>> pictureBytes(ClipboardPictureFormat format,
                                                                                   bool downscaled) = 0;
    /// Replaces the clipboard's content with the item; returns the change counter after the write.
    virtual asio::awaitable<std::int64_t> write(ClipboardItem item) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::PasteboardRead> {
    std::size_t operator()(const ov::PasteboardRead& read) const noexcept {
        std::size_t seed = read.value.index();
        if (const auto* holdings = std::get_if<ov::PasteboardRead::Holdings>(&read.value)) {
            ov::hashCombine(seed, std::hash<ov::ClipboardHoldings>{}(holdings->holdings));
        }
        return seed;
    }
};
