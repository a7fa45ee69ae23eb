#pragma once

#include "core/common/HashCombine.h"

#include <optional>

namespace ov {

/// Why a file transfer ended without success.
enum class FileTransferFailure { disconnected, noSpace, noSpaceOnComputer, tooLarge, denied, changed, other };

/// How a file transfer ended. A failure carries its reason; the other endings carry none.
class FileTransferOutcome {
public:
    enum class Kind { done, cancelled, failed };

    static constexpr FileTransferOutcome done() noexcept { return {Kind::done, FileTransferFailure::other}; }
    static constexpr FileTransferOutcome cancelled() noexcept { return {Kind::cancelled, FileTransferFailure::other}; }
    static constexpr FileTransferOutcome failed(FileTransferFailure failure) noexcept { return {Kind::failed, failure}; }

    constexpr Kind kind() const noexcept { return kind_; }
    constexpr std::optional<FileTransferFailure> failure() const noexcept {
        return kind_ == Kind::failed ? std::optional(failure_) : std::nullopt;
    }

    friend constexpr bool operator==(const FileTransferOutcome&, const FileTransferOutcome&) = default;

private:
    constexpr FileTransferOutcome(Kind kind, FileTransferFailure failure) noexcept : kind_(kind), failure_(failure) {}

    Kind kind_;
    FileTransferFailure failure_; ///< `other` unless failed, so equal outcomes compare equal
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferOutcome> {
    std::size_t operator()(const ov::FileTransferOutcome& o) const noexcept {
        return ov::hashValues(static_cast<int>(o.kind()), static_cast<int>(o.failure().value_or(ov::FileTransferFailure::other)));
    }
};
