#pragma once

namespace ov {
class ByteChannel;
class SealedChannel;
} // namespace ov

namespace ov::computer {

/// Proves that a computer holds a joined connection's keys: one empty record (20 bytes on the
/// wire) under the first counter of the sending key, sealed and handed to the channel under the
/// sealer's lock so that nothing can be sealed before it. Throws `SealingFailure`.
void sendJoinProof(SealedChannel& sealing, ByteChannel& channel);

} // namespace ov::computer
