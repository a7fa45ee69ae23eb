/*
 * Turns a number of messages into a byte limit for the channel's system send buffer, counting each
 * message's sealing overhead when sealed.
 */
#include "transport/media/MediaSendBuffer.h"

#include "ports/channel/ByteChannel.h"
#include "wire/framing/SealedRecord.h"

namespace ov {

void MediaSendBuffer::bound(ByteChannel& channel, std::size_t messageLength, std::size_t messages, bool sealed) {
    const std::size_t onTheWire = messageLength + (sealed ? wire::SealedRecord::overhead : 0);
    channel.boundSystemSendBuffer(onTheWire * messages);
}

} // namespace ov
