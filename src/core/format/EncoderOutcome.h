#pragma once

#include "core/common/HashCombine.h"
#include "core/format/CodecKind.h"
#include "core/format/TileVocabulary.h"

namespace ov {

/// Which encoder a display's stream ended up with, for the settings view.
struct EncoderOutcome {
    TileLayerReason reason = TileLayerReason::notOffered;
    CompressedCodec videoCodec = CompressedCodec::hevc;

    friend constexpr bool operator==(const EncoderOutcome&, const EncoderOutcome&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::EncoderOutcome> {
    std::size_t operator()(const ov::EncoderOutcome& o) const noexcept { return ov::hashValues(o.reason, o.videoCodec); }
};
