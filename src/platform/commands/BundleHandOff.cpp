/*
 * Packs the process id, program and arguments into one command and launches its invocation
 * detached, returning without waiting for the waiter to finish.
 */
#include "platform/commands/BundleHandOff.h"

#include "platform/commands/ProcessRun.h"
#include "ports/system/SystemCommand.h"

namespace ov::BundleHandOff {

void open(const std::filesystem::path& program, std::int32_t afterProcessEnds, const std::vector<std::string>& arguments) {
    ProcessRun::launchDetached(
        SystemCommand{SystemCommand::OpenAfterExit{afterProcessEnds, program, arguments}}.invocation());
}

} // namespace ov::BundleHandOff
