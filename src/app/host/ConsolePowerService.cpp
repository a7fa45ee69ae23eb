/*
 * Answers each power request with a fixed or freshly made value and keeps no state but a flag for
 * the log line.
 */
#include "app/host/ConsolePowerService.h"

#include "core/logging/LogSink.h"

namespace ov::app {

AsyncQueue<PowerEvent> ConsolePowerService::events() { return AsyncQueue<PowerEvent>(); }

asio::awaitable<ConsoleState> ConsolePowerService::consoleState() { co_return ConsoleState{}; }

asio::awaitable<PowerActivityToken> ConsolePowerService::beginActivity(PowerActivityKind kind) {
    // The exchange tests and sets in one step, so among holds begun together on several threads
    // just one logs.
    if (!hasSaidSo_.exchange(true)) {
        log_->info(LogCategory::power, "a " + std::string(toToken(kind)) +
                                           " hold is noted, but this program does not keep the machine awake");
    }
    co_return PowerActivityToken(Uuid::random());
}

asio::awaitable<void> ConsolePowerService::endActivity(PowerActivityToken) { co_return; }

asio::awaitable<void> ConsolePowerService::lightPanel() { co_return; }

} // namespace ov::app
