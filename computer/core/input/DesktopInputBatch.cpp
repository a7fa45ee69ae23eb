#include "computer/core/input/DesktopInputBatch.h"

#include <algorithm>
#include <cstdint>

namespace ov {
namespace {

std::int32_t clampedSum(std::int32_t a, std::int32_t b) noexcept {
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, DesktopInputEvent::deltaLowerBound, DesktopInputEvent::deltaUpperBound));
}

} // namespace

void DesktopInputBatch::grow() {
    std::vector<std::optional<DesktopInputEvent>> larger(std::max<std::size_t>(ring_.size() * 2, portion));
    for (std::size_t index = 0; index < count_; ++index) {
        larger[index] = std::move(slot(index));
    }
    ring_ = std::move(larger);
    head_ = 0;
}

void DesktopInputBatch::append(const DesktopInputEvent& event) {
    if (count_ > 0) {
        const auto* move = std::get_if<DesktopInputEvent::Move>(&event.value());
        const auto* last = std::get_if<DesktopInputEvent::Move>(&slot(count_ - 1).value());
        if (move && last) {
            slot(count_ - 1) = DesktopInputEvent::Move{clampedSum(last->dx, move->dx), clampedSum(last->dy, move->dy)};
            return;
        }
    }
    if (count_ == ring_.size()) {
        grow();
    }
    ring_[(head_ + count_) % ring_.size()] = event;
    ++count_;
}

void DesktopInputBatch::take(std::vector<DesktopInputEvent>& into) {
    into.clear();
    const std::size_t taken = std::min(count_, portion);
    for (std::size_t index = 0; index < taken; ++index) {
        into.push_back(slot(index));
    }
    head_ = count_ == taken ? 0 : (head_ + taken) % ring_.size();
    count_ -= taken;
}

std::vector<DesktopInputEvent> DesktopInputBatch::take() {
    std::vector<DesktopInputEvent> taken;
    taken.reserve(std::min(count_, portion));
    take(taken);
    return taken;
}

void DesktopInputBatch::clear() noexcept {
    head_ = 0;
    count_ = 0;
}

std::vector<DesktopInputEvent> DesktopInputBatch::waiting() const {
    std::vector<DesktopInputEvent> events;
    events.reserve(count_);
    for (std::size_t index = 0; index < count_; ++index) {
        events.push_back(slot(index));
    }
    return events;
}

bool operator==(const DesktopInputBatch& a, const DesktopInputBatch& b) {
    if (a.count_ != b.count_) {
        return false;
    }
    for (std::size_t index = 0; index < a.count_; ++index) {
        if (a.slot(index) != b.slot(index)) {
            return false;
        }
    }
    return true;
}

} // namespace ov
