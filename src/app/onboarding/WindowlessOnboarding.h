#pragma once

#include "application/onboarding/OnboardingFacade.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"

#include <asio/any_io_executor.hpp>

#include <memory>

namespace ov::app {

/// Stands in for the onboarding window while the program has none: whenever a first run shows a
/// step before the waiting step, it goes on as a person pressing Continue would (on the cable step
/// without a cable, by the network instead), so the display reaches the waiting step, is
/// advertised and finishes its onboarding with the first computer's picture. It says so once in
/// the log.
///
/// Threads: may be started from any thread; it subscribes to the facade and presses on the
/// facade's executor, and ends with the returned task.
class WindowlessOnboarding {
public:
    static Task<void> run(const asio::any_io_executor& executor, std::shared_ptr<OnboardingFacade> facade,
                          std::shared_ptr<LogSink> log);
};

} // namespace ov::app
