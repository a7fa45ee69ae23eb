#include "app/OlderCopyRule.h"

namespace ov::app {

asio::awaitable<OlderCopyOutcome> yieldToOlderCopy(RunningInstances& instances, TimeSpan endWait) {
    // Every awaited call is a statement of its own, its argument a named value (GCC 12 destroys a
    // temporary inside a co_await expression too early).
    const TimeSpan oneLook;
    const bool noneRuns = co_await instances.waitUntilNoOlderCopy(oneLook);
    if (noneRuns) {
        co_return OlderCopyOutcome::noneRuns;
    }
    const bool answered = co_await instances.bringOlderCopyForward();
    if (answered) {
        co_return OlderCopyOutcome::cameForward;
    }
    const bool ended = co_await instances.waitUntilNoOlderCopy(endWait);
    if (ended) {
        co_return OlderCopyOutcome::noneRuns;
    }
    const bool answeredLater = co_await instances.bringOlderCopyForward();
    co_return answeredLater ? OlderCopyOutcome::cameForward : OlderCopyOutcome::runsBeside;
}

} // namespace ov::app
