#pragma once

#include "core/clipboard/ClipboardPictureFormat.h"
#include "core/common/HashCombine.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov {

struct ClipboardHoldings;

/// The one thing of the local clipboard that is offered to the other side.
struct ClipboardChoice {
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Url {
        std::string url;
        friend bool operator==(const Url&, const Url&) = default;
    };
    struct Picture {
        ClipboardPictureFormat format = ClipboardPictureFormat::png;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    /// Something that does not travel (a file reference).
    struct Unsupported {
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };

    using Value = std::variant<Text, Url, Picture, Unsupported, Nothing>;

    /// One of the cases above.
    template <class Case>
        requires(std::is_same_v<Case, Text> || std::is_same_v<Case, Url> || std::is_same_v<Case, Picture> ||
                 std::is_same_v<Case, Unsupported> || std::is_same_v<Case, Nothing>)
    ClipboardChoice(Case choice) : value(std::move(choice)) {}

    /// Chooses from what the clipboard holds. A file reference makes the whole clipboard
    /// unsupported, since sending its text alone would paste a bare file name. Text goes before
    /// pictures, and a text that is only the clipboard's link (up to surrounding white space) goes
    /// as that link; a link alone goes last.
    explicit ClipboardChoice(const ClipboardHoldings& holdings);

    Value value;

    friend bool operator==(const ClipboardChoice&, const ClipboardChoice&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ClipboardChoice> {
    std::size_t operator()(const ov::ClipboardChoice& choice) const noexcept {
        std::size_t seed = choice.value.index();
        if (const auto* text = std::get_if<ov::ClipboardChoice::Text>(&choice.value)) {
            ov::hashCombine(seed, std::hash<std::string>{}(text->text));
        } else if (const auto* url = std::get_if<ov::ClipboardChoice::Url>(&choice.value)) {
            ov::hashCombine(seed, std::hash<std::string>{}(url->url));
        } else if (const auto* picture = std::get_if<ov::ClipboardChoice::Picture>(&choice.value)) {
            ov::hashCombine(seed, std::hash<ov::ClipboardPictureFormat>{}(picture->format));
        }
        return seed;
    }
};
