#pragma once

#include "ports/frame/DisplaySample.h"
#include "ports/stage/StageRecords.h"

#include <functional>
#include <optional>
#include <string>

namespace ov::rendering {

/// What the picture layer driver needs of the object that takes pictures for the screen: its
/// health, its failure reports and its two operations. Main thread only.
class PictureFeed {
public:
    virtual ~PictureFeed() = default;
    /// What the feed's state demands now; none when healthy.
    virtual std::optional<PresenterRecovery> recoveryNeeded() const = 0;
    virtual std::optional<std::string> failureDescription() const = 0;
    virtual void enqueue(const DisplaySample& sample) = 0;
    virtual void flush(bool removingImage) = 0;

    /// Called when a picture failed to reach the screen, with the failure's text when known.
    std::function<void(std::optional<std::string>)> decodeFailed;
    /// Called when the feed's need of a flush to go on changed.
    std::function<void()> flushRequirementChanged;
};

} // namespace ov::rendering
