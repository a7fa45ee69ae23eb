/*
 * Translates between wire messages and core values for desktop input, text focus, cursors, session
 * settings, remote screens, wake addresses and parting notices. The functions keep no state, so
 * each result depends on the arguments alone. Fractions going out pass through the clamping
 * conversions of HandshakeLimits, while those coming in are divided without a clamp. An
 * enumeration value without a counterpart takes a fixed fallback or is left out, and a value that
 * cannot be translated as a whole gives none.
 */
#include "application/handshake/InputMapping.h"

#include "application/handshake/HandshakeLimits.h"
#include "application/handshake/WireMapping.h"

#include <algorithm>
#include <array>

namespace ov::mapping {
namespace {

// Both directions of the modifier translation walk this one table, so a pair added here works for
// reading and for sending. A modifier that is not listed is dropped in either direction.
constexpr std::array<std::pair<wire::WireKeyModifier, KeyModifiers>, 5> modifierPairs{{
    {wire::WireKeyModifier::shift, KeyModifiers::shift},
    {wire::WireKeyModifier::control, KeyModifiers::control},
    {wire::WireKeyModifier::option, KeyModifiers::option},
    {wire::WireKeyModifier::command, KeyModifiers::command},
    {wire::WireKeyModifier::capsLock, KeyModifiers::capsLock},
}};

// No clamp is applied: 250,000 reads as 0.25, but 1,500,000 would read as 1.5, so a caller that
// needs 0...1 cannot rely on this step for it.
NormalizedPoint point(const wire::WirePicturePoint& p) noexcept {
    return {HandshakeLimits::fraction(p.xMillionths), HandshakeLimits::fraction(p.yMillionths)};
}

NormalizedRect rect(const wire::WirePictureRect& r) noexcept {
    return {point(r.origin), HandshakeLimits::fraction(r.widthMillionths), HandshakeLimits::fraction(r.heightMillionths)};
}

wire::WirePictureRect wireRect(const NormalizedRect& r) noexcept {
    return {{HandshakeLimits::millionths(r.origin.x), HandshakeLimits::millionths(r.origin.y)},
            HandshakeLimits::millionths(r.width),
            HandshakeLimits::millionths(r.height)};
}

DesktopScroll desktopScroll(const wire::WireDesktopSample::Scroll& s) noexcept {
    DesktopScroll scroll;
    scroll.unit = s.unit == wire::WireScrollUnit::pixel ? DesktopScrollUnit::pixel : DesktopScrollUnit::line;
    scroll.dx = s.dx;
    scroll.dy = s.dy;
    // The gesture phase is optional in both forms: without one the default stands, and one without
    // a counterpart leaves the field empty. Momentum has its own `none` value, so it falls back to
    // that instead.
    if (s.phase) {
        scroll.phase = fromWireByName<wire::WireGesturePhase, GesturePhase>(*s.phase);
    }
    scroll.momentum = fromWireByName<wire::WireMomentumPhase, MomentumPhase>(s.momentum).value_or(MomentumPhase::none);
    return scroll;
}

// An unmatched button counts as the left one. Presses and releases both go through here, so the
// two halves of a click still name the same button.
DesktopPointerButton button(wire::WireMouseButton b) noexcept {
    return fromWireByName<wire::WireMouseButton, DesktopPointerButton>(b).value_or(DesktopPointerButton::left);
}

wire::WireMouseButton wireButton(DesktopPointerButton b) noexcept {
    return toWireByName<DesktopPointerButton, wire::WireMouseButton>(b).value_or(wire::WireMouseButton::left);
}

} // namespace

// unionWith returns a new set and leaves its operand alone, hence the assignment; the wire set in
// the opposite direction is changed in place by insert.
KeyModifiers keyModifiers(wire::WireKeyModifiers modifiers) noexcept {
    KeyModifiers result;
    for (const auto& [w, core] : modifierPairs) {
        if (modifiers.contains(w)) {
            result = result.unionWith(core);
        }
    }
    return result;
}

wire::WireKeyModifiers wireKeyModifiers(KeyModifiers modifiers) noexcept {
    wire::WireKeyModifiers result;
    for (const auto& [w, core] : modifierPairs) {
        if (modifiers.contains(core)) {
            result.insert(w);
        }
    }
    return result;
}

// Gives one event per sample in the order of the message. That order carries meaning: a move
// placed before a button press decides where the press lands.
std::vector<DesktopInputEvent> desktopInputEvents(const wire::DesktopInput& input) {
    std::vector<DesktopInputEvent> events;
    events.reserve(input.samples.size());
    for (const auto& sample : input.samples) {
        std::visit(
            [&](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                // The branches must be `if constexpr`, because the lambda is compiled once for
                // each sample type and a plain `if` would look for fields such as `dx` on types
                // that lack them. The final branch takes whatever is left, here the key release,
                // so a new sample type needs its own branch above it.
                if constexpr (std::is_same_v<S, wire::WireDesktopSample::Move>) {
                    events.emplace_back(DesktopInputEvent::Move{s.dx, s.dy});
                } else if constexpr (std::is_same_v<S, wire::WireDesktopSample::Down>) {
                    events.emplace_back(DesktopInputEvent::ButtonDown{button(s.button)});
                } else if constexpr (std::is_same_v<S, wire::WireDesktopSample::Up>) {
                    events.emplace_back(DesktopInputEvent::ButtonUp{button(s.button)});
                } else if constexpr (std::is_same_v<S, wire::WireDesktopSample::Scroll>) {
                    events.emplace_back(DesktopInputEvent::Scroll{desktopScroll(s)});
                } else if constexpr (std::is_same_v<S, wire::WireDesktopSample::KeyDown>) {
                    events.emplace_back(DesktopInputEvent::KeyDown{KeyUsage(s.usage), keyModifiers(s.modifiers)});
                } else {
                    events.emplace_back(DesktopInputEvent::KeyUp{KeyUsage(s.usage), keyModifiers(s.modifiers)});
                }
            },
            sample.value);
    }
    return events;
}

// The counterpart of desktopInputEvents: one sample per event, order kept, and an empty list gives
// a message without samples.
wire::DesktopInput desktopInput(const std::vector<DesktopInputEvent>& events) {
    wire::DesktopInput input;
    for (const auto& event : events) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                wire::WireDesktopSample sample;
                if constexpr (std::is_same_v<E, DesktopInputEvent::Move>) {
                    sample.value = wire::WireDesktopSample::Move{e.dx, e.dy};
                } else if constexpr (std::is_same_v<E, DesktopInputEvent::ButtonDown>) {
                    sample.value = wire::WireDesktopSample::Down{wireButton(e.button)};
                } else if constexpr (std::is_same_v<E, DesktopInputEvent::ButtonUp>) {
                    sample.value = wire::WireDesktopSample::Up{wireButton(e.button)};
                } else if constexpr (std::is_same_v<E, DesktopInputEvent::Scroll>) {
                    wire::WireDesktopSample::Scroll s;
                    s.unit = e.scroll.unit == DesktopScrollUnit::pixel ? wire::WireScrollUnit::pixel : wire::WireScrollUnit::line;
                    s.dx = e.scroll.dx;
                    s.dy = e.scroll.dy;
                    if (e.scroll.phase) {
                        // A phase with no wire counterpart is sent as absent, the same as a scroll
                        // that had no phase; the receiver cannot tell the two apart.
                        s.phase = toWireByName<GesturePhase, wire::WireGesturePhase>(*e.scroll.phase);
                    }
                    s.momentum = toWireByName<MomentumPhase, wire::WireMomentumPhase>(e.scroll.momentum)
                                     .value_or(wire::WireMomentumPhase::none);
                    sample.value = s;
                } else if constexpr (std::is_same_v<E, DesktopInputEvent::KeyDown>) {
                    sample.value = wire::WireDesktopSample::KeyDown{e.key.rawValue, wireKeyModifiers(e.modifiers)};
                } else {
                    sample.value = wire::WireDesktopSample::KeyUp{e.key.rawValue, wireKeyModifiers(e.modifiers)};
                }
                input.samples.push_back(sample);
            },
            event.value());
    }
    return input;
}

