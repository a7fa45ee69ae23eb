#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ov::sound::testing {

/// A private PulseAudio server with two null sinks ("ovfirst", the default, and "ovsecond") and
/// a microphone "ovmic" that hears the left channel of "ovfirst",
/// reachable only through a socket in its own temporary folder, running at a sound server's
/// raised priority where it may; stopped (by its process id) when this object ends.
class PulseTestServer {
public:
    PulseTestServer();
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    bool isRunning() const { return ready_; }
    /// Ends the server, as a sound server that crashed or was restarted goes away.
    void stop();
    /// Starts it again under the same address, with the same sinks and sources; whether it answers.
    bool start();
    std::string address() const { return "unix:" + (folder_ / "native").string(); }
    /// Runs a PulseAudio command-line tool against this server; its exit status.
    int run(const std::vector<std::string>& arguments) const;
    /// Runs a shell command with PULSE_SERVER naming this server; its exit status.
    int shell(const std::string& command) const;
    /// What a PulseAudio command-line tool run against this server printed; empty when it failed.
    std::string output(const std::vector<std::string>& arguments) const;

    /// Suspends a sink, as an idle desktop's server does, or resumes it, as it does when a stream
    /// starts; a suspended sink takes no frames from its streams, and its monitor hears nothing.
    bool suspend(const std::string& sink, bool suspended) const;
    /// Waits until some stream plays (is uncorked) on this server; false after `limit`, a safety net.
    bool waitForPlayingStream(std::chrono::seconds limit = std::chrono::seconds(60)) const;

    /// Records a sink's monitor as 48 kHz stereo 16-bit sound until `stop`.
    class Recording {
    public:
        Recording(const PulseTestServer& server, const std::string& source);
        ~Recording();
        /// True once sound arrives (a safety net of 60 s otherwise).
        bool waitUntilRecording() const;
        /// What was recorded so far, as interleaved stereo samples (a partly written frame left out).
        std::vector<std::int16_t> samplesSoFar() const;
        /// Waits until what was recorded so far satisfies `condition`; false after `limit`, a safety
        /// net far beyond what an idle machine needs.
        bool waitForSamples(const std::function<bool(const std::vector<std::int16_t>&)>& condition,
                            std::chrono::seconds limit = std::chrono::seconds(60)) const;
        std::vector<std::int16_t> stop();

    private:
        std::filesystem::path file_;
        pid_t pid_ = -1;
    };

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace ov::sound::testing
