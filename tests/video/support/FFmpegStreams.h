#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov::videotest {

/// Streams made by the ffmpeg command line, kept in a temporary folder for the test run.
class FFmpegStreams {
public:
    static std::filesystem::path folder() {
        // Removed when the test run ends: the reference pictures take over 100 MB.
        struct Folder {
            std::filesystem::path path = std::filesystem::temp_directory_path() / ("orvane-video-" + std::to_string(::getpid()));
            Folder() { std::filesystem::create_directories(path); }
            ~Folder() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        };
        static const Folder made;
        return made.path;
    }

    /// Runs the command (ffmpeg with its arguments); false when it failed or ffmpeg is missing.
    static bool run(const std::string& arguments) {
        return std::system(("ffmpeg -hide_banner -loglevel error -y " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    static std::vector<std::uint8_t> read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        if (!file) {
            return {};
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
        file.seekg(0);
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    /// The reference H.264 stream of 1920 x 1080 test pictures (`frames` of them, an IDR every 30)
    /// and its decoding to NV12 by the ffmpeg command line; none when ffmpeg cannot make them.
    struct Reference {
        std::vector<std::uint8_t> stream;
        std::vector<std::uint8_t> nv12;
    };
    static std::optional<Reference> h264Reference(int frames) {
        // Read once per run: the decoded pictures take 3 MB a frame.
        static std::map<int, std::optional<Reference>> made;
        if (const auto found = made.find(frames); found != made.end()) {
            return found->second;
        }
        return made[frames] = makeH264Reference(frames);
    }

private:
    static std::optional<Reference> makeH264Reference(int frames) {
        const auto stream = folder() / ("in-" + std::to_string(frames) + ".264");
        const auto decoded = folder() / ("in-" + std::to_string(frames) + ".nv12");
        if (!std::filesystem::exists(decoded)) {
            if (!run("-f lavfi -i testsrc2=size=1920x1080:rate=60 -frames:v " + std::to_string(frames) +
                     " -c:v libx264 -bf 0 -g 30 -pix_fmt yuv420p " + stream.string()) ||
                !run("-i " + stream.string() + " -f rawvideo -pix_fmt nv12 " + decoded.string())) {
                return std::nullopt;
            }
        }
        return Reference{read(stream), read(decoded)};
    }
};

} // namespace ov::videotest
