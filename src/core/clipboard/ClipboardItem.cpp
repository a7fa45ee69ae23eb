/*
 * Builds an item whose digest is made from the bytes it stores.
 */
#include "core/clipboard/ClipboardItem.h"

#include <utility>

namespace ov {

// The digest reads the member, since the parameter has been moved from; bytes_ must therefore stay
// declared before digest_.
ClipboardItem::ClipboardItem(ClipboardKind kind, std::vector<std::uint8_t> bytes, TimeSpan age)
    : kind_(kind), bytes_(std::move(bytes)), age_(age), digest_(kind, bytes_) {}

} // namespace ov