// A message without a field means that no text field has the focus, so none is a normal answer
// here and not a failure.
std::optional<TextFocusReport> textFocusReport(const wire::TextFocus& focus) {
    if (!focus.field) {
        return std::nullopt;
    }
    TextFocusReport report;
    report.frame = rect(focus.field->frame);
    if (focus.field->caret) {
        report.caret = rect(*focus.field->caret);
    }
    report.isSecure = focus.field->isSecure;
    report.reveals = focus.field->reveals;
    return report;
}

// Without a report the message still goes out, with its field empty; textFocusReport reads that
// back as none, which is how the end of a focus is told.
wire::TextFocus textFocus(const std::optional<TextFocusReport>& report) {
    wire::TextFocus focus;
    if (report) {
        wire::WireFocusedField field;
        field.frame = wireRect(report->frame);
        if (report->caret) {
            field.caret = wireRect(*report->caret);
        }
        field.isSecure = report->isSecure;
        field.reveals = report->reveals;
        focus.field = field;
    }
    return focus;
}

// Pixel dimensions and displayed size are separate facts: the first describes the image data, the
// second is a fraction of the display, so a widthMillionths of 20,000 means 0.02 of its width
// whatever the pixel width is.
CursorImage cursorImage(const wire::CursorShape& shape) {
    return CursorImage{shape.image,
                       PixelSize{shape.pixelWidth, shape.pixelHeight},
                       NormalizedSize{HandshakeLimits::fraction(shape.widthMillionths),
                                      HandshakeLimits::fraction(shape.heightMillionths)},
                       NormalizedPoint{HandshakeLimits::fraction(shape.hotspotXMillionths),
                                       HandshakeLimits::fraction(shape.hotspotYMillionths)}};
}

