#pragma once

#include "core/link/LinkKind.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The lines of the waiting screen: waiting for, testing, connecting, asleep, how to add this display.
namespace WaitingWording {

std::string title(const std::optional<std::string>& expectedComputerName);
std::string testingConnection();
std::string testingDetail(const std::optional<std::string>& computerName);
std::string addDisplayLine();
std::string getComputerAppLine();
/// The phone wording for an iPhone, the tablet wording for an iPad or a Mac.
std::string deviceLine(const std::string& name, DeviceKind device);
std::string connecting(const std::optional<std::string>& name);
std::string asleepTitle(const std::optional<std::string>& computerName);
std::string asleepDetail();

std::vector<std::string_view> keys();

} // namespace WaitingWording

} // namespace ov
