#include "app/OlderCopyRule.h"

namespace ov::app {

asio::awaitable<OlderCopyOutcome> yieldToOlderCopy(RunningInstances& instances, TimeSpan readyWait) {
    // Every awaited call is a statement of its own, its argument a named value (GCC 12 destroys a
    // temporary inside a co_await expression too early).
    const TimeSpan oneLook;
    const bool noneRuns = co_await instances.waitUntilNoOlderCopy(oneLook);
    if (noneRuns) {
        co_return OlderCopyOutcome::noneRuns;
    }
    // The copy that runs is asked at once; one that does not answer yet (it is still starting, or
    // it is quitting) is asked again after each look, until it answers, ends or `readyWait` passed.
    const TimeSpan look = TimeSpan::milliseconds(std::int64_t{250});
    TimeSpan waited;
    for (;;) {
        const bool answered = co_await instances.bringOlderCopyForward();
        if (answered) {
            co_return OlderCopyOutcome::cameForward;
        }
        if (waited >= readyWait) {
            co_return OlderCopyOutcome::notAnswered;
        }
        const bool ended = co_await instances.waitUntilNoOlderCopy(look);
        if (ended) {
            co_return OlderCopyOutcome::noneRuns;
        }
        waited += look;
    }
}

} // namespace ov::app
