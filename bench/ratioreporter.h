#pragma once

// Google Benchmark's console report, then each request's median over HTTP
// beside the median of the same request's statements run straight on the
// database (see databaseonly.h), in the same run, and their ratio. A request
// is registered as "<database>/http/<name>" and "<database>/database/<name>".
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-52s %12s %12s %8s\n", "request (median, ms)", "HTTP", "database", "ratio");
        for (const auto &[name, http] : m_medians) {
            const std::size_t at = name.find("/http/");
            if (at == std::string::npos)
                continue;
            const std::string twin = name.substr(0, at) + "/database/" + name.substr(at + 6);
            const auto database = m_medians.find(twin);
            if (database == m_medians.end())
                continue;
            std::printf("%-52s %12.3f %12.3f %7.1fx\n", (name.substr(0, at) + "/" + name.substr(at + 6)).c_str(), http,
                        database->second, database->second > 0 ? http / database->second : 0.0);
        }
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace bench
