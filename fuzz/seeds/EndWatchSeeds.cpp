// Seeds of the sender end watch target: the preamble a computer opens a camera or microphone
// connection with (alone, with bytes after it, or none), then what it may send there anyway:
// messages of kinds nobody knows, which the watch skips, and a files request, which the channel's
// reader refuses, plain and sealed.

#include "SeedKit.h"

#include "wire/files/FilesMessage.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/MessageEnvelope.h"

#include <string>

namespace ov::seeds {

namespace {

Bytes unknownKinds() {
    Bytes stream;
    for (const std::uint16_t kind : {900, 901, 65535}) {
        const auto body = patterned(kind == 65535 ? 0 : 40, static_cast<std::uint8_t>(kind));
        const auto prefix = wire::MessageEnvelope::prefix(kind, static_cast<std::uint32_t>(body.size()));
        append(stream, Bytes(prefix.begin(), prefix.end()));
        append(stream, body);
    }
    return stream;
}

Bytes input(const Bytes& preamble, std::uint8_t mode, const Bytes& stream) {
    Bytes out{static_cast<std::uint8_t>(preamble.size())};
    append(out, preamble);
    out.push_back(mode);
    append(out, (mode & 1U) != 0 ? sealedForm(stream) : stream);
    return out;
}

} // namespace

void writeEndWatchSeeds(SeedFolder& seeds) {
    const auto token = *wire::SessionToken::fromBytes(Bytes(16, 9));
    const auto camera = wire::ConnectionPreamble{{3, 1}, token, wire::ChannelKind::camera(), std::nullopt}.encoded();
    const auto microphone =
        wire::ConnectionPreamble{{3, 1}, token, wire::ChannelKind::microphone(), std::nullopt}.encoded();
    const auto skipped = unknownKinds();
    auto refused = skipped;
    append(refused, wire::FilesMessage{wire::FilesRequest{1, wire::FilesRequest::Stat{{1, {"a"}, 100}}}}.encoded());

    seeds.write("sender_end_watch", "camera_unknown_kinds", input(camera, 0x10, skipped));
    seeds.write("sender_end_watch", "microphone_unknown_kinds_sealed", input(microphone, 0x11, skipped));
    seeds.write("sender_end_watch", "camera_then_a_request", input(camera, 0x02, refused));
    auto trailing = camera;
    append(trailing, Bytes(skipped.begin(), skipped.begin() + 6));
    seeds.write("sender_end_watch", "preamble_and_more",
                input(trailing, 0x10, Bytes(skipped.begin() + 6, skipped.end())));
    seeds.write("sender_end_watch", "no_preamble", input({}, 0x10, skipped));
}

} // namespace ov::seeds
