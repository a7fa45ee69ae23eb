#include "app/UnaskedExit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace ov::app {
namespace {

struct Hook {
    std::mutex mutex;
    std::function<void()> quitInOrder;
    std::thread::id thread;
};

Hook& hook() {
    // Never destroyed: `exit` may run the handler after static objects are gone.
    static Hook* const only = new Hook;
    return *only;
}

void atUnaskedExit() {
    std::function<void()> quitInOrder;
    {
        const std::lock_guard lock(hook().mutex);
        if (!hook().quitInOrder || hook().thread != std::this_thread::get_id()) {
            return;
        }
        quitInOrder = std::exchange(hook().quitInOrder, nullptr);
    }
    quitInOrder();
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

UnaskedExit::UnaskedExit(std::function<void()> quitInOrder) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(atUnaskedExit); });
    const std::lock_guard lock(hook().mutex);
    hook().quitInOrder = std::move(quitInOrder);
    hook().thread = std::this_thread::get_id();
}

UnaskedExit::~UnaskedExit() {
    const std::lock_guard lock(hook().mutex);
    hook().quitInOrder = nullptr;
}

} // namespace ov::app
