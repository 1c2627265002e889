#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kestrova::bench {

// The console output as usual, plus the median of every benchmark's repetitions, by the
// benchmark's function name, so the ratios can be printed at the end. CPU time where a busy
// machine should skew the figures less; real time where waiting is part of the work (the wire,
// the disk).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    enum class Time { cpu, real };

    explicit MedianReporter(Time time) : time_(time) {}

    // By the benchmark's name, and by the full name of its run (arguments and options too),
    // for a benchmark registered with several arguments.
    std::map<std::string, double> medians;
    std::map<std::string, double> mediansByRun;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            const double value =
                time_ == Time::cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            medians[run.run_name.function_name] = value;
            mediansByRun[run.run_name.str()] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    Time time_;
};

}  // namespace kestrova::bench