std::optional<wire::CursorShape> cursorShape(const CursorImage& image) {
    static constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const auto within = [](std::int64_t side) { return side >= 1 && side <= wire::CursorShape::maximumPixelDimension; };
    // The length test has to come first, since std::equal reads eight bytes from the image data.
    // The side checks also make the casts to unsigned 32-bit below exact, as zero, negative and
    // oversized sides are refused here.
    if (image.pngData.size() < pngSignature.size() ||
        !std::equal(pngSignature.begin(), pngSignature.end(), image.pngData.begin()) || !within(image.pixelSize.width) ||
        !within(image.pixelSize.height)) {
        return std::nullopt;
    }
    wire::CursorShape shape;
    shape.image = image.pngData;
    shape.pixelWidth = static_cast<std::uint32_t>(image.pixelSize.width);
    shape.pixelHeight = static_cast<std::uint32_t>(image.pixelSize.height);
    // The displayed size is kept at one millionth or more: a width of 0.0000004 rounds to 0 and is
    // raised to 1. The hotspot has no such floor, because 0 is a valid position at the edge.
    shape.widthMillionths = std::max<std::uint32_t>(HandshakeLimits::millionths(image.sizeInDisplay.width), 1);
    shape.heightMillionths = std::max<std::uint32_t>(HandshakeLimits::millionths(image.sizeInDisplay.height), 1);
    shape.hotspotXMillionths = HandshakeLimits::millionths(image.hotspot.x);
    shape.hotspotYMillionths = HandshakeLimits::millionths(image.hotspot.y);
    return shape;
}

CursorPresence cursorPresence(const wire::CursorPlacement& placement) noexcept {
    if (const auto* visible = std::get_if<wire::CursorPlacement::Visible>(&placement.value)) {
        return CursorPresence::visible(
            {HandshakeLimits::fraction(visible->xMillionths), HandshakeLimits::fraction(visible->yMillionths)});
    }
    return CursorPresence::hidden();
}

