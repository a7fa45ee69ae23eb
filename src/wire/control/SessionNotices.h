#pragma once

#include <cstdint>
#include <optional>

#include "wire/control/EmptyControlBody.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireSleepReason : std::uint8_t { displaySleep, systemSleep, away };
enum class WireGoodbyeReason : std::uint8_t {
    quit, disconnect, roleChange, update, stoppedSharing, signingIn, signingOut, restarting
};

template <>
struct WireTokenTable<WireSleepReason> {
    using E = WireSleepReason;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::displaySleep, "displaySleep"}, {E::systemSleep, "systemSleep"}, {E::away, "away"}}};
};
template <>
struct WireTokenTable<WireGoodbyeReason> {
    using E = WireGoodbyeReason;
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{
        {{E::quit, "quit"}, {E::disconnect, "disconnect"}, {E::roleChange, "roleChange"}, {E::update, "update"},
         {E::stoppedSharing, "stoppedSharing"}, {E::signingIn, "signingIn"}, {E::signingOut, "signingOut"},
         {E::restarting, "restarting"}}};
};

/// Whether the computer's overlay is shown.
struct OverlayState {
    static constexpr MessageKind kind = MessageKind::overlayState;
    bool visible = false;

    void write(ObjectFields& fields) const;
    static OverlayState read(FieldReader& reader);
    friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

/// Whether this machine's screen is locked.
struct LockState {
    static constexpr MessageKind kind = MessageKind::lockState;
    bool locked = false;

    void write(ObjectFields& fields) const;
    static LockState read(FieldReader& reader);
    friend bool operator==(const LockState&, const LockState&) = default;
};

/// Whether the computer's screen is locked and whether its picture keeps coming meanwhile.
struct ComputerLockState {
    static constexpr MessageKind kind = MessageKind::computerLockState;
    bool locked = false;
    /// Written only when true.
    bool pictureContinues = false;

    void write(ObjectFields& fields) const;
    static ComputerLockState read(FieldReader& reader);
    friend bool operator==(const ComputerLockState&, const ComputerLockState&) = default;
};

/// Either end is going to sleep. An unknown reason reads as none and is reported.
struct SleepNotice {
    static constexpr MessageKind kind = MessageKind::sleepNotice;
    std::optional<WireSleepReason> reason;

    void write(ObjectFields& fields) const;
    static SleepNotice read(FieldReader& reader);
    friend bool operator==(const SleepNotice&, const SleepNotice&) = default;
};

/// Either end is ending the session. An unknown reason reads as none and is reported.
struct GoodbyeNotice {
    static constexpr MessageKind kind = MessageKind::goodbyeNotice;
    std::optional<WireGoodbyeReason> reason;

    void write(ObjectFields& fields) const;
    static GoodbyeNotice read(FieldReader& reader);
    friend bool operator==(const GoodbyeNotice&, const GoodbyeNotice&) = default;
};

/// This end has woken.
struct WakeNotice : EmptyControlBody<WakeNotice, MessageKind::wakeNotice> {};
/// The display asks its computer to wake its screens.
struct WakeRequest : EmptyControlBody<WakeRequest, MessageKind::wakeRequest> {};
/// The computer asks the display to close the application.
struct AppCloseRequest : EmptyControlBody<AppCloseRequest, MessageKind::appCloseRequest> {};

}  // namespace ov::wire
