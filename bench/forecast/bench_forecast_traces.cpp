// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the generated traces as history files, and their index:
//   bench_forecast_traces <folder> [seed] [traces per family]
// <folder>/<name>.csv is one trace; <folder>/index.tsv has a line per trace:
// name family gradual yellowGB redGB onsets (comma-separated Unix seconds, or "-").

#include "TraceFamilies.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [seed] [traces per family]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const int perFamily = argc > 3 ? std::atoi(argv[3]) : 4;
    FILE* index = std::fopen((folder + "/index.tsv").c_str(), "w");
    if (!index) {
        std::perror("index.tsv");
        return 1;
    }
    for (const GeneratedTrace& trace : generateTraces(seed, perFamily)) {
        FILE* file = std::fopen((folder + "/" + trace.name + ".csv").c_str(), "w");
        if (!file) {
            std::perror(trace.name.c_str());
            return 1;
        }
        const QByteArray header = historyHeader();
        std::fwrite(header.constData(), 1, static_cast<std::size_t>(header.size()), file);
        for (const HistoryRow& row : trace.rows) {
            const QByteArray line = historyLine(row);
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), file);
        }
        if (std::fclose(file) != 0) {
            std::perror(trace.name.c_str());
            return 1;
        }
        std::string onsets;
        for (std::int64_t at : trace.onsets) {
            if (!onsets.empty())
                onsets += ',';
            onsets += std::to_string(at);
        }
        std::fprintf(index, "%s\t%s\t%d\t%g\t%g\t%s\n", trace.name.c_str(), trace.family.c_str(), trace.gradual ? 1 : 0,
                     trace.yellowGB, trace.redGB, onsets.empty() ? "-" : onsets.c_str());
    }
    return std::fclose(index) == 0 ? 0 : 1;
}
