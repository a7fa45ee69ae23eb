#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace ov::wire {

/// The kind of one connection of a session. Video connections carry a stream index
/// from 0 to 15; every other kind has exactly one connection per session.
struct ChannelKind {
    enum class Case : std::uint8_t { video, control, sound, microphone, camera, files, clipboard };

    static constexpr std::uint8_t maximumVideoStreams = 16;
    /// The stream that carries speed-test frames; the transport gives it best-effort service.
    static constexpr std::uint8_t speedTestStream = 15;

    Case which = Case::control;
    /// Meaningful for `video` only; 0 for every other case.
    std::uint8_t stream = 0;

    static constexpr ChannelKind video(std::uint8_t stream) noexcept { return {Case::video, stream}; }
    static constexpr ChannelKind control() noexcept { return {Case::control, 0}; }
    static constexpr ChannelKind sound() noexcept { return {Case::sound, 0}; }
    static constexpr ChannelKind microphone() noexcept { return {Case::microphone, 0}; }
    static constexpr ChannelKind camera() noexcept { return {Case::camera, 0}; }
    static constexpr ChannelKind files() noexcept { return {Case::files, 0}; }
    static constexpr ChannelKind clipboard() noexcept { return {Case::clipboard, 0}; }

    constexpr bool isVideo() const noexcept { return which == Case::video; }

    /// The channel code a connection preamble carries.
    constexpr std::uint8_t code() const noexcept {
        switch (which) {
            case Case::video: return 2;
            case Case::control: return 1;
            case Case::sound: return 3;
            case Case::microphone: return 4;
            case Case::camera: return 5;
            case Case::files: return 6;
            case Case::clipboard: return 7;
        }
        return 0;
    }

    /// The channel of a preamble's code and stream byte, or none when the pair names no channel.
    static constexpr std::optional<ChannelKind> from(std::uint8_t code, std::uint8_t stream) noexcept {
        switch (code) {
            case 1: return stream == 0 ? std::optional(control()) : std::nullopt;
            case 2: return stream < maximumVideoStreams ? std::optional(video(stream)) : std::nullopt;
            case 3: return stream == 0 ? std::optional(sound()) : std::nullopt;
            case 4: return stream == 0 ? std::optional(microphone()) : std::nullopt;
            case 5: return stream == 0 ? std::optional(camera()) : std::nullopt;
            case 6: return stream == 0 ? std::optional(files()) : std::nullopt;
            case 7: return stream == 0 ? std::optional(clipboard()) : std::nullopt;
            default: return std::nullopt;
        }
    }

    friend constexpr bool operator==(const ChannelKind& a, const ChannelKind& b) noexcept {
        return a.which == b.which && (a.which != Case::video || a.stream == b.stream);
    }
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::ChannelKind> {
    std::size_t operator()(const ov::wire::ChannelKind& c) const noexcept {
        const unsigned stream = c.isVideo() ? c.stream : 0;
        return std::hash<unsigned>{}((static_cast<unsigned>(c.which) << 8) | stream);
    }
};
