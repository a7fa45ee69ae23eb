#pragma once

#include "core/updates/PanelBrightness.h"

#include <filesystem>
#include <vector>

namespace ov::app {

/// The acknowledgements the build wrote beside the program's manifest (cmake/Acknowledgements.cmake):
/// a JSON array of objects with "component", "licence" and "notice" texts. A missing or damaged file
/// gives none; an entry without a component or with a text that is not a string is left out, as is
/// everything past `maximumEntries`, and a notice longer than `maximumText` bytes is cut there (before
/// the character that byte belongs to, so the text stays whole UTF-8).
namespace AcknowledgementsFile {

inline constexpr const char* fileName = "orvane-acknowledgements.json";
inline constexpr std::size_t maximumEntries = 1000;
inline constexpr std::size_t maximumText = 64 * 1024;
/// The file is not read past this size.
inline constexpr std::uintmax_t maximumFileSize = 16 * 1024 * 1024;

std::vector<Acknowledgement> read(const std::filesystem::path& file);

} // namespace AcknowledgementsFile

} // namespace ov::app
