// Cost of the computer's per-request and per-event device rules: one file transfer governor
// decision (the bucket refill and charge), and one desktop input event appended to the waiting
// batch and handed out again in portions of 64, and the microphone resampler per sample of a
// 10 ms chunk. None may allocate once warmed up; the time per call is printed against copying
// one input event into a reused list, measured in the same run.
#include "computer/core/devices/MicrophoneTimeline.h"
#include "computer/core/files/FileTransferGovernor.h"
#include "computer/core/input/DesktopInputBatch.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ov;
using bench::Measure;
using bench::measure;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<40} {:8.1f} ns/call  {:5.2f} allocations/call  {:6.1f}x one event copied ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

} // namespace

int main() {
    constexpr std::uint64_t calls = 4'000'000;
    const DesktopInputEvent key = DesktopInputEvent::KeyDown{KeyUsage(4), KeyModifiers()};
    std::vector<DesktopInputEvent> list;
    list.reserve(DesktopInputBatch::portion);
    const Measure copy = measure(calls, [&] {
        list.clear();
        list.push_back(key);
    });

    FileTransferGovernor governor(
        {LinkKind::ethernet, BitRate::gigabitsPerSecond(1.0), FileTransferBudget::Picture::compressed(BitRate(50'000'000))});
    std::uint64_t nanoseconds = 1'000'000'000;
    std::int64_t granted = 0;
    const Measure take = measure(calls, [&] {
        nanoseconds += 20'000; // 20 us per request of one 64 KiB chunk: some wait, most go
        if (governor.take(65'536, MonotonicInstant(nanoseconds), false) == TimeSpan::zero) {
            ++granted;
        }
    });

    DesktopInputBatch batch;
    std::uint64_t appended = 0;
    const Measure event = measure(calls, [&](std::uint64_t index) {
        batch.append(index % 3 == 0 ? DesktopInputEvent(DesktopInputEvent::Move{1, 1}) : key);
        if (++appended % 64 == 0) {
            batch.take(list);
        }
    });

    // One 10 ms microphone chunk at 48 kHz, resampled at a step a little above 1.
    std::vector<float> chunk(480);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<float>(i % 100) / 100.0f;
    }
    std::vector<float> resampled(static_cast<std::size_t>(MicrophoneResampler::outputCapacity(480)));
    MicrophoneResampler resampler;
    std::int64_t written = 0;
    const Measure resample = measure(calls / 100, [&] { written += resampler.resample(chunk, 1.0007, resampled); });
    const Measure perSample{resample.nanosecondsPerCall / static_cast<double>(chunk.size()),
                            resample.allocationsPerCall};

    report("FileTransferGovernor.take", take, copy);
    report("MicrophoneResampler.resample per sample", perSample, copy);
    report("DesktopInputBatch.append and take", event, copy);
    fmt::print("governor granted {} of {} requests; {} microphone frames written\n", granted, calls + calls / 10,
               written);
    return 0;
}
