#pragma once

#include "ports/system/Pasteboard.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace ov::testing {

/// A clipboard in memory. The test plays a person's copies with `put`; the system under test reads
/// and writes through the port. Every change, the test's or a write, raises the change counter by
/// one, and a written item reads back as the real clipboard would show it.
class FakePasteboard final : public Pasteboard {
public:
    asio::awaitable<std::int64_t> changeCount() override;
    asio::awaitable<PasteboardRead> read() override;
    asio::awaitable<std::optional<std::vector<std::uint8_t>>> pictureBytes(ClipboardPictureFormat format,
                                                                           bool downscaled) override;
    asio::awaitable<std::int64_t> write(ClipboardItem item) override;

    /// Replaces the content, as a copy in another application does; its pictures are none until
    /// offered. Returns the new change counter.
    std::int64_t put(PasteboardRead content);
    /// The bytes `pictureBytes` gives for the format, as it is or downscaled.
    void offerPicture(ClipboardPictureFormat format, bool downscaled, std::vector<std::uint8_t> bytes);
    /// Every item written through the port, oldest first.
    std::vector<ClipboardItem> written() const;

private:
    mutable std::mutex mutex_;
    std::int64_t changeCount_ = 0;
    PasteboardRead content_{PasteboardRead::Nothing{}};
    std::map<std::pair<ClipboardPictureFormat, bool>, std::vector<std::uint8_t>> pictures_;
    std::vector<ClipboardItem> written_;
};

} // namespace ov::testing
