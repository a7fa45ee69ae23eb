#pragma once

#include "core/format/CodecKind.h"
#include "core/format/EncoderOutcome.h"
#include "core/format/FullColourAvailability.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogVerbosity.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/SettingValueTypes.h"
#include "core/time/BitRate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The Advanced tab's words: encoder and why a choice cannot be honoured, colour, frame-rate cap,
/// bit-rate limit, connection and listening port, display arrangement, stage layout, encryption
/// and diagnostics. Every call looks its text up again.
namespace AdvancedWording {

std::string header();
std::string resetToDefaultsTitle();
std::string awaitingDisplay();
std::string automaticTitle();
std::string portPlaceholder();
std::string encodingGroupTitle();
std::string encoderTitle();
std::string encoderCaption();
std::string encoderInfoLabel();
std::string colourTitle();
std::string frameRateCapTitle();
std::string compressedLevelsOnlyCaption();
std::string bitRateLimitTitle();
std::string transportGroupTitle();
std::string preferredConnectionTitle();
std::string portTitle();
std::string portCaption();
/// The accepted port range, 1024 to 65535, in plain digits.
std::string portRangeHint();
std::string lowLatencyTitle();
std::string lowLatencyCaption();
std::string keepsMotionSmoothTitle();
std::string keepsMotionSmoothCaption();
std::string displayGroupTitle();
std::string rememberArrangementTitle();
std::string forgetArrangementTitle();
std::string arrangementCaption();
std::string stageLayoutGroupTitle();
std::string stageLayoutTakesEffect();
std::string encryptionGroupTitle();
std::string encryptConnectionsTitle();
std::string encryptConnectionsInfoLabel();
std::string encryptConnectionsComputerExplanation();
std::string forgetTrustedDisplaysTitle();
std::string forgetTrustedDisplaysConfirmationTitle();
std::string forgetTrustedDisplaysConfirmationMessage();
std::string diagnosticsGroupTitle();
std::string statisticsOverlayTitle();
std::string menuStatisticsTitle();
std::string logLevelTitle();
std::string exportDiagnosticsTitle();
std::string exportMessage();
std::string exportPrompt();
/// The title of the window that chooses where the diagnostics go: the command that opened it.
std::string exportWindowTitle();
/// A diagnostics archive that could not be written: its file name and the folder's name.
std::string exportFailedMessage(std::string_view file, std::string_view folder);
/// Why it could not be written, in plain words, with what the person can do: this user may not write
/// in the folder, the disk is full, the disk is read-only, or another reason (told in the log).
std::string exportFailedNotPermitted();
std::string exportFailedDiskFull();
std::string exportFailedReadOnlyDisk();
std::string exportFailedOther();
std::string showLogsTitle();
/// When no file manager showed the logs: that they were not shown, and the folder they are in.
std::string logsNotShownMessage();
std::string logsFolderDetail(std::string_view folder);
std::string resetAllTitle();
std::string resetAllConfirmationTitle();
std::string resetAllConfirmationMessage();
std::string diagnosticsCaption();

std::string encoderName(EncoderPreference preference);
std::string encoderExplanation(EncoderPreference preference);
/// Why the chosen encoder cannot be honoured, followed by the codec running instead when there is one.
std::string encoderRestriction(const EncoderRestriction& restriction, EncoderPreference chosen,
                               const std::string& displayName, std::optional<CompressedCodec> runningInstead);
/// Only for the outcomes that say the BC7 pick itself was limited.
std::optional<std::string> bc7Caption(const EncoderOutcome& outcome, const std::string& displayName);
std::string thunderboltNotForTouch(const std::string& displayName);
std::string colourName(ColourMode mode);
std::string colourCaption(const std::optional<FullColourAvailability>& availability, EncoderPreference encoder,
                          const std::string& displayName);
std::string frameRateCapName(FrameRateCap cap, std::string_view locale);
std::string bitRateLimitValue(BitRate rate, std::string_view locale);
std::string preferredConnectionName(PreferredLinkClass link);
std::string portInUse(std::optional<std::uint16_t> port);
/// That the display does not listen: another program holds the fixed `port`.
std::string portTaken(std::uint16_t port);
std::string versionLabel(const std::string& macName);
std::string logLevelName(LogVerbosity verbosity);
std::string stageLayoutName(StageLayout layout);
std::string stageLayoutCaption(StageLayout layout, bool touch);
/// The caption, one blank, then when the change takes effect.
std::string stageLayoutFooter(StageLayout layout, bool touch);
std::string encryptConnectionsCaption(bool forComputer);

std::vector<std::string_view> keys();

} // namespace AdvancedWording

} // namespace ov
