// A Google Benchmark reporter that keeps each benchmark's CPU time per iteration, so that a
// benchmark's result can be printed as a ratio to a baseline measured in the same run (CPU time,
// because the machine is shared and wall time counts other processes' turns).
#pragma once

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double toNanoseconds = benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                             benchmark::GetTimeUnitMultiplier(run.time_unit);
                nanoseconds_[run.benchmark_name()] = run.GetAdjustedCPUTime() * toNanoseconds;
                wall_[run.benchmark_name()] = run.GetAdjustedRealTime() * toNanoseconds;
            }
        }
    }

    /// CPU nanoseconds per iteration of a finished benchmark.
    std::optional<double> nanoseconds(const std::string& name) const {
        const auto found = nanoseconds_.find(name);
        return found == nanoseconds_.end() ? std::nullopt : std::optional(found->second);
    }

    /// Wall nanoseconds per iteration of a finished benchmark (for work spread over threads).
    std::optional<double> wallNanoseconds(const std::string& name) const {
        const auto found = wall_.find(name);
        return found == wall_.end() ? std::nullopt : std::optional(found->second);
    }

    /// Prints "ours ... = R x baseline" when both ran.
    void printRatio(const std::string& ours, const std::string& baseline) const {
        const auto a = nanoseconds(ours);
        const auto b = nanoseconds(baseline);
        if (!a || !b || *b <= 0) {
            return;
        }
        fmt::print("{:<22} {:7.2f} ns = {:6.2f} x {:<16} ({:.2f} ns)\n", ours, *a, *a / *b, baseline, *b);
    }

private:
    std::map<std::string, double> nanoseconds_;
    std::map<std::string, double> wall_;
};

} // namespace ov::bench
