#pragma once

#include "ports/files/FileTreeFailure.h"

#include <exception>

namespace ov {

/// The outcome of a failed system call, by its errno symbol.
FileTreeFailure fileTreeFailure(int errorNumber) noexcept;

/// The failure of a trash or removal step that threw: a `FileTreeFailure` as it is; a system error
/// of the generic or system category by its errno (only "no such file" and "no permission" count,
/// every other error is `failed`); anything else `failed`.
FileTreeFailure fileTreeFailureOfRemoval(std::exception_ptr error) noexcept;

} // namespace ov
