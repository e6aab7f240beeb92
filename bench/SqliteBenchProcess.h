#pragma once

#include <string>
#include <vector>

namespace duvelin::bench {

struct ProcessRun {
    int exitCode = -1;
    double seconds = 0;    // wall-clock time from start to exit
    double cpuSeconds = 0; // user and system time; steadier than the wall time on a shared machine
    long peakRssKiB = 0;   // the child's largest resident set
};

// Runs `program` with `arguments` as a child process, its standard output sent to `outputPath`,
// and waits for it.
ProcessRun RunMeasured(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& outputPath);

// The path of the running executable.
std::string OwnExecutable();

} // namespace duvelin::bench
