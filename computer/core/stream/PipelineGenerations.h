#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Generation.h"

#include <array>
#include <functional>
#include <string_view>

namespace ov {

using CaptureGeneration = Generation<GenerationSubject::CaptureConfiguration>;
using ConnectionGeneration = Generation<GenerationSubject::Connection>;

/// The generations a piece of picture work was started under.
struct GenerationStamp {
    CaptureGeneration capture;
    ConnectionGeneration connection;
    friend bool operator==(const GenerationStamp&, const GenerationStamp&) = default;
};

enum class GenerationVerdict { current, staleCapture, staleConnection };
template <>
struct EnumTokens<GenerationVerdict> {
    static constexpr std::array<std::string_view, 3> tokens{"current", "staleCapture", "staleConnection"};
};

/// The current generations of one picture stream. Stale work is recognised by these, never by
/// cancelling it: whatever was started under an older generation is counted and dropped.
struct PipelineGenerations {
    CaptureGeneration capture;
    ConnectionGeneration connection;

    ConnectionGeneration connectionReplaced() noexcept { return connection = connection.next(); }
    CaptureGeneration captureReconfigured() noexcept { return capture = capture.next(); }
    GenerationStamp stamp() const noexcept { return {capture, connection}; }
    GenerationVerdict verdict(const GenerationStamp& stamp) const noexcept {
        if (stamp.capture != capture) {
            return GenerationVerdict::staleCapture;
        }
        return stamp.connection != connection ? GenerationVerdict::staleConnection : GenerationVerdict::current;
    }

    friend bool operator==(const PipelineGenerations&, const PipelineGenerations&) = default;
};

/// A captured frame kept for later, with the capture generation it belongs to.
template <class Frame>
struct HeldFrame {
    Frame frame;
    CaptureGeneration generation;
    bool isReplay = false;

    HeldFrame retagged(CaptureGeneration newer) const { return {frame, newer, isReplay}; }
    HeldFrame asReplay() const { return {frame, generation, true}; }

    friend bool operator==(const HeldFrame&, const HeldFrame&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::GenerationStamp> {
    std::size_t operator()(const ov::GenerationStamp& s) const noexcept { return ov::hashValues(s.capture, s.connection); }
};
template <>
struct std::hash<ov::PipelineGenerations> {
    std::size_t operator()(const ov::PipelineGenerations& g) const noexcept {
        return ov::hashValues(g.capture, g.connection);
    }
};
