#pragma once

#include "core/common/HashCombine.h"
#include "core/time/WallClockDate.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace ov {

/// When the application was first seen and whether the review request is settled.
struct ReviewPromptRecord {
    std::optional<WallClockDate> firstSeen;
    bool isFinished = false;

    friend bool operator==(const ReviewPromptRecord&, const ReviewPromptRecord&) = default;
};

/// Keys "firstSeen" (left out when absent) and "isFinished" (required).
void to_json(nlohmann::json& json, const ReviewPromptRecord& value);
void from_json(const nlohmann::json& json, ReviewPromptRecord& value);

/// When the request to rate the product may be shown: 14 days after the first use, until settled.
struct ReviewPrompt {
    ReviewPrompt() = delete;

    static constexpr double delay = 1'209'600.0; ///< seconds
    /// The product's page on the review site; none until the product has one.
    static inline const std::optional<std::string> reviewAddress = std::nullopt;

    static std::optional<WallClockDate> firstUse(const ReviewPromptRecord& record) { return record.firstSeen; }
    /// A first use in the future gives a negative span and no request.
    static bool isShown(const ReviewPromptRecord& record, WallClockDate now) {
        if (record.isFinished || !record.firstSeen) {
            return false;
        }
        return now.secondsSince(*record.firstSeen) >= delay;
    }
};

/// The computer role's store of the review-prompt record.
class ReviewPromptStore {
public:
    virtual ~ReviewPromptStore() = default;
    /// None when nothing was stored yet.
    virtual asio::awaitable<std::optional<ReviewPromptRecord>> load() = 0;
    virtual asio::awaitable<void> save(ReviewPromptRecord record) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::ReviewPromptRecord> {
    std::size_t operator()(const ov::ReviewPromptRecord& r) const noexcept { return ov::hashValues(r.firstSeen, r.isFinished); }
};
