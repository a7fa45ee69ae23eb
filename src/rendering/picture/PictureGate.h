#pragma once

#include "core/format/CodecKind.h"

#include <optional>

namespace ov::rendering {

/// Whether a picture may go to the picture layer: after a flush or a change of format only a
/// picture that decodes on its own is shown; a new format flushes the layer, keeping the image
/// when the codec stays the same.
struct PictureGate {
    struct Step {
        /// None: no flush; false: flush keeping the image; true: flush removing it.
        std::optional<bool> flushRemovingImage;
        bool admits = false;
        bool operator==(const Step&) const = default;
    };

    bool awaitsStandAloneSample = true;
    std::optional<CodecKind> shownCodec;

    Step admit(CodecKind codec, bool standsAlone, bool beginsNewFormat) noexcept;

    bool operator==(const PictureGate&) const = default;
};

} // namespace ov::rendering
