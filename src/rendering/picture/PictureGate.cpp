/*
 * Decides for each picture which flush must precede it and whether it is shown.
 */
#include "rendering/picture/PictureGate.h"

namespace ov::rendering {

PictureGate::Step PictureGate::admit(CodecKind codec, bool standsAlone, bool beginsNewFormat) noexcept {
    Step step;
    if (beginsNewFormat) {
        awaitsStandAloneSample = true;
        if (shownCodec && *shownCodec == codec) {
            step.flushRemovingImage = false;
        } else {
            shownCodec.reset();
            step.flushRemovingImage = true;
        }
    }
    // A new format has just set the wait, so its first picture passes only when it stands alone.
    if (standsAlone || !awaitsStandAloneSample) {
        awaitsStandAloneSample = false;
        shownCodec = codec;
        step.admits = true;
    }
    return step;
}

} // namespace ov::rendering
