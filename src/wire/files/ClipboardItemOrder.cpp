/*
 * Tracks one incoming clipboard item at a time: begin opens it, and accept counts its chunks until
 * the announced length is reached. Each check precedes the first change of state.
 */
#include "wire/files/ClipboardItemOrder.h"

#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardItemHeader.h"
#include "wire/text/WireError.h"

namespace ov::wire {

void ClipboardItemOrder::begin(const ClipboardItemHeader& header) {
    // The last id starts at 0, so id 0 is refused too. It outlives the item, so a finished id
    // cannot begin again.
    if (header.id <= lastItem_) {
        throw WireError::invalidClipboardData(ClipboardDataFault::itemOrder);
    }
    lastItem_ = header.id;
    current_ = Current{header.id, header.length, 0};
}

bool ClipboardItemOrder::accept(const ClipboardDataHeader& header, std::size_t count) {
    if (!current_ || header.item != current_->id) {
        throw WireError::invalidClipboardData(ClipboardDataFault::item);
    }
    if (header.offset != current_->received) {
        throw WireError::invalidClipboardData(ClipboardDataFault::offset);
    }
    // Received never exceeds length, so the subtraction cannot wrap. With 60 of 100 bytes
    // received, 40 more complete the item and 41 are refused.
    if (count > current_->length - current_->received) {
        throw WireError::invalidClipboardData(ClipboardDataFault::pastLength);
    }
    current_->received += count;
    if (current_->received == current_->length) {
        current_.reset();
        return true;
    }
    return false;
}

}  // namespace ov::wire
