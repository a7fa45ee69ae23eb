#pragma once

#include "app/RoleApplication.h"
#include "ports/stage/StageSurface.h"

#include <asio/any_io_executor.hpp>

#include <memory>

namespace ov::app {

/// How this program makes the session of each greeted computer, and what the display offers
/// computers in its greeting.
namespace SessionAssembly {

struct Inputs {
    asio::any_io_executor executor;
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<PowerService> power;
    std::shared_ptr<PeerRecordStore> peers;
    std::shared_ptr<StageSurfaceProvider> surfaces;
    StageBoard& board;
    BuildVersions build;
};

RoutedSessionMaker maker(Inputs inputs);
/// The features this display offers: only what it can serve here.
DisplayFeatureOffers offers();

} // namespace SessionAssembly

} // namespace ov::app
