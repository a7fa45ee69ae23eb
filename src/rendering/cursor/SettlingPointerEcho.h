#pragma once

#include "core/concurrency/ClockService.h"
#include "core/input/LocalPointerEcho.h"
#include "rendering/MainScheduler.h"

#include <functional>
#include <memory>

namespace ov::rendering {

/// This machine's pointer echo over the picture, with a wake that calls `settled` once the pointer
/// has been still for 150 ms (one wake pending at a time). Main thread only.
class SettlingPointerEcho {
public:
    SettlingPointerEcho(ClockService& clock, MainScheduler& main);
    ~SettlingPointerEcho();
    SettlingPointerEcho(const SettlingPointerEcho&) = delete;
    SettlingPointerEcho& operator=(const SettlingPointerEcho&) = delete;

    std::function<void()> settled;

    void update(const std::optional<PointerEcho>& echo);
    bool isFollowingMotion() const noexcept { return echo_.isFollowingMotion(); }
    PointerMotion motion(const CursorPresence& presence, bool drawsCursor) const;
    CursorPresence shown(const CursorPresence& presence) const;
    std::optional<NormalizedPoint> reconciliation(const CursorPresence& presence, double pictureWidth,
                                                  double pictureHeight) const;
    void warped(NormalizedPoint to) noexcept { echo_.warped(to); }
    void end() noexcept { echo_.end(); }

private:
    void scheduleWake();

    LocalPointerEcho echo_;
    ClockService& clock_;
    MainScheduler& main_;
    bool isWakeScheduled_ = false;
    std::shared_ptr<SettlingPointerEcho*> self_;
};

} // namespace ov::rendering
