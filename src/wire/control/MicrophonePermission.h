#pragma once

#include "wire/control/EmptyControlBody.h"

namespace ov::wire {

/// The computer asks to use this machine's microphone.
struct MicrophonePermissionRequest
    : EmptyControlBody<MicrophonePermissionRequest, MessageKind::microphonePermissionRequest> {};
/// The computer gives its request for the microphone up.
struct MicrophonePermissionWithdrawal
    : EmptyControlBody<MicrophonePermissionWithdrawal, MessageKind::microphonePermissionWithdrawal> {};

}  // namespace ov::wire
