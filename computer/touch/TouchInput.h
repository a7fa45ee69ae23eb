#pragma once

#include "computer/touch/PenSample.h"
#include "computer/touch/PointerSample.h"
#include "computer/touch/ScrollSample.h"

#include <variant>
#include <vector>

namespace ov {

/// The input a touch display sends to a computer: pointer samples, one scroll step, one magnify
/// step or pen samples.
struct TouchInput {
    struct Pointer {
        std::vector<PointerSample> samples;
        bool operator==(const Pointer&) const = default;
    };
    struct Scroll {
        ScrollSample sample;
        bool operator==(const Scroll&) const = default;
    };
    struct Magnify {
        MagnifySample sample;
        bool operator==(const Magnify&) const = default;
    };
    struct Pen {
        std::vector<PenSample> samples;
        bool operator==(const Pen&) const = default;
    };

    std::variant<Pointer, Scroll, Magnify, Pen> value;

    static TouchInput pointer(std::vector<PointerSample> samples) { return {Pointer{std::move(samples)}}; }
    static TouchInput scroll(ScrollSample sample) { return {Scroll{sample}}; }
    static TouchInput magnify(MagnifySample sample) { return {Magnify{sample}}; }
    static TouchInput pen(std::vector<PenSample> samples) { return {Pen{std::move(samples)}}; }

    bool operator==(const TouchInput&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::TouchInput> {
    std::size_t operator()(const ov::TouchInput& input) const noexcept {
        std::size_t seed = ov::hashValues(input.value.index());
        std::visit(
            [&seed](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, ov::TouchInput::Pointer> || std::is_same_v<C, ov::TouchInput::Pen>) {
                    ov::hashInto(seed, c.samples.size());
                    for (const auto& s : c.samples) {
                        ov::hashInto(seed, s);
                    }
                } else {
                    ov::hashInto(seed, c.sample);
                }
            },
            input.value);
        return seed;
    }
};
