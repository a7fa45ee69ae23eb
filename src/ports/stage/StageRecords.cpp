#include "ports/stage/StageRecords.h"

#include <string_view>

std::size_t std::hash<ov::CursorImage>::operator()(const ov::CursorImage& image) const noexcept {
    const std::string_view png(reinterpret_cast<const char*>(image.pngData.data()), image.pngData.size());
    return ov::hashValues(png, image.pixelSize, ov::hashDouble(image.sizeInDisplay.width),
                          ov::hashDouble(image.sizeInDisplay.height), image.hotspot);
}
