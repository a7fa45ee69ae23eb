#pragma once

#include "core/concurrency/LockedValue.h"
#include "platform/files/OpenDescriptor.h"
#include "ports/files/FileTreeAccess.h"

#include <memory>

namespace ov {

/// Reads one opened file for a computer with positioned reads straight into the caller's buffer.
/// The descriptor sits behind a lock only long enough to take a counted reference, so `close()`
/// from another thread never closes it under a running read.
class PosixFileReader final : public FileTreeReader {
public:
    explicit PosixFileReader(std::shared_ptr<OpenDescriptor> file) : file_(std::move(file)) {}

    /// Offsets of 2^63 or more are `invalid`; a closed reader or a buffer without storage is `cancelled`.
    std::size_t read(std::span<std::byte> buffer, std::uint64_t offset) override;
    void close() override;

private:
    LockedValue<std::shared_ptr<OpenDescriptor>> file_;
};

} // namespace ov
