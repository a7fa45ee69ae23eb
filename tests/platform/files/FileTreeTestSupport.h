/*
 * Turns failures, disk contents and shell output into plain values that file tree tests can
 * compare. The helpers look at the disk through lstat, streams and directory iteration, so an
 * expectation does not rest on the code under test. The shell helpers build on one another: a path
 * is quoted, the command is run, and the checksum or time is cut out of its trimmed output.
 */
#pragma once

#include "platform/TemporaryFolder.h"
#include "ports/files/FileTreeFailure.h"
#include "ports/files/FileTreeRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ov::testing {

/// The outcome an operation on the file tree ends with: `ok`, or the failure it threw.
inline FileRequestOutcome outcomeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const FileTreeFailure& failure) {
        // Exceptions of other types pass through to the test.
        return failure.outcome();
    }
    return FileRequestOutcome::ok;
}

inline FilePath pathOf(const std::vector<std::string>& names) { return FilePath::make(names).value(); }

inline FileItemName nameOf(const std::string& name) { return FileItemName::make(name).value(); }

inline std::uint64_t inodeOf(const std::filesystem::path& path) {
    struct stat record {};
    // lstat looks at a symbolic link itself, not at its target. A failure is recorded against the
    // test and gives 0, so the caller runs on.
    if (::lstat(path.c_str(), &record) != 0) {
        ADD_FAILURE() << "lstat " << path;
        return 0;
    }
    return record.st_ino;
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    // Truncating an existing file keeps its inode, so a test can change an item without replacing
    // it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Every entry below `folder` (hidden ones too), as relative paths.
inline std::vector<std::string> entriesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path().lexically_relative(folder).string());
    }
    // Directory iteration has no fixed order; sorting lets two listings be compared directly.
    std::sort(entries.begin(), entries.end());
    return entries;
}

/// The standard output of a shell command, or none when it fails.
inline std::optional<std::string> commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (const auto count = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        output.append(buffer.data(), count);
    }
    // The pointer gives up the pipe first, so it is closed once, here, where the exit status can
    // be read.
    if (::pclose(pipe.release()) != 0) {
        return std::nullopt;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

inline bool hasTool(const std::string& tool) {
    return commandOutput("command -v " + tool + " >/dev/null 2>&1 && echo yes").value_or("") == "yes";
}

inline std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (const char character : path.string()) {
        // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote
        // and opens them again: a'b becomes 'a'\''b'.
        text += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return text + "'";
}

/// The SHA-256 of a file as `sha256sum` prints it.
inline std::string sha256sumOf(const std::filesystem::path& path) {
    const auto output = commandOutput("sha256sum " + quoted(path)).value_or("");
    return output.substr(0, output.find(' '));
}

/// A time `stat` prints as seconds with nine decimals, in nanoseconds.
inline std::int64_t statNanoseconds(const std::filesystem::path& path, const char* format) {
    const auto text = commandOutput(std::string("stat -c '") + format + "' " + quoted(path)).value_or("");
    const auto point = text.find('.');
    if (point == std::string::npos) {
        ADD_FAILURE() << "stat printed " << text;
        return 0;
    }
    const auto seconds = std::stoll(text.substr(0, point));
    auto fraction = std::stoll(text.substr(point + 1));
    // The sign comes from the text because whole seconds can lose it: "-0.000000001" parses to 0
    // seconds and fraction 1, and must give -1.
    return seconds * 1'000'000'000 + (text.front() == '-' ? -fraction : fraction);
}

} // namespace ov::testing
