#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace duvelin {

// A program of ours started as a helper: no window, its standard input and output on pipes to this
// process, its errors on this process's error output (the null device on Windows). It never outlives
// this process: on Windows it runs in a job object that ends it when the program's last handle to the
// job closes, on Linux it gets SIGKILL when this process dies. Destroying the object kills the helper
// if it is still running and waits for it.
class HelperProcess {
public:
    // `program` is a UTF-8 path. Throws Error when the program cannot be started.
    explicit HelperProcess(const std::string& program);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Writes to the helper's standard input; false when the helper no longer reads it (it ended).
    bool Write(std::string_view bytes);
    // Ends the helper's standard input.
    void CloseInput();
    // Blocks until the helper has written something and returns how many bytes were copied to `buffer`;
    // 0 once its standard output has ended (it exited, or was killed). One thread reads at a time.
    std::size_t Read(char* buffer, std::size_t size);
    // Ends the helper at once; it may be called from another thread while one blocks in Read, which then
    // returns 0. Does nothing once the helper has ended.
    void Kill();
    // Waits for the helper to end and gives its exit code (on Linux 128 + the signal that ended it).
    int Wait();
    // The helper's process id, for the tests that end it from outside.
    long Id() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace duvelin
