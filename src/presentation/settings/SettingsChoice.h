#pragma once

#include <cstdint>
#include <string>

namespace ov::presentation {

/// One entry of a settings picker: the value it stands for, its title and whether it may be chosen.
template <class ID> struct SettingsChoice {
    ID id;
    std::string title;
    bool isEnabled = true;

    friend bool operator==(const SettingsChoice&, const SettingsChoice&) = default;
};

/// How long a control's busy flag must have stayed set before its page shows a busy indicator; when
/// the flag clears the indicator goes at once, and the wait starts again each time the flag turns on.
namespace SettingsBusyDelay {
inline constexpr std::uint64_t nanoseconds = 250'000'000;
} // namespace SettingsBusyDelay

} // namespace ov::presentation
