/*
 * Runs ffmpeg as a child process, collects its standard output and cuts it into single pictures,
 * as JPEG, YUYV or NV12. Each request starts from the same test source arguments and appends its
 * own output options. Raw formats are cut by a fixed picture size, JPEG by its end markers. A
 * failed run or an unexpected amount of output gives no pictures at all, not a partial list.
 */
#include "camera/testing/TestSourceFrames.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// POSIX leaves this declaration to the program; passing it on gives the child the same
// environment.
extern char** environ;

namespace ov::camera::testing {

namespace {

std::string sizeText(PixelSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Ends inside the output options, so callers must append the format and the output name; ffmpeg
// applies options to the file that follows them.
std::vector<std::string> source(PixelSize size, int count) {
    return {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=" + sizeText(size) + ":rate=30",
            "-frames:v", std::to_string(count)};
}

// Passes a failed run through as nullopt, and takes only exactly `count` whole pictures.
std::optional<std::vector<std::vector<std::uint8_t>>> split(const std::optional<std::vector<std::uint8_t>>& bytes,
                                                             std::size_t frameBytes, int count) {
    if (!bytes || bytes->size() != frameBytes * static_cast<std::size_t>(count)) {
        return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    for (int index = 0; index < count; ++index) {
        const auto* start = bytes->data() + frameBytes * static_cast<std::size_t>(index);
        frames.emplace_back(start, start + frameBytes);
    }
    return frames;
}

} // namespace

// The first word is the program, looked up on PATH, and no shell interprets the words. Only
// standard output is captured; error messages go where the parent's go.
std::optional<std::vector<std::uint8_t>> TestSourceFrames::run(const std::vector<std::string>& words) {
    int pipes[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes as
    // descriptor 1 does not carry the flag.
    if (::pipe2(pipes, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    std::vector<char*> arguments;
    for (const auto& word : words) {
        // These pointers borrow from `words`, which outlives the spawn call.
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, words.front().c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[1]);
    if (spawned != 0) {
        ::close(pipes[0]);
        return std::nullopt;
    }
    std::vector<std::uint8_t> output;
    std::uint8_t chunk[65536];
    // Read to the end before waiting: a child blocked on a full pipe would never exit. The end
    // comes only once every write end is closed, hence the parent closed its own above.
    for (;;) {
        const auto got = ::read(pipes[0], chunk, sizeof chunk);
        if (got > 0) {
            output.insert(output.end(), chunk, chunk + got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipes[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure too, and the output read so far is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

std::optional<std::vector<std::vector<std::uint8_t>>> TestSourceFrames::jpeg(PixelSize size, int count,
                                                                             const std::string& layout) {
    auto words = source(size, count);
    words.insert(words.end(), {"-c:v", "mjpeg", "-pix_fmt", layout, "-q:v", "3", "-f", "mjpeg", "-"});
    const auto bytes = run(words);
    if (!bytes) {
        return std::nullopt;
    }
    // A JPEG stream: each picture runs from its start marker to its end marker.
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t start = 0;
    for (std::size_t at = 0; at + 1 < bytes->size(); ++at) {
        // Coded JPEG data follows a literal 0xFF with a zero byte, so this pair does not occur
        // inside it. The cut falls after both bytes, where the next picture starts.
        if ((*bytes)[at] == 0xFF && (*bytes)[at + 1] == 0xD9) {
            frames.emplace_back(bytes->begin() + static_cast<std::ptrdiff_t>(start),
                                bytes->begin() + static_cast<std::ptrdiff_t>(at + 2));
            start = at + 2;
            ++at;
        }
    }
    if (frames.size() != static_cast<std::size_t>(count)) {
        return std::nullopt;
    }
    return frames;
}

std::optional<std::vector<std::vector<std::uint8_t>>> TestSourceFrames::yuyv(PixelSize size, int count) {
    auto words = source(size, count);
    words.insert(words.end(), {"-pix_fmt", "yuyv422", "-f", "rawvideo", "-"});
    // Two bytes a pixel: each has its own luma, and each pair shares one Cb and one Cr.
    return split(run(words), static_cast<std::size_t>(size.width * size.height * 2), count);
}

std::optional<std::vector<std::vector<std::uint8_t>>> TestSourceFrames::nv12(PixelSize size, int count,
                                                                             PixelSize raster,
                                                                             const std::string& layout) {
    auto words = source(size, count);
    // The same JPEG pictures as `jpeg`, decoded by ffmpeg and scaled to cover the raster, its centre kept.
    words.insert(words.end(), {"-c:v", "mjpeg", "-pix_fmt", layout, "-q:v", "3", "-f", "mjpeg", "-"});
    const auto pictures = run(words);
    if (!pictures) {
        return std::nullopt;
    }
    // A 640x360 picture for a 640x480 raster is first enlarged to about 853x480, then cropped to
    // the middle 640 columns.
    const std::string filter = "scale=" + sizeText(raster) + ":force_original_aspect_ratio=increase:out_range=tv," +
                               "crop=" + std::to_string(raster.width) + ":" + std::to_string(raster.height) +
                               ",format=nv12";
    // The JPEG stream goes through a file, so the second ffmpeg reads exactly the same bytes.
    char path[] = "/tmp/ov-camera-frames-XXXXXX";
    // mkstemp writes the chosen name into `path`, so it must be a writable array.
    const int file = ::mkstemp(path);
    if (file < 0) {
        return std::nullopt;
    }
    // A short write leaves `converted` empty, which ends as nullopt after the file is removed.
    const bool written = ::write(file, pictures->data(), pictures->size()) == static_cast<ssize_t>(pictures->size());
    ::close(file);
    std::optional<std::vector<std::uint8_t>> converted;
    if (written) {
        converted = run({"ffmpeg", "-nostdin", "-v", "error", "-f", "mjpeg", "-i", path, "-vf", filter, "-f", "rawvideo",
                         "-"});
    }
    ::unlink(path);
    // NV12 takes one and a half bytes a pixel: 640x480 gives 460800.
    return split(converted, static_cast<std::size_t>(raster.width * raster.height * 3 / 2), count);
}

} // namespace ov::camera::testing
