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
    int exitCode = 0;
};

// Runs `program` with `arguments` in a process of its own, its standard input read from `inputPath`
// (empty: inherited) and its standard output written to `outputPath` (empty: inherited).
RunCost RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& inputPath, const std::string& outputPath);

// The path of the running program.
std::string OwnPath();

} // namespace duvelin::bench
