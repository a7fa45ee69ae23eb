#pragma once

#include "core/files/FilePath.h"

#include <exception>
#include <functional>
#include <string_view>

namespace ov {

/// The one error of the file tree ports. Its outcome goes back to the computer unchanged; the
/// reason, a fixed text for this display's log ("kept out: the program's own data"), never
/// travels. `ok` is never thrown.
class FileTreeFailure : public std::exception {
public:
    explicit FileTreeFailure(FileRequestOutcome outcome, const char* reason = nullptr) noexcept
        : outcome_(outcome), reason_(reason) {}

    FileRequestOutcome outcome() const noexcept { return outcome_; }
    /// Why, for the log: the reason when one was given, else the outcome's token.
    std::string_view reason() const noexcept {
        return reason_ != nullptr ? std::string_view(reason_) : toToken(outcome_);
    }
    const char* what() const noexcept override { return toToken(outcome_).data(); }

    friend bool operator==(const FileTreeFailure& a, const FileTreeFailure& b) noexcept {
        return a.outcome_ == b.outcome_;
    }

private:
    FileRequestOutcome outcome_;
    const char* reason_;
};

} // namespace ov

template <>
struct std::hash<ov::FileTreeFailure> {
    std::size_t operator()(const ov::FileTreeFailure& failure) const noexcept {
        return ov::TokenHash<ov::FileRequestOutcome>{}(failure.outcome());
    }
};
