#pragma once

#include "core/common/EnumTokens.h"
#include "core/workspace/CaptureShortcut.h"
#include "core/workspace/ShortcutModifiers.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov::computer {

/// The keyboard usage of a capture key (letters, digits, F1 to F20); none for F21 to F24 and
/// "PrintScreen".
std::optional<std::uint16_t> keyboardUsage(const CaptureKey& key);
/// The computer's virtual key code of a capture key, through its keyboard usage.
std::optional<std::uint16_t> macKeyCode(const CaptureKey& key);
/// The first key, in the order of the key names, with that virtual key code.
std::optional<CaptureKey> captureKey(std::uint16_t macKeyCode);

/// The capture self-timer's range in whole seconds.
namespace CaptureTimer {
inline constexpr std::int64_t shortest = 1;
inline constexpr std::int64_t longest = 15;
constexpr std::int64_t clamped(std::int64_t seconds) noexcept {
    return seconds < shortest ? shortest : (seconds > longest ? longest : seconds);
}
} // namespace CaptureTimer

enum class CaptureShortcutVerdict : std::uint8_t { allowed, needsModifiers, voiceOver, sameAsOther };

/// Whether a newly recorded capture shortcut is accepted: not one already in use, and held with
/// enough modifiers (F13 to F20 need none) that are not the screen reader's.
CaptureShortcutVerdict verdict(const CaptureShortcut& shortcut, const std::vector<CaptureShortcut>& among);

/// The shortcuts the window tools use, which a capture shortcut must not shadow: the four snap
/// letters, picture in picture, display control, closing the display's application, and the nine
/// workspace digits.
std::vector<CaptureShortcut> windowRowKeys(ShortcutModifiers snap, ShortcutModifiers picture,
                                           ShortcutModifiers control, ShortcutModifiers workspaces);

/// One of the system's own screenshot shortcuts.
bool isMacSystemKey(const CaptureShortcut& shortcut);

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::CaptureShortcutVerdict> {
    static constexpr std::array<std::string_view, 4> tokens{"allowed", "needsModifiers", "voiceOver", "sameAsOther"};
};
