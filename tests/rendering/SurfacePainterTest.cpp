#include "rendering/qt/SurfacePainter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace ov::rendering::surface_painter_test {
namespace {

TEST(SurfacePainter, onlyMesasSoftwareRenderersCountAsSoftware) {
    // Renderer strings as Mesa and the vendors' drivers report them; a hardware driver built on
    // LLVM must not be taken for llvmpipe.
    struct Case {
        const char* renderer;
        bool software;
    };
    for (const Case& c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"softpipe", true},
                          Case{"Software Rasterizer", true}, Case{"Mesa DRI swrast", true},
                          Case{"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
                          Case{"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
                          Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                          Case{"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false}, Case{"", false}}) {
        EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
    }
}

TEST(SurfacePainter, blockTexturesOnlyWithBptcAndAHardwareRendererUnlessForced) {
    // The switch forces the path under a software renderer, never without BPTC; an empty renderer
    // string (no answer from the driver) is not taken for hardware.
    struct Case {
        bool bptc;
        const char* renderer;
        bool forced;
        bool blocks;
    };
    for (const Case& c : {Case{true, "llvmpipe (LLVM 15.0.6, 256 bits)", false, false},
                          Case{true, "softpipe", false, false}, Case{true, "Mesa DRI swrast", false, false},
                          Case{true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, true},
                          Case{false, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false, false},
                          Case{true, "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
                          Case{false, "llvmpipe (LLVM 15.0.6, 256 bits)", true, false}, Case{true, "", false, false}}) {
        EXPECT_EQ(choosesBlockTextures(c.bptc, c.renderer, c.forced), c.blocks)
            << c.renderer << " bptc " << c.bptc << " forced " << c.forced;
    }
}

TEST(SurfacePainter, theSwitchIsOnOnlyWhenSetToOne) {
    for (const auto& [value, on] : {std::pair<const char*, bool>{"1", true}, {"0", false}, {"", false}, {"yes", false}}) {
        setenv("ORVANE_BLOCK_TEXTURES", value, 1);
        EXPECT_EQ(blockTexturesForced(), on) << value;
    }
    unsetenv("ORVANE_BLOCK_TEXTURES");
    EXPECT_FALSE(blockTexturesForced());
}

} // namespace
} // namespace ov::rendering::surface_painter_test
