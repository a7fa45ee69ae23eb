#pragma once

#include "core/files/FilePath.h"

#include <exception>
#include <functional>

namespace ov {

/// The one error of the file tree ports. Its outcome goes back to the computer unchanged, so it
/// carries no text of its own; `ok` is never thrown.
class FileTreeFailure : public std::exception {
public:
    explicit FileTreeFailure(FileRequestOutcome outcome) noexcept : outcome_(outcome) {}

    FileRequestOutcome outcome() const noexcept { return outcome_; }
    const char* what() const noexcept override { return toToken(outcome_).data(); }

    friend bool operator==(const FileTreeFailure& a, const FileTreeFailure& b) noexcept {
        return a.outcome_ == b.outcome_;
    }

private:
    FileRequestOutcome outcome_;
};

} // namespace ov

template <>
struct std::hash<ov::FileTreeFailure> {
    std::size_t operator()(const ov::FileTreeFailure& failure) const noexcept {
        return ov::TokenHash<ov::FileRequestOutcome>{}(failure.outcome());
    }
};
