#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ov {

/// Hands this program over to another copy of it (the one a move installed, say).
namespace BundleHandOff {

/// Starts, detached, a waiter that outlives this process (the closed command `OpenAfterExit`): it
/// looks every 0.2 s whether the process `pid` still exists and, once it does not, starts `program`
/// in this desktop session with `arguments`. Throws `SystemCommandError` when the waiter cannot be
/// started.
void open(const std::filesystem::path& program, std::int32_t afterProcessEnds,
          const std::vector<std::string>& arguments = {});

} // namespace BundleHandOff

} // namespace ov
