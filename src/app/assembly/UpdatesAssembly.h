#pragma once

#include "app/ConnectEnvironment.h"
#include "core/concurrency/MainQueue.h"
#include "ui/shell/ConnectMoveOffer.h"

#include <functional>
#include <memory>
#include <string>

namespace ov {
class ApplicationMover;
class LogSink;
class LoginItemService;
class UpdateService;
} // namespace ov

namespace ov::app::assembly {

/// The program's own place and updates: the update port, the move into this user's install tree,
/// the login item and the move offer's memory.

/// The feed of the manifest, checked and installed by this program's own engine. `quitForUpdate`
/// is called (from any thread) once the engine has arranged the relaunch after this program ends;
/// the engine reports to `main`, which must outlive the service.
std::shared_ptr<UpdateService> updateService(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log,
                                             MainQueue& main, std::function<void()> quitForUpdate);

/// The move of a copy run from elsewhere into this user's install tree; none when this program's
/// own file or its manifest is unknown. `quitWithoutAsking` ends this copy once the moved one is
/// set to open.
std::shared_ptr<ApplicationMover> applicationMover(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log,
                                                   std::function<void()> quitWithoutAsking);

/// Open at login for this executable: offered only when the program runs from its installed place.
std::shared_ptr<LoginItemService> loginItem(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log);

/// The move offer's memory: "moveToApplicationsDeclined" in this program's own defaults.
ui::ConnectMoveOffer::Memory moveOfferMemory(const std::string& identifier);

} // namespace ov::app::assembly