// A visible point is clamped to the display, so x = 1.2 is sent as 1,000,000. A cursor outside is
// therefore placed on the edge and not hidden; hiding takes a presence without a point.
wire::CursorPlacement cursorPlacement(const CursorPresence& presence) noexcept {
    if (const auto& p = presence.point()) {
        return wire::CursorPlacement::visible(HandshakeLimits::millionths(p->x), HandshakeLimits::millionths(p->y));
    }
    return wire::CursorPlacement::hidden();
}

namespace {
// An unmatched level falls back to `low`, so distinct unmatched levels end up on the same key in
// the restrictions and notes below.
QualityLevel level(wire::WireQualityLevel l) noexcept {
    return fromWireByName<wire::WireQualityLevel, QualityLevel>(l).value_or(QualityLevel::low);
}
} // namespace

TouchSessionSettings touchSessionSettings(const wire::SessionSettings& settings) {
    TouchSessionSettings result;
    // Anything other than `ready` counts as a missing permission.
    result.input = settings.input == wire::WireInputReadiness::ready ? InputReadiness::ready : InputReadiness::needsPermission;
    // The set holds just the features that are switched on; one that is off is simply absent.
    if (settings.sound) result.computerSwitches.insert(ConsentFeature::sound);
    if (settings.microphone) result.computerSwitches.insert(ConsentFeature::microphone);
    if (settings.camera) result.computerSwitches.insert(ConsentFeature::camera);
    result.level = level(settings.level);
    if (settings.recommended) {
        result.recommended = level(*settings.recommended);
    }
    if (settings.lastTest) {
        result.lastTest = LastSpeedTest{WallClockDate::fromUnixSeconds(static_cast<double>(settings.lastTest->date)),
                                        linkKind(settings.lastTest->link), level(settings.lastTest->level)};
    }
    for (const auto& restriction : settings.unavailable) {
        // The starting value stands if the reason matches none of the cases, so a restriction is
        // never lost for want of a known reason.
        QualityRestriction reason = QualityRestriction::linkTooSlowForLossless;
        switch (restriction.reason) {
        case wire::WireQualityRestriction::linkTooSlow: reason = QualityRestriction::linkTooSlowForLossless; break;
        case wire::WireQualityRestriction::rawFailedInSession: reason = QualityRestriction::rawFailedInSession; break;
        case wire::WireQualityRestriction::rawFailedWithDisplay: reason = QualityRestriction::rawFailedWithDisplay; break;
        case wire::WireQualityRestriction::displayCannotDecode: reason = QualityRestriction::displayCannotDecode; break;
        }
        result.restrictions.emplace(level(restriction.level), reason);  // the first entry wins
    }
    for (const auto& note : settings.notes) {
        // Just the level of a note is read; its text is fixed here, and a repeated level adds
        // nothing.
        result.notes.emplace(level(note.level), QualityNote::linkMeasuredSlower);
    }
    result.keyboard = settings.keyboard;
    result.plainPencil = settings.plainPencil;
    return result;
}

// Converts field by field and judges nothing itself: whether the screens and the shown one form a
// valid list is decided by RemoteScreenList::make, whose none goes straight to the caller.
std::optional<RemoteScreenList> remoteScreenList(const wire::WireRemoteScreens& screens) {
    std::vector<RemoteScreen> converted;
    converted.reserve(screens.screens.size());
    for (const auto& s : screens.screens) {
        RemoteScreen screen;
        screen.id = s.id;
        screen.name = s.name;
        screen.frame = DesktopRect{DesktopPoint{s.x, s.y}, PointSize{s.width, s.height}};
        screen.pixels = PixelSize{s.pixelsWide, s.pixelsHigh};
        // A kind that is neither built-in nor external becomes the general `display`.
        screen.kind = s.kind == wire::WireRemoteScreenKind::builtIn    ? RemoteScreenKind::builtIn
                      : s.kind == wire::WireRemoteScreenKind::external ? RemoteScreenKind::external
                                                                       : RemoteScreenKind::display;
        screen.isMain = s.isMain;
        converted.push_back(std::move(screen));
    }
    RemoteScreenCause cause = RemoteScreenCause::start;
    switch (screens.cause) {
    case wire::WireRemoteScreenCause::start: cause = RemoteScreenCause::start; break;
    case wire::WireRemoteScreenCause::chosen: cause = RemoteScreenCause::chosen; break;
    case wire::WireRemoteScreenCause::pointer: cause = RemoteScreenCause::pointer; break;
    case wire::WireRemoteScreenCause::removed: cause = RemoteScreenCause::removed; break;
    }
    return RemoteScreenList::make(std::move(converted), screens.shown, cause);
}

