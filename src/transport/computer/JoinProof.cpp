/*
 * Seals an empty plaintext and moves the record into the channel, with a completion callback that
 * ignores any failure it receives.
 */
#include "transport/computer/JoinProof.h"

#include "ports/channel/ByteChannel.h"
#include "transport/sealing/SealedChannel.h"

namespace ov::computer {

void sendJoinProof(SealedChannel& sealing, ByteChannel& channel) {
    sealing.sealer().withLock([&](RecordSealer& sealer) {
        SealedRecordBytes proof = sealer.seal({});
        channel.send(std::move(proof.bytes), [](std::optional<ChannelFailure>) {});
    });
}

} // namespace ov::computer
