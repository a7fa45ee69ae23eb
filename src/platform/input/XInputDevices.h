#pragma once

// What the program's own XInput 2 readers ask of an X connection before they select events: the
// extension's opcode, and which devices are the server's XTest devices (whose events programs
// post, no person makes).

#include <optional>

struct _XDisplay; // Xlib's Display

namespace ov::xinput {

/// XInput's major opcode, which its events carry, when the server speaks version 2.2 or later of
/// it (raw events reach every client that asks); none otherwise.
std::optional<int> opcodeOfVersion22(_XDisplay* x);

/// Whether `device` is one of the server's XTest devices (it has the "XTEST Device" property).
bool isTestDevice(_XDisplay* x, int device);

} // namespace ov::xinput
