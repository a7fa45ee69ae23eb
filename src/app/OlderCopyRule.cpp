#include "app/OlderCopyRule.h"

#include <algorithm>

namespace ov::app {

asio::awaitable<OlderCopyOutcome> yieldToOlderCopy(RunningInstances& instances, ClockService& clock,
                                                   TimeSpan readyWait) {
    const auto deadline = clock.now() + readyWait;
    // Every awaited call is a statement of its own, its argument a named value (GCC 12 destroys a
    // temporary inside a co_await expression too early).
    const TimeSpan oneLook;
    const bool noneRuns = co_await instances.waitUntilNoOlderCopy(oneLook);
    if (noneRuns) {
        co_return OlderCopyOutcome::noneRuns;
    }
    // The copy that runs is asked at once; one that does not answer yet (it is still starting, or
    // it is quitting) is asked again after each look, until it answers, ends or the deadline passed.
    const TimeSpan look = TimeSpan::milliseconds(std::int64_t{250});
    for (;;) {
        const bool answered = co_await instances.bringOlderCopyForward();
        if (answered) {
            co_return OlderCopyOutcome::cameForward;
        }
        const auto now = clock.now();
        if (now >= deadline) {
            co_return OlderCopyOutcome::notAnswered;
        }
        const TimeSpan thisLook = std::min(look, deadline - now);
        const bool ended = co_await instances.waitUntilNoOlderCopy(thisLook);
        if (ended) {
            co_return OlderCopyOutcome::noneRuns;
        }
    }
}

} // namespace ov::app
