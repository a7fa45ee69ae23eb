#pragma once

// Conversions of the computer's input, cursor, session settings, remote screens and wake
// addresses between the wire and the system's own values. Pure functions, like those of
// WireMapping.h; fractions travel as millionths and read back divided by 1,000,000 without a clamp.

#include "core/input/CursorPresence.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyboardEvent.h"
#include "core/session/PeerFarewell.h"
#include "core/session/RemoteScreenList.h"
#include "core/session/TouchSessionSettings.h"
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/stage/StageRecords.h"
#include "wire/control/ControlMessage.h"

#include <optional>
#include <vector>

namespace ov::mapping {

/// The union of the flags for shift, control, option, command and Caps Lock, in that order.
KeyModifiers keyModifiers(wire::WireKeyModifiers modifiers) noexcept;
wire::WireKeyModifiers wireKeyModifiers(KeyModifiers modifiers) noexcept;

std::vector<DesktopInputEvent> desktopInputEvents(const wire::DesktopInput& input);
wire::DesktopInput desktopInput(const std::vector<DesktopInputEvent>& events);

/// None when the message carries no focused field.
std::optional<TextFocusReport> textFocusReport(const wire::TextFocus& focus);
wire::TextFocus textFocus(const std::optional<TextFocusReport>& report);

CursorImage cursorImage(const wire::CursorShape& shape);
/// None unless the data is PNG and each pixel side is within 1...512.
std::optional<wire::CursorShape> cursorShape(const CursorImage& image);
CursorPresence cursorPresence(const wire::CursorPlacement& placement) noexcept;
wire::CursorPlacement cursorPlacement(const CursorPresence& presence) noexcept;

TouchSessionSettings touchSessionSettings(const wire::SessionSettings& settings);
/// None when the core list rejects the screens (1 to 16, distinct, the shown one among them).
std::optional<RemoteScreenList> remoteScreenList(const wire::WireRemoteScreens& screens);

/// Each address text parsed; texts that do not parse are dropped, the others keep their order.
std::vector<HardwareAddress> hardwareAddresses(const wire::WakeAddresses& addresses);
/// The text of at most the first 16 addresses, and the port.
wire::WakeAddresses wakeAddresses(const std::vector<HardwareAddress>& addresses, std::optional<std::uint16_t> wakePort);
/// Each host text parsed to an address; failures dropped.
std::vector<PeerIPAddress> peerHosts(const wire::ComputerWakeAddresses& addresses);

/// The farewell a goodbye reason stands for; no reason is `quitting`.
PeerFarewell farewell(std::optional<wire::WireGoodbyeReason> reason) noexcept;
/// `sleepNotice`, `goodbyeNotice` and `wakeNotice` as notices; every other message gives none.
std::optional<PeerNotice> peerNotice(const wire::ControlMessage& message) noexcept;

} // namespace ov::mapping
