/*
 * Plays the sound player's part in tests: calls become transcript lines, and the outcomes are
 * whatever the test set beforehand. The player's calls and the test's calls share one mutex, so
 * they may come from different threads. prepare stores the queue and the output, and report later
 * uses both, so events can only be sent after a prepare that succeeded. A set failure stays in
 * force until the test replaces it or clears it with nullopt.
 */
#include "ports/testing/FakeSoundPlayer.h"

#include <asio/post.hpp>

namespace ov::testing {

// Takes the mutex itself, and the mutex is not recursive, so a method that already holds it must
// push to transcript_ directly.
void FakeSoundPlayer::note(std::string line) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back(std::move(line));
}

void FakeSoundPlayer::prepare(const SoundFormat&, asio::any_io_executor deliveringOn,
                              std::shared_ptr<SoundPlayerOutput> output) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("prepare");
    // The call is already in the transcript when this throws, and queue_ and output_ keep what an
    // earlier prepare gave them.
    if (preparationFailure_) {
        throw *preparationFailure_;
    }
    queue_ = std::move(deliveringOn);
    output_ = std::move(output);
}

std::int64_t FakeSoundPlayer::write(std::span<const std::uint8_t> samples, std::int64_t frames, std::int64_t at) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("write " + std::to_string(at) + "+" + std::to_string(frames));
    written_.insert(written_.end(), samples.begin(), samples.end());
    // Every write is taken whole, and the sample bytes are not compared with the frame count.
    return frames;
}

void FakeSoundPlayer::apply(const SoundCorrection& correction) {
    // The line is built before any lock is taken, as note locks for itself. A rate of 12 with an
    // insertion of 240 frames gives "apply 12ppm insert 240".
    std::string line = "apply " + std::to_string(static_cast<std::int64_t>(correction.rate.partsPerMillion())) + "ppm";
    if (correction.adjustment) {
        line += correction.adjustment->kind == SoundTimelineAdjustment::Kind::trim ? " trim " : " insert ";
        line += std::to_string(correction.adjustment->frames);
    }
    note(std::move(line));
}

void FakeSoundPlayer::setVolume(const SoundVolume& volume) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("volume");
    volume_ = volume;
}

void FakeSoundPlayer::startOutput() {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("start");
    if (startFailure_) {
        throw *startFailure_;
    }
}

SoundPlayerReading FakeSoundPlayer::reading() {
    const std::lock_guard lock(mutex_);
    ++readings_;
    return reading_;
}

void FakeSoundPlayer::failPreparation(std::optional<SoundPlayerFailure> failure) {
    const std::lock_guard lock(mutex_);
    preparationFailure_ = failure;
}

void FakeSoundPlayer::failStart(std::optional<SoundPlayerFailure> failure) {
    const std::lock_guard lock(mutex_);
    startFailure_ = failure;
}

void FakeSoundPlayer::setReading(SoundPlayerReading reading) {
    const std::lock_guard lock(mutex_);
    reading_ = reading;
}

bool FakeSoundPlayer::report(SoundPlayerEvent event) {
    const std::lock_guard lock(mutex_);
    if (!output_) {
        return false;
    }
    // Posting keeps the output from being called under the mutex, so it may call back into the
    // player. The step shares ownership of the output but holds a plain pointer to the player,
    // which must outlive it.
    asio::post(queue_, [this, output = output_, event] { output->soundPlayerDidReport(*this, event); });
    return true;
}

std::vector<std::string> FakeSoundPlayer::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

std::vector<std::string> FakeSoundPlayer::takeTranscript() {
    const std::lock_guard lock(mutex_);
    // taken_ marks how far earlier calls got: with 5 lines and taken_ at 3, the last 2 are
    // returned and taken_ becomes 5. The transcript itself keeps all its lines.
    std::vector<std::string> lines(transcript_.begin() + static_cast<std::ptrdiff_t>(taken_), transcript_.end());
    taken_ = transcript_.size();
    return lines;
}

std::vector<std::uint8_t> FakeSoundPlayer::written() const {
    const std::lock_guard lock(mutex_);
    return written_;
}

std::size_t FakeSoundPlayer::readings() const {
    const std::lock_guard lock(mutex_);
    return readings_;
}

std::optional<SoundVolume> FakeSoundPlayer::volume() const {
    const std::lock_guard lock(mutex_);
    return volume_;
}

} // namespace ov::testing