// Text that does not parse is skipped without failing the rest, so the result may be shorter than
// the message or empty. Order and duplicates are kept.
std::vector<HardwareAddress> hardwareAddresses(const wire::WakeAddresses& addresses) {
    std::vector<HardwareAddress> parsed;
    for (const auto& text : addresses.addresses) {
        if (const auto address = HardwareAddress::fromText(text)) {
            parsed.push_back(*address);
        }
    }
    return parsed;
}

// Addresses beyond maximumCount are left out and the first ones win, so the caller's order decides
// which are sent. The port is set even when the list is empty.
wire::WakeAddresses wakeAddresses(const std::vector<HardwareAddress>& addresses, std::optional<std::uint16_t> wakePort) {
    wire::WakeAddresses message;
    const std::size_t count = std::min(addresses.size(), wire::WakeAddresses::maximumCount);
    for (std::size_t i = 0; i < count; ++i) {
        message.addresses.push_back(addresses[i].text());
    }
    message.wakePort = wakePort;
    return message;
}

std::vector<PeerIPAddress> peerHosts(const wire::ComputerWakeAddresses& addresses) {
    std::vector<PeerIPAddress> hosts;
    for (const auto& text : addresses.hosts) {
        // Two steps can each reject a host: the text must yield octets, and the octets must form
        // an address. A rejected host is skipped and the others stay in order.
        if (const auto octets = wire::ComputerWakeAddresses::octets(text)) {
            if (const auto address = PeerIPAddress::fromOctets(*octets)) {
                hosts.push_back(*address);
            }
        }
    }
    return hosts;
}

// A goodbye without a reason is read as quitting, and so is a role change, since this connection
// ends either way.
PeerFarewell farewell(std::optional<wire::WireGoodbyeReason> reason) noexcept {
    if (!reason) {
        return PeerFarewell::quitting;
    }
    using G = wire::WireGoodbyeReason;
    switch (*reason) {
    case G::quit:
    case G::roleChange: return PeerFarewell::quitting;
    case G::disconnect: return PeerFarewell::disconnecting;
    case G::update: return PeerFarewell::updating;
    case G::stoppedSharing: return PeerFarewell::stoppedSharing;
    case G::signingIn: return PeerFarewell::signingIn;
    case G::signingOut: return PeerFarewell::signingOut;
    case G::restarting: return PeerFarewell::restarting;
    }
    // Reached when the value is none of the named reasons. With no `default` above, compilers can
    // still warn when a newly added reason has no case.
    return PeerFarewell::quitting;
}

// Sleep and goodbye both become farewells, while waking is a notice of its own kind. None means
// that the message is not a notice, so a caller can try it here first and go on to other readings.
std::optional<PeerNotice> peerNotice(const wire::ControlMessage& message) noexcept {
    if (message.as<wire::SleepNotice>()) {
        return PeerNotice::of(PeerFarewell::sleeping);
    }
    if (const auto* goodbye = message.as<wire::GoodbyeNotice>()) {
        return PeerNotice::of(farewell(goodbye->reason));
    }
    if (message.as<wire::WakeNotice>()) {
        return PeerNotice::awake();
    }
    return std::nullopt;
}

} // namespace ov::mapping
