/*
 * Polls the context in passes until one runs no handler.
 */
#include "core/concurrency/StepExecutor.h"

namespace ov {

std::size_t StepExecutor::runReady() {
    std::size_t total = 0;
    for (;;) {
        // Running out of work stops the context, and a stopped one runs nothing when polled.
        context_.restart();
        const std::size_t ran = context_.poll();
        if (ran == 0) {
            return total;
        }
        total += ran;
    }
}

} // namespace ov
