#pragma once

#include "app/ConnectEnvironment.h"
#include "app/assembly/InterfaceAssembly.h"
#include "app/assembly/LinkAssembly.h"
#include "app/assembly/ServicesAssembly.h"
#include "app/assembly/StageAssembly.h"
#include "core/display/PixelSize.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ov {
class DisplayFileSharing;
class StageBoard;
class SystemLogSink;
class UptimeClock;
} // namespace ov

namespace ov::app::assembly {

/// What the sessions' media are made from: the stage's and the windows' parts they report to.
struct MediaInputs {
    const ConnectEnvironment& environment;
    std::shared_ptr<SystemLogSink> log;
    std::shared_ptr<UptimeClock> clock;
    /// The I/O runtime.
    asio::any_io_executor pool;
    /// The main screen's size in pixels, which the compressed-video decoders are measured for.
    std::optional<PixelSize> mainScreen;
    std::shared_ptr<StageBoard> board;
    StageParts& stage;
    InterfaceParts& interface;
    /// Quits the program without asking, from any thread: what a computer's request to close the
    /// program does.
    std::function<void()> quitWithoutAsking;
};

/// The display's ports complete: the link's, and the sessions with their pictures, sound, files,
/// sleep and brightness. The file sharing runs; the role's services share it.
struct MediaParts {
    std::unique_ptr<InterfaceListWatching> interfaceList;
    DisplayPorts ports;
    /// The file sharing, which must outlive the role.
    std::shared_ptr<DisplayFileSharing> fileSharing;

    MediaParts();
    MediaParts(MediaParts&&) noexcept;
    MediaParts& operator=(MediaParts&&) noexcept;
    ~MediaParts();
};

/// Measures the decoders, reaches the sound server, makes what every session shares and starts
/// the file sharing, on the I/O runtime.
asio::awaitable<MediaParts> buildMedia(const ServiceParts& services, LinkParts link, MediaInputs inputs);

} // namespace ov::app::assembly
