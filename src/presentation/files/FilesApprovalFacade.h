#pragma once

#include "application/services/SnapshotFacade.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// A computer's request to use this machine's shared files.
struct FilesApprovalQuestion {
    /// The computer's proven identity key, as the sealed connection verified it.
    std::vector<std::uint8_t> computerKey;
    std::string computerName;
    /// The request reaches beyond the shared folders (external disks).
    bool includesExtraPlaces = false;

    friend bool operator==(const FilesApprovalQuestion&, const FilesApprovalQuestion&) = default;
};

/// The question to show now, or none, and the way back for the user's answer.
class FilesApprovalFacade : public SnapshotFacade<std::optional<FilesApprovalQuestion>> {
public:
    virtual asio::awaitable<void> answer(FilesApprovalQuestion question, bool allows) = 0;
};

} // namespace ov::presentation
