/*
 * Passes a picture through or scales it to the raster, keeping one scaler for later calls.
 */
#include "ports/encoding/FrameEncoder.h"

#include "ports/frame/PixelBuffer.h"

namespace ov {

std::shared_ptr<PixelBuffer> EncoderInputScaling::pictureFor(std::shared_ptr<PixelBuffer> picture, PixelSize raster) {
    if (!picture || picture->size() == raster) {
        return picture;
    }
    if (!triedMaking_) {
        // Set before the maker runs, so a maker that yields nothing is not asked again for every
        // picture.
        triedMaking_ = true;
        if (maker_) {
            scaler_ = maker_();
        }
    }
    if (!scaler_) {
        return picture;
    }
    return scaler_->scaled(picture, raster);
}

} // namespace ov
