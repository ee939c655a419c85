#pragma once

// Every bench here compares kinds with each other (a request with its statements,
// a reader with simdjson's parse of the same bytes), so each ratio must compare
// the same minutes of a shared machine. Unless the command line says otherwise,
// each kind runs five repetitions and Google Benchmark runs the repetitions of
// all kinds in a random interleaved order; only their aggregates are reported.
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// benchmark::Initialize with the interleaving defaults; `argv` then names the
// arguments Google Benchmark left, as after Initialize.
inline void initializeInterleaved(int &argc, char **&argv)
{
    static std::vector<std::string> defaults = {"--benchmark_enable_random_interleaving=true",
                                                "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"};
    static std::vector<char *> args;
    args.assign(argv, argv + argc);
    for (std::string &flag : defaults) {
        const std::string_view name = std::string_view(flag).substr(0, flag.find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i)
            given = given || std::string_view(argv[i]).substr(0, name.size()) == name;
        if (!given)
            args.insert(args.begin() + 1, flag.data());
    }
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

} // namespace bench
