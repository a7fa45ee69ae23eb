#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The counted words of the program's log lines ("1 router", "2 routers"); computers are counted
/// with `CommonWording::computerCount`. Every call looks its text up again.
namespace LogWording {

std::string hardwareAddressCount(std::int64_t count);
std::string ipAddressCount(std::int64_t count);
std::string subnetCount(std::int64_t count);
std::string routerCount(std::int64_t count);

std::vector<std::string_view> keys();

} // namespace LogWording

} // namespace ov
