#include "support/ThreadStartGuard.h"

#include <atomic>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

namespace {

std::atomic<unsigned long> threadsStarted{0};

using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

} // namespace

// Clang links its sanitizers' runtime into the program, where this definition replaces the
// runtime's own pthread_create; the runtime still offers it under this name. (gcc's runtime is a
// shared library: its pthread_create is the next definition after the program's.)
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

// The program's own definition comes first in the dynamic linker's search, so every start of a
// thread lands here, from our objects and from the shared libraries alike; it counts the start and
// hands it on to the sanitizer's, which records the thread (without it the leak checker would not
// scan the thread's stack), or else to the C library's.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept {
    static const auto next = __interceptor_pthread_create != nullptr
                                 ? &__interceptor_pthread_create
                                 : reinterpret_cast<ThreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
    threadsStarted.fetch_add(1, std::memory_order_relaxed);
    return next(thread, attributes, start, argument);
}

namespace ov::testing {
namespace {

class ThreadStartGuard final : public ::testing::EmptyTestEventListener {
public:
    ThreadStartGuard(std::string_view suite, std::string_view listedIn, std::initializer_list<std::string_view> files)
        : suite_(suite), listedIn_(listedIn), files_(files.begin(), files.end()) {}

    void OnTestStart(const ::testing::TestInfo&) override { atStart_ = threadStartsSoFar(); }

    // A failure added here still belongs to the test that just ended.
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const unsigned long started = threadStartsSoFar() - atStart_;
        if (started == 0 || isListed(test.file())) {
            return;
        }
        ADD_FAILURE_AT(test.file(), test.line())
            << test.test_suite_name() << "." << test.name() << " started " << started
            << " thread(s), but its file is not among " << suite_ << "'s THREADED_FILES in " << listedIn_
            << ": list it there, so that the thread sanitizer runs it.";
    }

private:
    // Test files are named as the compiler was given them: below tests/, after a folder of any depth.
    bool isListed(std::string_view file) const {
        for (const std::string& listed : files_) {
            if (file.ends_with(listed) &&
                (file.size() == listed.size() || file[file.size() - listed.size() - 1] == '/')) {
                return true;
            }
        }
        return false;
    }

    std::string suite_;
    std::string listedIn_;
    std::vector<std::string> files_;
    unsigned long atStart_ = 0;
};

} // namespace

unsigned long threadStartsSoFar() noexcept { return threadsStarted.load(); }

bool guardThreadStarts(std::string_view suite, std::string_view listedIn,
                       std::initializer_list<std::string_view> threadedFiles) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadStartGuard(suite, listedIn, threadedFiles));
    return true;
}

} // namespace ov::testing
