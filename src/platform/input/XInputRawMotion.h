#pragma once

#include "platform/input/RawMotionReading.h"
#include "ports/input/PointerDeviceMotion.h"

#include <memory>
#include <optional>
#include <string>

namespace ov {

class LogSink;

/// The pointing devices' own motion on an X server, read from XInput 2 raw motion events on a
/// connection of its own: a warp of the pointer (this program's, when it holds the pointer while a
/// computer takes its motion) makes no raw event, and a device pushed on at the screen's edge, where
/// the X server stops the pointer, still makes them. Motion is the devices' after the server's
/// pointer acceleration, as it would move the pointer; `RawMotionReading` says how each kind of
/// device is read.
///
/// Promises: `take` never waits (it reads what the server has sent and answers at once); every
/// pointing device the server has, or gains later, is read; a connection the server drops ends the
/// source quietly (`descriptor` then answers -1) without ending the program. Main thread only.
class XInputRawMotion final : public PointerDeviceMotion {
public:
    /// Opens the X display named (none: the one `DISPLAY` names) and asks it for raw motion; none,
    /// said once in `log`, when the display cannot be reached or has no XInput 2.
    static std::unique_ptr<XInputRawMotion> open(LogSink& log, const std::optional<std::string>& display = std::nullopt);
    ~XInputRawMotion() override;
    XInputRawMotion(const XInputRawMotion&) = delete;
    XInputRawMotion& operator=(const XInputRawMotion&) = delete;

    int descriptor() const override;
    std::optional<StageVector> take() override;

private:
    struct Connection;
    explicit XInputRawMotion(std::unique_ptr<Connection> connection);

    void readDevices();
    std::optional<StageVector> pointer() const;

    std::unique_ptr<Connection> connection_;
    RawMotionReading reading_;
};

} // namespace ov
