#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// An account's short (login) name that may be handed to a system tool: not empty, beginning with
/// a lower-case letter a to z or "_", and made only of lower-case letters, digits, "_", "." and "-".
/// No value exists for any other text, so no command is ever built from one.
class AccountShortName {
public:
    static std::optional<AccountShortName> make(std::string_view text);
    const std::string& name() const noexcept { return name_; }
    friend bool operator==(const AccountShortName&, const AccountShortName&) = default;

private:
    explicit AccountShortName(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

/// An account's full name that may be handed to a system tool: ASCII letters, digits and single
/// blanks between words, nothing before the first word or after the last.
class AccountFullName {
public:
    static std::optional<AccountFullName> make(std::string_view text);
    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const AccountFullName&, const AccountFullName&) = default;

private:
    explicit AccountFullName(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

/// The label of the Display account's session agent: letters, digits, "." and "-", not beginning
/// with "-" (so no tool reads it as an option).
class AgentLabel {
public:
    static std::optional<AgentLabel> make(std::string_view text);
    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const AgentLabel&, const AgentLabel&) = default;

private:
    explicit AgentLabel(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

/// The Display account's password: empty (an account set up without one) or 24 characters of the
/// 62 letters and digits. It is never written to a log and never passed in a tool's arguments: it
/// reaches a tool only on standard input.
class DisplayAccountPassword {
public:
    static constexpr std::size_t length = 24;
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    static std::optional<DisplayAccountPassword> make(std::string_view text);
    /// 24 characters, each drawn uniformly from the alphabet with the system's secure random source.
    static DisplayAccountPassword random();

    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const DisplayAccountPassword&, const DisplayAccountPassword&) = default;

private:
    explicit DisplayAccountPassword(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace ov
