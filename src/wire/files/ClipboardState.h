#pragma once

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

/// Whether the display shares its clipboard with the computer. Anything but "on" reads as
/// not sharing (an unrecognised token is reported as ignored).
struct ClipboardState {
    static constexpr MessageKind kind = MessageKind::clipboardState;

    bool isSharing = false;

    void write(ObjectFields& fields) const;
    static ClipboardState read(FieldReader& reader);

    friend bool operator==(const ClipboardState&, const ClipboardState&) = default;
};

}  // namespace ov::wire
