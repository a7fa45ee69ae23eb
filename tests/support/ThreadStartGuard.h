#pragma once

#include <initializer_list>
#include <string_view>

namespace ov::testing {

/// Makes each test of this program that starts a thread fail, unless the test is written in one of
/// `threadedFiles` (paths below tests/, as the suite's THREADED_FILES list them in `listedIn`).
/// Only those files are compiled into the suite's thread-sanitized build, so a test elsewhere that
/// starts threads would run without the race checks. Every thread start counts, whoever makes it:
/// our code, the standard library, a codec or a sound server's client library.
/// Returns true, for a namespace-scope initializer.
bool guardThreadStarts(std::string_view suite, std::string_view listedIn,
                       std::initializer_list<std::string_view> threadedFiles);

/// How many threads the program has started so far.
unsigned long threadStartsSoFar() noexcept;

} // namespace ov::testing
