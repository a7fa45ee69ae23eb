#pragma once

#include "transport/computer/ComputerHandshakes.h"
#include "transport/computer/TestComputer.h"
#include "transport/sealing/RecordSealer.h"
#include "wire/framing/ConnectionPreamble.h"

namespace ov::bench {

/// Joins `stream` to a sealed session as video stream 0 by hand, so that the caller holds the
/// stream's sealer and can seal ahead of time; the join's empty first record is sent with it.
inline RecordSealer joinSealedVideo(computer::TestComputerConnection& stream, const wire::SessionToken& token,
                                    const SessionSecret& secret) {
    const computer::JoinOffer offer(token, wire::ChannelKind::video(0));
    stream.sendRaw(offer.preamble());
    auto answer = stream.receiveRaw(wire::ConnectionPreamble::encodedLength);
    const auto fixed = wire::ConnectionPreamble::decode(answer);
    if (fixed.length > wire::ConnectionPreamble::encodedLength) {
        const auto rest = stream.receiveRaw(fixed.length - wire::ConnectionPreamble::encodedLength);
        answer.insert(answer.end(), rest.begin(), rest.end());
    }
    RecordSealer sealer(offer.keys(answer, secret).sending, KeyUpdateLimits::standard());
    stream.sendRaw(sealer.seal({}).bytes);
    return sealer;
}

} // namespace ov::bench
