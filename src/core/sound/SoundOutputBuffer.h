#pragma once

#include "core/peer/ProcessorArchitecture.h"

namespace ov {

/// Frames of the output device's I/O buffer: small on Apple silicon, larger on Intel.
struct SoundOutputBuffer {
    SoundOutputBuffer() = delete;

    static constexpr int appleSiliconFrames = 256;
    static constexpr int intelFrames = 1024;

    static constexpr int frames(ProcessorArchitecture architecture) noexcept {
        return architecture == ProcessorArchitecture::appleSilicon ? appleSiliconFrames : intelFrames;
    }
};

} // namespace ov
