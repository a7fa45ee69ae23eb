#pragma once

#include "application/session/PicturePipeline.h"
#include "application/session/SessionNeighbours.h"
#include "core/concurrency/ClockService.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogSink.h"
#include "core/session/ReconnectPolicy.h"
#include "ports/power/PowerService.h"

#include <memory>

namespace ov {

class PeerRecordStore;
class StageSurfaceProvider;
class PanelBrightnessControl;

/// The ports, hubs and options every display session is given; made once by the role assembly and
/// copied into each session. Absent services are features this display does not have.
struct DisplaySessionEnvironment {
    BuildVersions build;
    DeviceKind device = DeviceKind::mac;
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<PowerService> power;
    std::shared_ptr<PeerRecordStore> peerRecords;
    std::shared_ptr<StageSurfaceProvider> surfaces;
    std::shared_ptr<session::PicturePipelineMaker> pictures;
    std::shared_ptr<PanelBrightnessControl> brightness;
    std::shared_ptr<SessionMicrophoneHub> microphone;
    std::shared_ptr<SessionDeviceHub> camera;
    std::shared_ptr<SessionDesktopControl> desktopControl;
    std::shared_ptr<SessionComputerWake> computerWake;
};

} // namespace ov
