#ifndef KXMEDIANREPORTER_H
#define KXMEDIANREPORTER_H

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

// The console output, plus the median real time of every benchmark run with
// repetitions, for the ratio line a benchmark program ends with.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name != "median")
                continue;
            medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            // Benchmarks with arguments also by name and arguments, e.g.
            // "BM_Blend/16".
            if (!run.run_name.args.empty())
                medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;  // in the benchmark's unit
};

#endif
