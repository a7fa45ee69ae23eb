#pragma once

#include "core/peer/RememberedPeer.h"
#include "core/settings/ApplicationState.h"
#include "core/wake/WakeTarget.h"
#include "ports/input/DesktopControlApprovalStore.h"
#include "ports/store/PeerRecord.h"

#include <optional>
#include <vector>

namespace ov::testing {

/// Everything the stores keep in a defaults document besides the settings, as they read it back:
/// what the document tests and the stored documents fuzz target compare across a write and a read.
struct StoredDocumentContents {
    ApplicationState state;
    std::vector<PeerRecord> records;
    std::optional<RememberedPeer> lastComputer;
    std::vector<FilesApproval> files;
    std::vector<DesktopControlApproval> control;
    WakeTargets wake;

    friend bool operator==(const StoredDocumentContents&, const StoredDocumentContents&) = default;
};

} // namespace ov::testing
