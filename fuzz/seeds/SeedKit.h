#pragma once
// What the seed writer's parts share: the corpus folder the seeds go to and the small helpers that
// lay out the targets' inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::seeds {

using Bytes = std::vector<std::uint8_t>;

class SeedFolder {
public:
    explicit SeedFolder(std::filesystem::path root) : root_(std::move(root)) {}

    void write(const std::string& target, const std::string& name, const Bytes& bytes) {
        const auto folder = root_ / target;
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / (name + ".bin"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + (folder / name).string());
        }
        ++counts_[target];
    }
    void report() const {
        for (const auto& [target, count] : counts_) {
            std::printf("%-26s %d seeds\n", target.c_str(), count);
        }
    }

private:
    std::filesystem::path root_;
    std::map<std::string, int> counts_;
};

inline void append(Bytes& out, std::span<const std::uint8_t> more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes joined(std::initializer_list<std::uint8_t> lead, const Bytes& rest) {
    Bytes out(lead);
    append(out, rest);
    return out;
}

inline Bytes patterned(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

inline void appendLE16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

/// The form the connection targets seal themselves (FuzzConnection.h): records led by a byte that
/// gives their length in eights, the last taking whatever is left.
inline Bytes sealedForm(const Bytes& stream) {
    Bytes out;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min<std::size_t>(255 * 8, stream.size() - at);
        out.push_back(255);
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

/// The parts of the writer beside FuzzSeedWriter.cpp, one a file.
void writeFilesSeeds(SeedFolder& seeds);
void writeRecordSeeds(SeedFolder& seeds);
void writeCameraFrameSeeds(SeedFolder& seeds, const std::filesystem::path& jpegFolder);
void writeEndWatchSeeds(SeedFolder& seeds);

} // namespace ov::seeds
