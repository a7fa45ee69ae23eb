#include "app/stage/StageAdapters.h"

#include "core/updates/ComputerRoleAvailability.h"

#include <fmt/format.h>

namespace ov::app {

asio::awaitable<void> LoggedComputerWake::wakeComputer(InstallationID computer) {
    log_->info(LogCategory::userInterface,
               fmt::format("waking computer {} from the stage is not offered here; nothing is sent", computer.description()));
    co_return;
}

} // namespace ov::app
