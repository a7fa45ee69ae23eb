#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The words of file sharing with computers and of the question asked when a computer wants this
/// machine's files. Every call looks its text up again.
namespace DisplayFilesWording {

std::string groupTitle();
std::string shareTitle();
std::string shareCaption();
std::string externalDisksTitle();
std::string allowedComputersTitle();
std::string noComputers();
/// An allowed computer's row caption: its key's fingerprint.
std::string allowedComputerCaption(const std::string& fingerprint);
std::string removeTitle();
std::string approvalTitle(const std::string& computer);
/// Names the external disks too when they are shared.
std::string approvalMessage(bool includesExtraPlaces);
std::string answerShareTitle();
std::string answerDontShareTitle();

std::vector<std::string_view> keys();

} // namespace DisplayFilesWording

} // namespace ov
