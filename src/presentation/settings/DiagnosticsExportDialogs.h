#pragma once

#include "ports/system/Diagnostics.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ov::presentation {

/// The pieces of interface around a diagnostics export, given to the Advanced view model so that it
/// runs without windows: a question for the archive's location and the report of a failed export;
/// and beside them the word that the log files could not be shown, saying where they are. Each is
/// called on the main thread and answers through its callback there, once.
struct DiagnosticsExportDialogs {
    /// Asks where the archive goes; the answer is none when the user cancelled.
    std::function<void(std::function<void(std::optional<std::filesystem::path>)> answer)> chooseDestination;
    /// Tells the user that writing the archive to the location failed, and why; `dismissed` once they
    /// closed it.
    std::function<void(const std::filesystem::path& destination, DiagnosticsWriteProblem problem,
                       std::function<void()> dismissed)>
        reportFailure;
    /// Tells the user that no file manager showed the log files, and the folder that holds them;
    /// `dismissed` once they closed it. None: nothing is said.
    std::function<void(const std::filesystem::path& folder, std::function<void()> dismissed)> reportLogsNotShown;
    /// The same word for the autostart folder, when nothing showed the login items (the General
    /// page's button). None: nothing is said.
    std::function<void(const std::filesystem::path& folder)> reportAutostartFolderNotShown;
};

/// How the window's save panel for a diagnostics archive is set up: its message, the title of its
/// confirming button, the name it suggests (the program's name and the word for diagnostics, without
/// an extension), the one file type it allows ("zip") and that it may create folders. It sets no
/// starting folder.
struct DiagnosticsSavePanelSetup {
    std::string message;
    std::string prompt;
    std::string suggestedName;
    std::string allowedExtension;
    bool canCreateFolders = true;

    static DiagnosticsSavePanelSetup standard();

    friend bool operator==(const DiagnosticsSavePanelSetup&, const DiagnosticsSavePanelSetup&) = default;
};

} // namespace ov::presentation
