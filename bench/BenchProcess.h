#pragma once

#include <string>
#include <vector>

namespace duvelin::bench {

// What one program run cost: wall time, processor time (user and system), and the peak of its resident
// memory. On a machine that others share, the processor time shows what the wall time hides in noise.
struct RunCost {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    int exitCode = 0; // 128 + the signal's number for a run ended by a signal
};

// Runs `program` (looked up in PATH) with `arguments` in a process of its own, its standard input
// read from `inputPath` (empty: inherited) and its standard output written to `outputPath` (empty:
// inherited), and waits for it; exit code 127 when it cannot be started. Spawned rather than forked,
// so a benchmark with threads of its own can measure children too.
RunCost RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& inputPath, const std::string& outputPath);

// The median wall and processor times of the runs, their largest peak, and the first failed run's exit
// code (0 when every run succeeded).
RunCost Median(const std::vector<RunCost>& runs);

// The path of the running program.
std::string OwnPath();

} // namespace duvelin::bench
