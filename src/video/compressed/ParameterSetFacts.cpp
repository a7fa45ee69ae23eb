/*
 * Reads the cropped picture size, the profile and the level out of H.264 and HEVC sequence
 * parameter sets. The NAL header decides first whether a unit is such a set; the rest is then
 * unescaped and walked in bitstream order, many fields being read only to reach those behind them.
 * Where a field starts depends on the ones before it, so no read may be dropped or moved. Running
 * past the end is checked after the walk, before a result is returned.
 */
#include "video/compressed/ParameterSetFacts.h"

#include "video/compressed/BitReader.h"

namespace ov::video::ParameterSetFacts {

namespace {

// Consumes a scaling list without keeping it. Once next is 0 the remaining entries cost no bits: a
// first delta of -8 gives (8 - 8 + 256) % 256 = 0, and the whole list was one code.
void skipScalingList(BitReader& reader, int size) {
    int last = 8;
    int next = 8;
    for (int index = 0; index < size; ++index) {
        if (next != 0) {
            next = (last + reader.signedGolomb() + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

std::optional<SequenceFacts> h264Facts(std::span<const std::uint8_t> unit) {
    const auto payload = unescapedPayload(unit.subspan(1));
    BitReader reader(payload);
    SequenceFacts facts;
    facts.profile = reader.bits(8);
    reader.skip(8);
    facts.level = reader.bits(8);
    reader.unsignedGolomb();
    std::uint32_t chromaFormat = 1;
    bool separatePlanes = false;
    switch (facts.profile) {
    // Only these profiles carry the chroma format, bit depths and scaling lists; for others
    // chromaFormat stays 1, which is 4:2:0.
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        chromaFormat = reader.unsignedGolomb();
        if (chromaFormat == 3) {
            separatePlanes = reader.flag();
        }
        reader.unsignedGolomb();
        reader.unsignedGolomb();
        reader.skip(1);
        if (reader.flag()) {
            for (int list = 0; list < (chromaFormat == 3 ? 12 : 8) && !reader.overran(); ++list) {
                if (reader.flag()) {
                    skipScalingList(reader, list < 6 ? 16 : 64);
                }
            }
        }
        break;
    default: break;
    }
    reader.unsignedGolomb(); // log2_max_frame_num_minus4
    const auto orderType = reader.unsignedGolomb();
    if (orderType == 0) {
        reader.unsignedGolomb();
    } else if (orderType == 1) {
        reader.skip(1);
        reader.signedGolomb();
        reader.signedGolomb();
        const auto cycle = reader.unsignedGolomb();
        // The count comes from the stream, so a damaged unit could ask for billions of rounds; the
        // overrun check ends them.
        for (std::uint32_t index = 0; index < cycle && !reader.overran(); ++index) {
            reader.signedGolomb();
        }
    }
    reader.unsignedGolomb(); // max_num_ref_frames
    reader.skip(1);
    const auto widthInMacroblocks = std::int64_t{reader.unsignedGolomb()} + 1;
    const auto heightInMapUnits = std::int64_t{reader.unsignedGolomb()} + 1;
    const bool framesOnly = reader.flag();
    if (!framesOnly) {
        reader.skip(1);
    }
    reader.skip(1);
    std::int64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (reader.flag()) {
        cropLeft = reader.unsignedGolomb();
        cropRight = reader.unsignedGolomb();
        cropTop = reader.unsignedGolomb();
        cropBottom = reader.unsignedGolomb();
    }
    if (reader.overran() || chromaFormat > 3) {
        return std::nullopt;
    }
    const bool monochrome = chromaFormat == 0 || separatePlanes;
    const std::int64_t cropUnitX = monochrome ? 1 : (chromaFormat == 3 ? 1 : 2);
    const std::int64_t cropUnitY = (monochrome ? 1 : (chromaFormat == 1 ? 2 : 1)) * (framesOnly ? 1 : 2);
    facts.dimensions.width = widthInMacroblocks * 16 - cropUnitX * (cropLeft + cropRight);
    // Crops count in chroma units, doubled for field coding. With 4:2:0 frames, 68 map units give
    // 1088 rows and a bottom crop of 4 in units of 2 leaves 1080; with fields, 34 units and a crop
    // of 2 in units of 4 do the same.
    facts.dimensions.height = (framesOnly ? 1 : 2) * heightInMapUnits * 16 - cropUnitY * (cropTop + cropBottom);
    if (facts.dimensions.isEmpty()) {
        return std::nullopt;
    }
    return facts;
}

std::optional<SequenceFacts> hevcFacts(std::span<const std::uint8_t> unit) {
    if (unit.size() < 2) {
        return std::nullopt;
    }
    const auto payload = unescapedPayload(unit.subspan(2));
    BitReader reader(payload);
    reader.skip(4);
    const auto subLayers = static_cast<int>(reader.bits(3));
    reader.skip(1);
    SequenceFacts facts;
    reader.skip(3); // general_profile_space, general_tier_flag
    facts.profile = reader.bits(5);
    reader.skip(32 + 4 + 43 + 1);
    facts.level = reader.bits(8);
    std::vector<std::pair<bool, bool>> present(static_cast<std::size_t>(subLayers));
    for (auto& layer : present) {
        layer.first = reader.flag();
        layer.second = reader.flag();
    }
    // The flag pairs are padded to eight whenever there are any: with 2 sub-layers, 6 pairs or 12
    // bits follow.
    if (subLayers > 0) {
        reader.skip(2 * (8 - subLayers));
    }
    for (const auto& [profilePresent, levelPresent] : present) {
        if (profilePresent) {
            reader.skip(88);
        }
        if (levelPresent) {
            reader.skip(8);
        }
    }
    reader.unsignedGolomb(); // sps_seq_parameter_set_id
    const auto chromaFormat = reader.unsignedGolomb();
    if (chromaFormat == 3) {
        reader.skip(1);
    }
    // HEVC gives the size in luma samples, not macroblocks; only the cropping window is in chroma
    // units.
    std::int64_t width = reader.unsignedGolomb();
    std::int64_t height = reader.unsignedGolomb();
    if (reader.flag()) {
        const std::int64_t unitX = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
        const std::int64_t unitY = chromaFormat == 1 ? 2 : 1;
        const std::int64_t left = reader.unsignedGolomb();
        const std::int64_t right = reader.unsignedGolomb();
        const std::int64_t top = reader.unsignedGolomb();
        const std::int64_t bottom = reader.unsignedGolomb();
        width -= unitX * (left + right);
        height -= unitY * (top + bottom);
    }
    if (reader.overran() || chromaFormat > 3 || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    facts.dimensions = {width, height};
    return facts;
}

} // namespace

// The two codecs keep the type in different bits of the first byte: 0x67 gives 7 for H.264, 0x42
// gives 33 for HEVC.
std::optional<std::uint8_t> unitType(CompressedCodec codec, std::span<const std::uint8_t> unit) noexcept {
    if (unit.empty()) {
        return std::nullopt;
    }
    return codec == CompressedCodec::h264 ? static_cast<std::uint8_t>(unit[0] & 0x1F)
                                          : static_cast<std::uint8_t>((unit[0] >> 1) & 0x3F);
}

// An empty unit has no type and so matches neither constant, which is why h264Facts may drop the
// header byte unasked.
std::optional<SequenceFacts> sequenceFacts(CompressedCodec codec, std::span<const std::uint8_t> unit) {
    const auto type = unitType(codec, unit);
    if (codec == CompressedCodec::h264) {
        return type == h264SequenceType ? h264Facts(unit) : std::nullopt;
    }
    return type == hevcSequenceType ? hevcFacts(unit) : std::nullopt;
}

std::optional<SequenceFacts> sequenceFacts(CompressedCodec codec, const std::vector<std::vector<std::uint8_t>>& units) {
    for (const auto& unit : units) {
        // The first set found decides: if it can't be read the answer is none, and later sets
        // aren't tried.
        if (unitType(codec, unit) == (codec == CompressedCodec::h264 ? h264SequenceType : hevcSequenceType)) {
            return sequenceFacts(codec, unit);
        }
    }
    return std::nullopt;
}

} // namespace ov::video::ParameterSetFacts
