#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/SoundFormat.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <variant>

namespace ov {

/// What to do with one captured chunk of a display's sound.
struct SoundChunkDecision {
    struct Send {
        bool isDiscontinuous = false; ///< the first sound after a silence mark
        friend constexpr bool operator==(const Send&, const Send&) = default;
    };
    struct MarkSilence {
        friend constexpr bool operator==(const MarkSilence&, const MarkSilence&) = default;
    };
    struct Skip {
        friend constexpr bool operator==(const Skip&, const Skip&) = default;
    };

    std::variant<Send, MarkSilence, Skip> value;

    static constexpr SoundChunkDecision send(bool isDiscontinuous) noexcept { return {Send{isDiscontinuous}}; }
    static constexpr SoundChunkDecision markSilence() noexcept { return {MarkSilence{}}; }
    static constexpr SoundChunkDecision skip() noexcept { return {Skip{}}; }

    friend constexpr bool operator==(const SoundChunkDecision&, const SoundChunkDecision&) = default;
};

/// Turns long silence into one silence mark instead of a stream of silent packets; pauses shorter
/// than `markAfter` travel as ordinary sound.
class SoundSilenceDetector {
public:
    static constexpr TimeSpan markAfter = TimeSpan::milliseconds(200);

    explicit SoundSilenceDetector(const SoundFormat& format) noexcept;

    SoundChunkDecision chunk(int frames, bool isSilent) noexcept;
    /// The capture stops: true when a silence mark must still be sent.
    bool stop() noexcept;

    bool isMarked() const noexcept { return isMarked_; }

    friend bool operator==(const SoundSilenceDetector&, const SoundSilenceDetector&) = default;
    std::size_t hash() const noexcept { return hashValues(isMarked_, markFrames_, zeroFrames_); }

private:
    bool isMarked_ = false;
    std::int64_t markFrames_ = 0;
    std::int64_t zeroFrames_ = 0;
};

} // namespace ov

template <>
struct std::hash<ov::SoundChunkDecision> {
    std::size_t operator()(const ov::SoundChunkDecision& d) const noexcept {
        const auto* send = std::get_if<ov::SoundChunkDecision::Send>(&d.value);
        return ov::hashValues(d.value.index(), send != nullptr && send->isDiscontinuous);
    }
};
template <>
struct std::hash<ov::SoundSilenceDetector> {
    std::size_t operator()(const ov::SoundSilenceDetector& d) const noexcept { return d.hash(); }
};
