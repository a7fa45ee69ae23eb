/*
 * Answers questions about message kinds from the table in the header. An index built at compile
 * time leads from a wire code to its row, and most queries just read that row. `messageKind` is
 * the entry point for a raw 16-bit code.
 */
#include "wire/framing/MessageKind.h"

namespace ov::wire {

namespace {

// Indexed by wire code so that every lookup on the reading path is one array access.
constexpr std::size_t kCodeSpace = 273;

// Row numbers fit a signed byte up to 127, which leaves -1 free for "no kind". Code 60 is in row
// 56, so slot 60 holds 56 while slots 57 to 59 stay -1.
constexpr std::array<std::int8_t, kCodeSpace> makeIndex() {
    std::array<std::int8_t, kCodeSpace> index{};
    for (auto& slot : index) {
        slot = -1;
    }
    for (std::size_t i = 0; i < messageKindTable.size(); ++i) {
        index[rawValue(messageKindTable[i].kind)] = static_cast<std::int8_t>(i);
    }
    return index;
}

constexpr auto kIndex = makeIndex();

static_assert(messageKindTable.size() == 76);
// The 63 rows with codes below 256, less the datagram kinds `wakeCall` and `displayWakeCall`, make
// 61.
static_assert([] {
    int control = 0;
    for (const auto& row : messageKindTable) {
        control += row.channel == KindChannel::control ? 1 : 0;
    }
    return control == 61;
}());

}  // namespace

const MessageKindTraits& traits(MessageKind kind) noexcept {
    // Needs a real enumerator, because the slot is used without a test for -1.
    return messageKindTable[static_cast<std::size_t>(kIndex[rawValue(kind)])];
}

std::optional<MessageKind> messageKind(std::uint16_t code) noexcept {
    // The bound must be tested first, as it guards the array access beside it.
    if (code >= kCodeSpace || kIndex[code] < 0) {
        return std::nullopt;
    }
    return messageKindTable[static_cast<std::size_t>(kIndex[code])].kind;
}

std::string_view toToken(MessageKind kind) noexcept { return traits(kind).token; }

bool travels(MessageKind kind, ChannelKind channel) noexcept {
    using C = ChannelKind::Case;
    switch (traits(kind).channel) {
        // Datagram kinds match no connection at all.
        case KindChannel::none: return false;
        case KindChannel::control: return channel.which == C::control;
        case KindChannel::video: return channel.which == C::video;
        case KindChannel::sound: return channel.which == C::sound;
        case KindChannel::microphone: return channel.which == C::microphone;
        case KindChannel::camera: return channel.which == C::camera;
        case KindChannel::files: return channel.which == C::files;
        case KindChannel::clipboard: return channel.which == C::clipboard;
    }
    return false;
}

bool isSent(MessageKind kind, WireRole role) noexcept {
    switch (traits(kind).sender) {
        case KindSender::either: return true;
        case KindSender::computer: return role == WireRole::computer;
        case KindSender::display: return role == WireRole::display;
    }
    return false;
}

bool travelsOnControlChannel(MessageKind kind) noexcept { return traits(kind).channel == KindChannel::control; }

bool carriesSoundPacket(MessageKind kind) noexcept {
    return kind == MessageKind::soundPacket || kind == MessageKind::microphonePacket;
}

std::uint32_t maximumControlBodyLength(MessageKind kind) noexcept { return traits(kind).maximumControlBodyLength; }

}  // namespace ov::wire
