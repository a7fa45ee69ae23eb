#pragma once

#include <cstdio>
#include <string>

namespace ov::linklocaltest {

/// What a shell command printed on its standard output (empty when it could not be started): the
/// link-local tests read the kernel's view of their links with `ip` and `/proc`.
inline std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const auto count = fread(buffer, 1, sizeof buffer, pipe)) {
            text.append(buffer, count);
        }
        pclose(pipe);
    }
    return text;
}

} // namespace ov::linklocaltest
