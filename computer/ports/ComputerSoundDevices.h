#pragma once

// The computer role's sound device and microphone contracts: each display's virtual sound output
// and virtual microphone, provided by the sound plug-in of the system's sound server.

#include "core/identity/Identifier.h"
#include "core/sound/SoundDeviceUID.h"
#include "core/sound/SoundFact.h"
#include "core/sound/SoundVolume.h"
#include "ports/common/PortError.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// One virtual sound device of one display.
struct SoundDeviceState {
    InstallationID display;
    SoundDeviceUID uid;
    /// Whether the device's input and output are running.
    bool isIORunning = false;
    /// None when the device has no volume.
    std::optional<SoundVolume> volume;
    /// Whether the device passes its sound unchanged; none when it does not say.
    std::optional<bool> passesUnity;
    /// The sound server's object number of the device.
    std::uint32_t instance = 0;

    friend bool operator==(const SoundDeviceState&, const SoundDeviceState&) = default;
};

/// The plug-in, the displays' output devices and microphones, and the default input.
struct SoundDeviceSnapshot {
    SoundPlugInState plugIn;
    std::map<InstallationID, SoundDeviceState> devices;
    std::map<InstallationID, SoundDeviceState> microphones;
    std::optional<std::string> defaultInputUID;

    friend bool operator==(const SoundDeviceSnapshot&, const SoundDeviceSnapshot&) = default;
};

/// How far the virtual microphone has been read, and how many silent frames it held.
struct MicrophoneSinkProgress {
    std::optional<std::int64_t> readEnd;
    std::uint64_t silentFrames = 0;

    friend bool operator==(const MicrophoneSinkProgress&, const MicrophoneSinkProgress&) = default;
};

/// A new view of the plug-in and its devices, or the sound server restarted and every device must
/// be looked up again.
struct SoundDeviceUpdate {
    struct Snapshot {
        SoundDeviceSnapshot snapshot;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct CoreAudioRestarted {
        friend bool operator==(CoreAudioRestarted, CoreAudioRestarted) = default;
    };
    std::variant<Snapshot, CoreAudioRestarted> value;

    friend bool operator==(const SoundDeviceUpdate&, const SoundDeviceUpdate&) = default;
};

/// The sound server refused (with its status), the plug-in is not loaded, or the device is missing.
class SoundDeviceFailure : public std::exception {
public:
    enum class Case { refused, plugInUnavailable, deviceNotFound };
    explicit SoundDeviceFailure(Case which, std::int32_t status = 0) noexcept : which_(which), status_(status) {}
    Case which() const noexcept { return which_; }
    std::int32_t status() const noexcept { return status_; }
    const char* what() const noexcept override {
        static constexpr const char* names[] = {"refused", "plugInUnavailable", "deviceNotFound"};
        return names[static_cast<int>(which_)];
    }
    friend bool operator==(const SoundDeviceFailure& a, const SoundDeviceFailure& b) noexcept {
        return a.which_ == b.which_ && a.status_ == b.status_;
    }

private:
    Case which_;
    std::int32_t status_;
};

/// Reading a display's output device failed: the device does not exist, or its shared sound ring
/// cannot be opened.
enum class SoundSourceFailureCase { deviceNotFound, ringUnavailable };
template <>
struct EnumTokens<SoundSourceFailureCase> {
    static constexpr std::array<std::string_view, 2> tokens{"deviceNotFound", "ringUnavailable"};
};
using SoundSourceFailure = PortError<SoundSourceFailureCase>;

/// Feeding a display's virtual microphone failed: the microphone does not exist, or its shared
/// sound ring cannot be opened.
enum class MicrophoneSinkFailureCase { deviceNotFound, ringUnavailable };
template <>
struct EnumTokens<MicrophoneSinkFailureCase> {
    static constexpr std::array<std::string_view, 2> tokens{"deviceNotFound", "ringUnavailable"};
};
using MicrophoneSinkFailure = PortError<MicrophoneSinkFailureCase>;

/// Follows and adjusts the displays' virtual sound devices. Fails with `SoundDeviceFailure`.
class SoundDeviceService {
public:
    virtual ~SoundDeviceService() = default;
    virtual SoundDeviceSnapshot snapshot() const = 0;
    virtual asio::awaitable<SoundDeviceUpdate> nextUpdate() = 0;
    virtual asio::awaitable<void> addDevices(InstallationID display, std::string name) = 0;
    virtual asio::awaitable<void> removeDevices(InstallationID display) = 0;
    virtual asio::awaitable<void> setVolume(SoundDeviceUID uid, SoundVolume volume) = 0;
    virtual asio::awaitable<void> setPassesUnity(SoundDeviceUID uid, bool passesUnity) = 0;
    virtual asio::awaitable<void> makeDefaultOutput(SoundDeviceUID uid) = 0;
    virtual asio::awaitable<void> makeDefaultInput(SoundDeviceUID uid) = 0;
    virtual asio::awaitable<void> holdIO(SoundDeviceUID uid, bool hold) = 0;
};

/// Installs the sound plug-in.
class SoundDeviceInstaller {
public:
    virtual ~SoundDeviceInstaller() = default;
    virtual asio::awaitable<bool> isInstalled() = 0;
    virtual asio::awaitable<bool> install() = 0;
};

class SoundSourceOutput {
public:
    virtual ~SoundSourceOutput() = default;
    /// Interleaved samples read from the device's ring.
    virtual void soundRead(std::span<const float> samples, std::int64_t framePosition) = 0;
    virtual void soundSourceFailed(SoundSourceFailure failure) = 0;
};

/// Reads a display's output device from its shared sound ring.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual void attach(std::weak_ptr<SoundSourceOutput> output) = 0;
    virtual void start(InstallationID display) = 0;
    virtual void stop() = 0;
};

class MicrophoneSinkObserver {
public:
    virtual ~MicrophoneSinkObserver() = default;
    virtual void microphoneProgressed(MicrophoneSinkProgress progress) = 0;
};

/// Writes a display's microphone packets into its virtual microphone's ring. `open` fails with
/// `MicrophoneSinkFailure`.
class MicrophoneSink {
public:
    virtual ~MicrophoneSink() = default;
    virtual void open(InstallationID display, std::weak_ptr<MicrophoneSinkObserver> observer) = 0;
    virtual void write(std::span<const float> samples, std::int64_t framePosition) = 0;
    virtual MicrophoneSinkProgress progress() const = 0;
    virtual void close() = 0;
};

/// The computer's own microphones.
class MicrophoneSources {
public:
    virtual ~MicrophoneSources() = default;
    /// Unique identifiers of the computer's own sound inputs.
    virtual std::vector<std::string> inputUIDs() const = 0;
};

/// The system's alert sound.
class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual asio::awaitable<void> play() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::SoundDeviceState> {
    std::size_t operator()(const ov::SoundDeviceState& s) const noexcept {
        std::size_t seed = ov::hashValues(s.display, s.uid, s.isIORunning, s.instance);
        ov::hashCombine(seed, s.volume ? std::hash<ov::SoundVolume>{}(*s.volume) + 1 : 0);
        ov::hashCombine(seed, s.passesUnity ? (*s.passesUnity ? 2 : 1) : 0);
        return seed;
    }
};
template <>
struct std::hash<ov::MicrophoneSinkProgress> {
    std::size_t operator()(const ov::MicrophoneSinkProgress& p) const noexcept {
        return ov::hashValues(p.readEnd.value_or(-1), p.readEnd.has_value(), p.silentFrames);
    }
};
