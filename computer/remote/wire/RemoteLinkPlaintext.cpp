#include "computer/remote/wire/RemoteLinkPlaintext.h"

#include "computer/remote/wire/ByteCursor.h"
#include "computer/remote/wire/RemoteLinkFields.h"
#include "computer/remote/wire/RemoteLinkLimits.h"
#include "core/common/Overloaded.h"
#include "wire/text/WireError.h"

#include <algorithm>

namespace ov::wire {

namespace {

constexpr std::size_t maximumStreamSegment = 65'535;

using remotelink::remoteFault;

void appendPlaintextLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void appendFrame(std::vector<std::uint8_t>& out, const RemoteLinkFrame& frame) {
    using F = RemoteLinkFrame;
    std::visit(Overloaded{
                   [&](const F::Stream& stream) {
                       if (stream.segments.empty() || stream.segments.size() > maximumStreamSegment) {
                           throw remoteFault(RemoteLinkFault::Case::frameLength,
                                             static_cast<std::int64_t>(stream.segments.size()));
                       }
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::stream));
                       appendPlaintextLittle(out, stream.segments.size(), 2);
                       out.insert(out.end(), stream.segments.begin(), stream.segments.end());
                   },
                   [&](const F::Ping& ping) {
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::ping));
                       appendPlaintextLittle(out, ping.nonce, 8);
                       out.push_back(ping.isActivePath ? 1 : 0);
                   },
                   [&](const F::Pong& pong) {
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::pong));
                       appendPlaintextLittle(out, pong.nonce, 8);
                       pong.source.append(out);
                   },
                   [&](const F::Candidates& list) {
                       const std::size_t count = list.candidates.size();
                       if (count == 0 || count > RemoteLinkLimits::maximumCandidatesPerFrame) {
                           throw remoteFault(RemoteLinkFault::Case::candidateCount, static_cast<std::int64_t>(count));
                       }
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::candidates));
                       out.push_back(static_cast<std::uint8_t>(count));
                       for (const auto& candidate : list.candidates) {
                           out.push_back(static_cast<std::uint8_t>(candidate.kind));
                           candidate.endpoint.append(out);
                       }
                   },
                   [&](const F::StreamEnd& end) {
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::streamEnd));
                       appendPlaintextLittle(out, end.stream, 4);
                   },
                   [&](const F::StreamReset& reset) {
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::streamReset));
                       appendPlaintextLittle(out, reset.stream, 4);
                   },
                   [&](const F::Close& close) {
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::close));
                       out.push_back(static_cast<std::uint8_t>(close.code));
                   },
                   [&](const F::Paired&) {
                       out.push_back(static_cast<std::uint8_t>(RemoteLinkFrameType::paired));
                       out.insert(out.end(), RemoteLinkLimits::pairedReservedLength, 0);
                   },
               },
               frame.value);
}

RemoteLinkFrame readFrame(std::uint8_t type, ByteCursor& cursor) {
    using F = RemoteLinkFrame;
    switch (static_cast<RemoteLinkFrameType>(type)) {
    case RemoteLinkFrameType::stream: {
        const std::uint16_t length = cursor.uint16();
        if (length == 0 || length > cursor.remaining()) {
            throw remoteFault(RemoteLinkFault::Case::frameLength, length);
        }
        return F{F::Stream{cursor.bytes(length)}};
    }
    case RemoteLinkFrameType::ping: {
        const std::uint64_t nonce = cursor.uint64();
        const std::uint8_t active = cursor.byte();
        if (active > 1) {
            throw remoteFault(RemoteLinkFault::Case::reserved, active);
        }
        return F{F::Ping{nonce, active == 1}};
    }
    case RemoteLinkFrameType::pong: {
        const std::uint64_t nonce = cursor.uint64();
        return F{F::Pong{nonce, RemoteLinkEndpoint::read(cursor)}};
    }
    case RemoteLinkFrameType::candidates: {
        const std::uint8_t count = cursor.byte();
        if (count == 0 || count > RemoteLinkLimits::maximumCandidatesPerFrame) {
            throw remoteFault(RemoteLinkFault::Case::candidateCount, count);
        }
        std::vector<RemoteLinkCandidate> candidates;
        candidates.reserve(count);
        for (std::uint8_t i = 0; i < count; ++i) {
            const std::uint8_t rawKind = cursor.byte();
            const auto kind = remoteLinkCandidateKind(rawKind);
            if (!kind) {
                throw remoteFault(RemoteLinkFault::Case::candidateKind, rawKind);
            }
            candidates.push_back(RemoteLinkCandidate{*kind, RemoteLinkEndpoint::read(cursor)});
        }
        return F{F::Candidates{std::move(candidates)}};
    }
    case RemoteLinkFrameType::streamEnd: return F{F::StreamEnd{cursor.uint32()}};
    case RemoteLinkFrameType::streamReset: return F{F::StreamReset{cursor.uint32()}};
    case RemoteLinkFrameType::close: {
        const std::uint8_t raw = cursor.byte();
        const auto code = remoteLinkCloseCode(raw);
        if (!code) {
            throw remoteFault(RemoteLinkFault::Case::closeReason, raw);
        }
        return F{F::Close{*code}};
    }
    case RemoteLinkFrameType::paired:
        cursor.skip(RemoteLinkLimits::pairedReservedLength);
        return F{F::Paired{}};
    case RemoteLinkFrameType::pad: break;
    }
    throw remoteFault(RemoteLinkFault::Case::frameType, type);
}

}  // namespace

namespace RemoteLinkPlaintext {

std::size_t paddedLength(std::ptrdiff_t length) noexcept {
    if (length <= 0) {
        return RemoteLinkLimits::paddingStep;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size >= RemoteLinkLimits::paddedBelow) {
        return size;
    }
    return (size + RemoteLinkLimits::paddingStep - 1) / RemoteLinkLimits::paddingStep * RemoteLinkLimits::paddingStep;
}

std::vector<std::uint8_t> encode(const std::vector<RemoteLinkFrame>& frames) {
    std::vector<std::uint8_t> out;
    for (const auto& frame : frames) {
        appendFrame(out, frame);
    }
    if (out.size() > RemoteLinkLimits::maximumPlaintextLength) {
        throw remoteFault(RemoteLinkFault::Case::plaintextLength, static_cast<std::int64_t>(out.size()));
    }
    out.resize(paddedLength(static_cast<std::ptrdiff_t>(out.size())), 0);
    return out;
}

std::vector<RemoteLinkFrame> decode(std::span<const std::uint8_t> plaintext) {
    const std::size_t size = plaintext.size();
    if (size > RemoteLinkLimits::maximumPlaintextLength) {
        throw remoteFault(RemoteLinkFault::Case::plaintextLength, static_cast<std::int64_t>(size));
    }
    if (size < RemoteLinkLimits::paddedBelow && (size == 0 || size % RemoteLinkLimits::paddingStep != 0)) {
        throw remoteFault(RemoteLinkFault::Case::padding, static_cast<std::int64_t>(size));
    }
    ByteCursor cursor(plaintext);
    std::vector<RemoteLinkFrame> frames;
    while (cursor.remaining() > 0) {
        const std::uint8_t type = cursor.byte();
        if (type == static_cast<std::uint8_t>(RemoteLinkFrameType::pad)) {
            const auto rest = cursor.rest();
            if (std::any_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 0; })) {
                throw remoteFault(RemoteLinkFault::Case::padding);
            }
            break;
        }
        frames.push_back(readFrame(type, cursor));
    }
    return frames;
}

}  // namespace RemoteLinkPlaintext

}  // namespace ov::wire
