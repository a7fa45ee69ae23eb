/*
 * Fills the caller's buffer by repeating positioned reads until it is full or the file ends. Each
 * read works on its own reference to the descriptor, and closing only empties the shared slot.
 */
#include "platform/files/PosixFileReader.h"

#include "platform/files/FileTreeErrors.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <unistd.h>

namespace ov {

std::size_t PosixFileReader::read(std::span<std::byte> buffer, std::uint64_t offset) {
    auto file = file_.current();
    if (!file || buffer.data() == nullptr) {
        throw FileTreeFailure(FileRequestOutcome::cancelled);
    }
    constexpr auto largestOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (offset > largestOffset) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    // No file reaches past the largest signed offset, so a buffer that would is read only up to it.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), largestOffset - offset));
    std::size_t total = 0;
    // One pread may return less than asked, so the loop goes on until a read gives 0, the end of
    // the file: 16 bytes wanted at offset 4 of a 10-byte file get 6, then 0, and 6 is returned.
    while (total < wanted) {
        const auto count = ::pread(file->raw(), buffer.data() + total, wanted - total,
                                   static_cast<off_t>(offset + total));
        if (count < 0) {
            throw fileTreeFailure(errno);
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    return total;
}

void PosixFileReader::close() {
    file_.withLock([](std::shared_ptr<OpenDescriptor>& file) { file.reset(); });
}

} // namespace ov
