#include "app/UnaskedExit.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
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
    const std::lock_guard lock(hook().mutex);
    hook().quitInOrder = std::move(quitInOrder);
    hook().thread = std::this_thread::get_id();
}

UnaskedExit::~UnaskedExit() {
    const std::lock_guard lock(hook().mutex);
    hook().quitInOrder = nullptr;
}

} // namespace ov::app

// The process's `exit`, taken in hand before it starts its work. An exit handler would come too
// late: the handlers run last-registered first, and every static object made after the hook (a
// function's static on its first use, on any thread) would be destroyed before the quit, under
// threads that still use it. The program's own definition stands in for the C library's for every
// library it loads (the dynamic linker looks in the program first); without a hook, or on another
// thread, the C library's `exit` does the rest as usual. `main` returning does not come here.
extern "C" void exit(int status) noexcept {
    ov::app::atUnaskedExit();
    using ExitFunction = void (*)(int) noexcept;
    static const auto libraryExit = reinterpret_cast<ExitFunction>(::dlsym(RTLD_NEXT, "exit"));
    if (libraryExit == nullptr) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    libraryExit(status);
    __builtin_unreachable();
}
