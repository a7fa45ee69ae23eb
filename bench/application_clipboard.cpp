// An 8 MiB picture through the clipboard channel engine: one display engine sends it and one
// computer engine reassembles it over a pair of channels that hand every write straight to the
// other side (no link, no pacing waits), against the same bytes copied once with memcpy in the same
// run, with the received item's digest measured alone beside it. Also the heap allocations a 64 KiB chunk costs on the whole road, both engines included.

#include "application/clipboard/ClipboardExchange.h"
#include "core/concurrency/ManualClock.h"
#include "core/logging/LogSink.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"
#include "wire/framing/MessageKind.h"

#include "support/CallMeasure.h"
#include "support/RatioReporter.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace ov;

constexpr std::size_t pictureLength = 8 * 1024 * 1024;
constexpr std::size_t chunks = pictureLength / 65'536;

struct QuietLog final : LogSink {
    void record(LogEntry) override {}
};

/// One side of a channel pair that delivers to the other side's output at once: messages through
/// their wire encoding, chunks read in place from the written buffer.
class DirectChannel final : public ClipboardChannel {
public:
    explicit DirectChannel(asio::io_context& io) : io_(io) {}

    asio::any_io_executor queue() const override { return io_.get_executor(); }
    std::optional<std::int64_t> unacknowledgedBytes() const override { return std::nullopt; }
    void attach(std::shared_ptr<ClipboardChannelOutput> output) override { output_ = std::move(output); }
    void send(const wire::ClipboardMessage& message) override {
        const auto bytes = message.encoded();
        const auto body = std::span<const std::uint8_t>(bytes).subspan(6);
        peer->output_->clipboardChannelDidReceiveMessage(*peer, wire::ClipboardMessage::decode(message.kind(), body));
    }
    void sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) override {
        peer->output_->clipboardChannelDidReceiveData(*peer, wire::ClipboardData::read(bytes.subspan(6)));
        asio::post(io_, std::move(processed));
    }
    void close() override {
        for (DirectChannel* side : {this, peer}) {
            if (auto output = std::exchange(side->output_, nullptr)) {
                output->clipboardChannelDidClose(*side, ConnectionClosureCause::endedByPeer());
            }
        }
    }

    DirectChannel* peer = nullptr;

private:
    asio::io_context& io_;
    std::shared_ptr<ClipboardChannelOutput> output_;
};

struct Engines {
    Engines() {
        displayChannel->peer = computerChannel.get();
        computerChannel->peer = displayChannel.get();
        display = ClipboardExchange::make(displayChannel, wire::WireRole::display, clock, log);
        computer = ClipboardExchange::make(computerChannel, wire::WireRole::computer, clock, log);
        display->start();
        computer->start();
        display->sendState(true);
        io.poll();
        take();
    }
    ~Engines() { displayChannel->close(); }

    /// Sends the picture and runs until the computer has it whole; false if it did not arrive.
    bool carry(const ClipboardItem& picture) {
        display->send(picture);
        io.restart();
        io.poll();
        return take();
    }
    bool take() {
        bool arrived = false;
        auto& events = computer->events();
        while (events.bufferedCount() > 0) {
            std::optional<ClipboardExchangeEvent> got;
            events.next(asio::bind_executor(io, [&](std::error_code, std::optional<ClipboardExchangeEvent> event) {
                got = std::move(event);
            }));
            io.restart();
            io.poll();
            arrived = arrived || (got && std::holds_alternative<ClipboardExchangeEvent::Item>(got->value));
        }
        return arrived;
    }

    asio::io_context io;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QuietLog> log = std::make_shared<QuietLog>();
    std::shared_ptr<DirectChannel> displayChannel = std::make_shared<DirectChannel>(io);
    std::shared_ptr<DirectChannel> computerChannel = std::make_shared<DirectChannel>(io);
    std::shared_ptr<ClipboardExchange> display;
    std::shared_ptr<ClipboardExchange> computer;
};

ClipboardItem picture() {
    std::vector<std::uint8_t> bytes(pictureLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    }
    return ClipboardItem(ClipboardKind::png, std::move(bytes), TimeSpan::zero);
}

void engineItem8MiB(benchmark::State& state) {
    Engines engines;
    const ClipboardItem item = picture();
    for (auto _ : state) {
        if (!engines.carry(item)) {
            state.SkipWithError("the picture did not arrive");
            return;
        }
    }
}
BENCHMARK(engineItem8MiB)->Unit(benchmark::kMillisecond);

void memcpy8MiB(benchmark::State& state) {
    const ClipboardItem item = picture();
    std::vector<std::uint8_t> copy(pictureLength);
    for (auto _ : state) {
        std::memcpy(copy.data(), item.bytes().data(), pictureLength);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy8MiB)->Unit(benchmark::kMillisecond);

/// The digest every received item carries (made once on arrival): the share of the engines' time
/// that is the item's own identity rather than its transport.
void digest8MiB(benchmark::State& state) {
    const ClipboardItem item = picture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClipboardDigest(ClipboardKind::png, item.bytes()));
    }
}
BENCHMARK(digest8MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fmt::print("\nAn 8 MiB picture through both engines against one memcpy of it, CPU time, same run:\n");
    reporter.printRatio("engineItem8MiB", "memcpy8MiB");
    reporter.printRatio("digest8MiB", "memcpy8MiB");

    Engines engines;
    const ClipboardItem item = picture();
    engines.carry(item);
    const std::uint64_t before = ov::bench::allocations();
    constexpr int items = 8;
    for (int i = 0; i < items; ++i) {
        engines.carry(item);
    }
    const double perChunk = static_cast<double>(ov::bench::allocations() - before) / (items * chunks);
    fmt::print("heap allocations a 64 KiB chunk, both engines and the item's own buffers included: {:.2f}\n",
               perChunk);
    benchmark::Shutdown();
    return 0;
}
