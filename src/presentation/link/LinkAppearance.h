#pragma once

#include <functional>
#include <string>
#include <variant>

namespace ov::presentation {

/// What the line of the link picture looks like: its pattern, its colour and the badge in its
/// middle. The onboarding presenter picks one for each state of the link; the view draws it and
/// never changes it afterwards.
struct LinkAppearance {
    enum class Line { dashed, solid, dotted, flowing };
    enum class Tone { neutral, positive, warning };

    /// The disc in the middle of the line: a symbol, nothing or a spinner.
    struct Badge {
        struct Symbol {
            std::string name;
            friend bool operator==(const Symbol&, const Symbol&) = default;
        };
        struct None {
            friend bool operator==(const None&, const None&) = default;
        };
        struct Progress {
            friend bool operator==(const Progress&, const Progress&) = default;
        };
        std::variant<Symbol, None, Progress> value = None{};

        static Badge symbol(std::string name) { return {Symbol{std::move(name)}}; }
        static Badge none() { return {None{}}; }
        static Badge progress() { return {Progress{}}; }

        const Symbol* symbolBadge() const { return std::get_if<Symbol>(&value); }
        bool isNone() const { return std::holds_alternative<None>(value); }
        bool isProgress() const { return std::holds_alternative<Progress>(value); }
        friend bool operator==(const Badge&, const Badge&) = default;
    };

    Line line = Line::dashed;
    Tone tone = Tone::neutral;
    Badge badge;

    friend bool operator==(const LinkAppearance&, const LinkAppearance&) = default;
};

} // namespace ov::presentation

template <>
struct std::hash<ov::presentation::LinkAppearance::Line> {
    std::size_t operator()(ov::presentation::LinkAppearance::Line line) const noexcept {
        return std::hash<int>{}(static_cast<int>(line));
    }
};

template <>
struct std::hash<ov::presentation::LinkAppearance::Tone> {
    std::size_t operator()(ov::presentation::LinkAppearance::Tone tone) const noexcept {
        return std::hash<int>{}(static_cast<int>(tone));
    }
};
