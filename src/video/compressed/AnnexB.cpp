/*
 * Splits start-code streams into NAL units, groups H.264 units into access units with length
 * prefixes, and turns length-prefixed units back into start-code form. cutH264 builds on nalUnits
 * and relies on it to return no empty unit. The spans from nalUnits point into the caller's
 * stream, which must outlive them, whereas cutH264 copies the bytes.
 */
#include "video/compressed/AnnexB.h"

namespace ov::video::AnnexB {

std::vector<std::span<const std::uint8_t>> nalUnits(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> units;
    const auto size = stream.size();
    // Positions just after each 00 00 01.
    std::size_t start = SIZE_MAX;
    std::size_t index = 0;
    // Written as an addition because size - 2 would wrap around for streams shorter than two
    // bytes.
    while (index + 2 < size) {
        if (stream[index] == 0 && stream[index + 1] == 0 && stream[index + 2] == 1) {
            // SIZE_MAX means no start code has been seen yet, so bytes before the first one are
            // ignored.
            if (start != SIZE_MAX) {
                auto end = index;
                while (end > start && stream[end - 1] == 0) {
                    --end; // trailing zeros belong to the next start code
                }
                if (end > start) {
                    units.push_back(stream.subspan(start, end - start));
                }
            }
            start = index + 3;
            index += 3;
        } else {
            ++index;
        }
    }
    if (start != SIZE_MAX && start < size) {
        units.push_back(stream.subspan(start));
    }
    return units;
}

std::vector<H264AccessUnit> cutH264(std::span<const std::uint8_t> stream) {
    std::vector<H264AccessUnit> units;
    H264AccessUnit current;
    bool hasSlice = false;
    // Only the last call can find no slice; units gathered since the previous picture are then
    // dropped. The reset also puts the moved-from object back into a known state.
    const auto flush = [&] {
        if (hasSlice) {
            units.push_back(std::move(current));
        }
        current = H264AccessUnit{};
        hasSlice = false;
    };
    for (const auto unit : nalUnits(stream)) {
        const auto type = unit[0] & 0x1F;
        const bool isSlice = type == 1 || type == 5;
        // The first macroblock number follows the one-byte header as an Exp-Golomb code, in which
        // 0 is the single bit 1, so testing the top bit is enough.
        const bool firstSliceOfPicture = isSlice && unit.size() > 1 && (unit[1] & 0x80) != 0;
        // Types 6 to 9 are SEI, SPS, PPS and delimiter. They belong to the next picture, so the
        // flush must precede storing the unit.
        if (hasSlice && ((type >= 6 && type <= 9) || firstSliceOfPicture)) {
            flush();
        }
        if (type == 7 || type == 8) {
            current.parameterSets.emplace_back(unit.begin(), unit.end());
        } else if (type != 9) {
            const auto length = static_cast<std::uint32_t>(unit.size());
            // Big-endian: a unit of 261 bytes gets the prefix 00 00 01 05.
            current.lengthPrefixed.push_back(static_cast<std::uint8_t>(length >> 24));
            current.lengthPrefixed.push_back(static_cast<std::uint8_t>(length >> 16));
            current.lengthPrefixed.push_back(static_cast<std::uint8_t>(length >> 8));
            current.lengthPrefixed.push_back(static_cast<std::uint8_t>(length));
            current.lengthPrefixed.insert(current.lengthPrefixed.end(), unit.begin(), unit.end());
        }
        if (isSlice) {
            hasSlice = true;
            current.isIDR = current.isIDR || type == 5;
        }
    }
    flush();
    return units;
}

void appendWithStartCode(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> unit) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
}

std::vector<std::uint8_t> fromLengthPrefixed(std::span<const std::uint8_t> accessUnit, std::uint8_t unitLengthSize) {
    std::vector<std::uint8_t> out;
    if (unitLengthSize < 1 || unitLengthSize > 4) {
        return out;
    }
    std::size_t position = 0;
    while (position < accessUnit.size()) {
        if (accessUnit.size() - position < unitLengthSize) {
            return {};
        }
        std::size_t length = 0;
        for (std::size_t index = 0; index < unitLengthSize; ++index) {
            length = (length << 8) | accessUnit[position + index];
        }
        position += unitLengthSize;
        // Comparing with the remaining bytes avoids the overflow that position + length could
        // cause. A failure discards the units already converted too.
        if (length > accessUnit.size() - position) {
            return {};
        }
        appendWithStartCode(out, accessUnit.subspan(position, length));
        position += length;
    }
    return out;
}

} // namespace ov::video::AnnexB
