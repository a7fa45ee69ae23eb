#include "rendering/qt/SurfacePainter.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ov::rendering::surface_painter_test
