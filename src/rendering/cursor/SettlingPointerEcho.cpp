/*
 * Stamps pointer updates with the clock's time, passes them to the echo model and posts a
 * main-queue wake for the moment the model expects to settle. Queries go to the same model with
 * the current time, so their answers can change between updates.
 */
#include "rendering/cursor/SettlingPointerEcho.h"

namespace ov::rendering {

// The shared cell holds this object's address. Wakes keep it weakly and the destructor nulls it,
// so a wake that fires after destruction returns without touching the object.
SettlingPointerEcho::SettlingPointerEcho(ClockService& clock, MainScheduler& main)
    : clock_(clock), main_(main), self_(std::make_shared<SettlingPointerEcho*>(this)) {}

SettlingPointerEcho::~SettlingPointerEcho() { *self_ = nullptr; }

void SettlingPointerEcho::update(const std::optional<PointerEcho>& echo) {
    if (!echo) {
        echo_.end();
        return;
    }
    echo_.moved(*echo, clock_.now());
    scheduleWake();
}

PointerMotion SettlingPointerEcho::motion(const CursorPresence& presence, bool drawsCursor) const {
    return echo_.motion(presence, drawsCursor, clock_.now());
}

CursorPresence SettlingPointerEcho::shown(const CursorPresence& presence) const {
    return echo_.shown(presence, clock_.now());
}

std::optional<NormalizedPoint> SettlingPointerEcho::reconciliation(const CursorPresence& presence, double pictureWidth,
                                                                   double pictureHeight) const {
    return echo_.reconciliation(presence, pictureWidth, pictureHeight, clock_.now());
}

void SettlingPointerEcho::scheduleWake() {
    const auto settlesAt = echo_.settlesAt();
    // Moves made while a wake is pending don't post another; the pending one checks on firing
    // whether the pointer still moves and, if so, schedules the rest of the wait.
    if (isWakeScheduled_ || !settlesAt) {
        return;
    }
    isWakeScheduled_ = true;
    std::weak_ptr<SettlingPointerEcho*> weak = self_;
    main_.postAfter(*settlesAt - clock_.now(), [weak] {
        const auto self = weak.lock();
        if (!self || *self == nullptr) {
            return;
        }
        SettlingPointerEcho& echo = **self;
        // Must be cleared before scheduleWake is called below, which returns at once while the
        // flag is set.
        echo.isWakeScheduled_ = false;
        if (echo.echo_.isMoving(echo.clock_.now())) {
            echo.scheduleWake();
        } else if (echo.settled) {
            echo.settled();
        }
    });
}

} // namespace ov::rendering
