/*
 * Keeps one current content, its picture bytes and a change counter behind a mutex, so a test and
 * the code under test can share them. A write through the port and a test's `put` both replace the
 * content, drop the earlier pictures and raise the counter under one lock, so no reader sees new
 * content with old pictures.
 */
#include "ports/testing/FakePasteboard.h"

#include <string>

namespace ov::testing {

asio::awaitable<std::int64_t> FakePasteboard::changeCount() {
    const std::lock_guard lock(mutex_);
    co_return changeCount_;
}

asio::awaitable<PasteboardRead> FakePasteboard::read() {
    const std::lock_guard lock(mutex_);
    co_return content_;
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> FakePasteboard::pictureBytes(ClipboardPictureFormat format,
                                                                                       bool downscaled) {
    const std::lock_guard lock(mutex_);
    const auto found = pictures_.find({format, downscaled});
    // The key is the pair of format and downscaled flag, so bytes stored for one variant are not
    // found under the other.
    if (found == pictures_.end()) {
        co_return std::nullopt;
    }
    co_return found->second;
}

asio::awaitable<std::int64_t> FakePasteboard::write(ClipboardItem item) {
    const std::lock_guard lock(mutex_);
    ClipboardHoldings holdings;
    pictures_.clear();
    // Copied before the item is moved into `written_` below.
    const std::string text(item.bytes().begin(), item.bytes().end());
    switch (item.kind()) {
        case ClipboardKind::text: holdings.text = text; break;
        case ClipboardKind::url:
            // A link is written both as a link and as its text.
            holdings.link = text;
            holdings.text = text;
            break;
        case ClipboardKind::png:
        case ClipboardKind::jpeg: {
            const auto format = item.kind() == ClipboardKind::png ? ClipboardPictureFormat::png
                                                                  : ClipboardPictureFormat::jpeg;
            holdings.pictures.insert(format);
            // Only the full-size entry is filled. After a PNG write, asking for the downscaled PNG
            // gives nothing until the test offers it.
            pictures_[{format, false}] = item.bytes();
            break;
        }
    }
    content_ = PasteboardRead{PasteboardRead::Holdings{std::move(holdings)}};
    written_.push_back(std::move(item));
    // Returns the raised value: the first change gives 1.
    co_return ++changeCount_;
}

std::int64_t FakePasteboard::put(PasteboardRead content) {
    const std::lock_guard lock(mutex_);
    content_ = std::move(content);
    pictures_.clear();
    return ++changeCount_;
}

void FakePasteboard::offerPicture(ClipboardPictureFormat format, bool downscaled, std::vector<std::uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    pictures_[{format, downscaled}] = std::move(bytes);
}

std::vector<ClipboardItem> FakePasteboard::written() const {
    const std::lock_guard lock(mutex_);
    return written_;
}

} // namespace ov::testing
