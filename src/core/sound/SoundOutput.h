#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/peer/BuildFlavour.h"
#include "core/sound/SoundLevel.h"
#include "core/sound/SoundOutputClass.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// Which device, and which of its data sources (built-in speakers or headphones on one device).
struct SoundOutputIdentity {
    std::string deviceUID;
    std::optional<std::uint32_t> dataSource;

    friend bool operator==(const SoundOutputIdentity&, const SoundOutputIdentity&) = default;
};

/// The default output device as the sound engine reads it.
struct SoundOutputFacts {
    SoundOutputIdentity identity;
    /// The display whose virtual device this is, when it is one of ours.
    std::optional<InstallationID> display;
    SoundOutputClass outputClass = SoundOutputClass::other;
    TimeSpan latency;
    std::optional<SoundLevel> level;
    bool isMuted = false;
    std::optional<double> sliderLevel;
    bool canSetLevel = false;
    bool canSetMute = false;

    friend bool operator==(const SoundOutputFacts&, const SoundOutputFacts&) = default;
};

/// The default output device's facts, or none when there is no output device.
class SoundOutput {
public:
    static SoundOutput none() noexcept { return SoundOutput(); }
    static SoundOutput output(SoundOutputFacts facts) { return SoundOutput(std::move(facts)); }
    /// The default input device described in the same form (the computer side's microphone).
    static SoundOutput defaultInput(const std::optional<std::string>& defaultInputUID, BuildFlavour flavour);

    const std::optional<SoundOutputFacts>& facts() const noexcept { return facts_; }
    std::optional<InstallationID> display() const noexcept { return facts_ ? facts_->display : std::nullopt; }
    bool isDevice(const InstallationID& display) const noexcept { return facts_ && facts_->display == display; }

    friend bool operator==(const SoundOutput&, const SoundOutput&) = default;

private:
    SoundOutput() = default;
    explicit SoundOutput(SoundOutputFacts facts) : facts_(std::move(facts)) {}
    std::optional<SoundOutputFacts> facts_;
};

} // namespace ov

template <>
struct std::hash<ov::SoundOutputIdentity> {
    std::size_t operator()(const ov::SoundOutputIdentity& i) const noexcept { return ov::hashValues(i.deviceUID, i.dataSource); }
};
template <>
struct std::hash<ov::SoundOutputFacts> {
    std::size_t operator()(const ov::SoundOutputFacts& f) const noexcept {
        std::size_t seed = ov::hashValues(f.identity, f.display, f.outputClass, f.latency, f.level, f.isMuted);
        ov::hashCombine(seed, f.sliderLevel ? ov::hashDouble(*f.sliderLevel) : 0);
        ov::hashCombine(seed, ov::hashValues(f.canSetLevel, f.canSetMute));
        return seed;
    }
};
template <>
struct std::hash<ov::SoundOutput> {
    std::size_t operator()(const ov::SoundOutput& o) const noexcept { return std::hash<std::optional<ov::SoundOutputFacts>>{}(o.facts()); }
};
