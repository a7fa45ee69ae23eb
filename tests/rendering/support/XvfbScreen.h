#pragma once

// A virtual X server of a test's own, screenshots of it (read from `xwd`, saved as PNG) and two test
// pictures: the screen tests of the video surfaces and of the stage windows share them.

#include "ports/frame/PixelBuffer.h"
#include "rendering/support/SolidPng.h"
#include "ports/testing/OwnedPicture.h"
#include "ports/stage/StageSurface.h"
#include "wire/media/WireColourTags.h"

#include <png.h>

#include <array>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ov::xvfbtest {

/// A program on the PATH, or empty.
inline std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = rest.find(':', start);
        const std::string folder = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

/// An X server of its own for this test on a free display number, stopped when the test ends.
/// The server picks the number itself and tells it through a pipe (-displayfd), so tests that
/// start servers at the same moment in several processes never share one.
class VirtualScreen {
public:
    /// `size` as Xvfb takes it: width x height x depth; `options` go to the server besides (say
    /// "-extension XTEST", a server without that extension).
    bool start(const std::string& xvfb, const std::string& size = "1280x720x24",
               const std::vector<std::string>& options = {}) {
        // Servers started at the same moment may reach for one number; the one that loses ends
        // before it listens, and a second start picks another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce(xvfb, size, options)) {
                return true;
            }
        }
        return false;
    }

private:
    bool startOnce(const std::string& xvfb, const std::string& size, const std::vector<std::string>& options) {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return false;
        }
        constexpr int numberFd = 3;
        std::vector<std::string> args{xvfb, "-displayfd", std::to_string(numberFd), "-screen", "0", size,
                                      "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], numberFd);
        const int failed = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (failed != 0) {
            pid_ = -1;
            close(pipeEnds[0]);
            return false;
        }
        // The number arrives as one line once the server listens; bounded wait.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{pipeEnds[0], POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char chunk[16];
            const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
            if (got <= 0) {
                break;  // the server ended before it listened
            }
            number.append(chunk, static_cast<std::size_t>(got));
        }
        close(pipeEnds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

public:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 40 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
    }
    ~VirtualScreen() { stop(); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

/// The whole screen as `xwd` dumps it, turned into BGRA rows.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
    std::array<int, 3> rgb(int x, int y) const {
        const std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {p[2], p[1], p[0]};
    }
};

inline std::optional<Screenshot> takeScreenshot(const std::string& xwd, const std::string& display, const std::string& file) {
    const std::string command = xwd + " -root -silent -display " + display + " -out " + file;
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    const auto field = [&](std::size_t index) -> std::uint32_t {
        const std::size_t at = index * 4;
        return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
               data[at + 3];
    };
    if (data.size() < 100) {
        return std::nullopt;
    }
    const std::uint32_t headerSize = field(0);
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    const std::uint32_t byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12);
    const std::uint32_t colours = field(19);
    const std::size_t offset = headerSize + colours * 12;
    // A 24-bit screen may be stored 3 bytes a pixel in lines padded to `bytesPerLine`.
    const std::size_t pixelBytes = bitsPerPixel / 8;
    if ((pixelBytes != 3 && pixelBytes != 4) || bytesPerLine < pixelBytes * static_cast<std::uint32_t>(width) ||
        data.size() < offset + static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height)) {
        return std::nullopt;
    }
    Screenshot shot{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = data.data() + offset + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * pixelBytes;
            std::uint8_t* out = shot.bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            // Least significant byte first: blue, green, red, pad; else the other way round.
            if (byteOrder == 0) {
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
            } else {
                out[0] = p[pixelBytes - 1], out[1] = p[pixelBytes - 2], out[2] = p[pixelBytes - 3];
                if (pixelBytes == 4) {
                    out[0] = p[3], out[1] = p[2], out[2] = p[1];
                }
            }
            out[3] = 255;
        }
    }
    return shot;
}

inline bool writePNG(const Screenshot& shot, const std::string& path) {
    png_image image = ov::rendering::test::pngImageOf(shot.width, shot.height, PNG_FORMAT_BGRA);
    return png_image_write_to_file(&image, path.c_str(), 0, shot.bgra.data(), 0, nullptr) != 0;
}

/// A PNG of an opaque red square, `side` pixels each way: a cursor image that stands out.
inline std::vector<std::uint8_t> redSquarePNG(int side) {
    return ov::rendering::test::solidPNG(PixelSize{side, side}, 255, 0, 0);
}

/// NV12 picture of eight vertical colour bars, tagged BT.709.
inline std::shared_ptr<ov::testing::OwnedPicture> barsPicture(PixelSize size) {
    auto picture = std::make_shared<ov::testing::OwnedPicture>(
        size, PixelLayout::nv12VideoRange,
        wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::sRGB,
                             wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left});
    const auto w = static_cast<std::size_t>(size.width);
    const auto h = static_cast<std::size_t>(size.height);
    const std::size_t chromaStride = picture->plane(1).stride;
    auto& luma = picture->bytes(0);
    auto& chroma = picture->bytes(1);
    // Video-range BT.709 values of white, yellow, cyan, green, magenta, red, blue, black.
    static constexpr std::array<std::array<int, 3>, 8> bars{{{235, 128, 128}, {219, 16, 138}, {188, 154, 16},
                                                             {173, 42, 26},   {78, 214, 230}, {63, 102, 240},
                                                             {32, 240, 118},  {16, 128, 128}}};
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const auto& bar = bars[x * 8 / w];
            luma[y * w + x] = static_cast<std::uint8_t>(bar[0]);
            if (y % 2 == 0 && x % 2 == 0) {
                chroma[(y / 2) * chromaStride + x] = static_cast<std::uint8_t>(bar[1]);
                chroma[(y / 2) * chromaStride + x + 1] = static_cast<std::uint8_t>(bar[2]);
            }
        }
    }
    return picture;
}

class SolidBgra final : public PixelBuffer {
public:
    SolidBgra(PixelSize size, std::array<std::uint8_t, 4> bgra) : size_(size), bytes_(static_cast<std::size_t>(size.width * size.height * 4)) {
        for (std::size_t i = 0; i < bytes_.size(); i += 4) {
            std::copy(bgra.begin(), bgra.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    PixelSize size() const override { return size_; }
    PixelLayout layout() const override { return PixelLayout::bgra; }
    std::size_t planeCount() const override { return 1; }
    Plane plane(std::size_t) const override {
        return {std::span<std::uint8_t>(const_cast<std::vector<std::uint8_t>&>(bytes_)), static_cast<std::size_t>(size_.width * 4)};
    }

private:
    PixelSize size_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace ov::xvfbtest
