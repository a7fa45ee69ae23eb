#pragma once

#include "app/ConnectEnvironment.h"
#include "app/RoleApplication.h"
#include "app/assembly/StageAssembly.h"
#include "platform/store/PreferencesSuite.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace ov {
class DisplayFileSharing;
class JsonDocumentSettingsStore;
class SystemLogSink;
class UpdateService;
class UptimeClock;
} // namespace ov

namespace ov::app {
class SessionEndReasons;
}

namespace ov::app::assembly {

/// What the role's own services are made from.
struct ServicesInputs {
    const ConnectEnvironment& environment;
    std::shared_ptr<SystemLogSink> log;
    std::shared_ptr<UptimeClock> clock;
    /// The I/O runtime.
    asio::any_io_executor pool;
    /// The analytics and the folder opener the services share with the stage.
    StageParts& stage;
    /// Follows logind's word on the session's end from now on.
    SessionEndReasons& quitReasons;
    /// Ends the program without asking, from any thread (the relaunch's quit).
    std::function<void()> quitWithoutAsking;
};

/// The program's own services: its suite of stores, the settings and the role's services as far as
/// they stand before the link and the sessions are made.
struct ServiceParts {
    PreferencesSuite suite;
    std::shared_ptr<JsonDocumentSettingsStore> settings;
    ApplicationServices services;
};

/// The settings, the remembered computers, the power service, the login item, the log's services,
/// the application state (loaded from the settings), the relaunch and the build's versions. On the
/// I/O runtime.
asio::awaitable<ServiceParts> buildServices(ServicesInputs inputs);

/// What the settings facades reach of this machine, made once the sessions are assembled.
struct HostServicesInputs {
    asio::any_io_executor pool;
    std::shared_ptr<UptimeClock> clock;
    std::shared_ptr<SystemLogSink> log;
    StageParts& stage;
    std::shared_ptr<DisplayFileSharing> files;
    std::shared_ptr<UpdateService> updates;
    std::shared_ptr<ApplicationMover> applicationMover;
};

/// The role's services completed with this machine's: the system settings and events, the
/// permissions, desktop input, the link-local services, the account reader, the file sharing,
/// the updates and the move into the install tree.
ApplicationServices withHostServices(ApplicationServices services, HostServicesInputs inputs);

} // namespace ov::app::assembly
