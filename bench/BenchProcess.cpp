#include "BenchProcess.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace duvelin::bench {

RunCost RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& inputPath, const std::string& outputPath) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!inputPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
    if (!outputPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        RunCost notStarted;
        notStarted.exitCode = 127; // as a shell reports a program it cannot start
        return notStarted;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("wait4 failed");
    RunCost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peakKiB = usage.ru_maxrss; // KiB on Linux
    cost.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return cost;
}

RunCost Median(const std::vector<RunCost>& runs) {
    auto middle = [&runs](double RunCost::*member) {
        std::vector<double> values;
        for (const RunCost& run : runs)
            values.push_back(run.*member);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    RunCost median;
    median.seconds = middle(&RunCost::seconds);
    median.cpuSeconds = middle(&RunCost::cpuSeconds);
    for (const RunCost& run : runs) {
        median.peakKiB = std::max(median.peakKiB, run.peakKiB);
        if (median.exitCode == 0)
            median.exitCode = run.exitCode;
    }
    return median;
}

std::string OwnPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0)
        throw std::runtime_error("cannot find the program's own path");
    return std::string(path, static_cast<std::size_t>(length));
}

} // namespace duvelin::bench
