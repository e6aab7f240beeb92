#include "common/Shell.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace duvelin {

// Starts the desktop's opener with the target as its only argument; no shell parses the target.
// The opener is reaped in the background so that the caller never waits for the browser.
std::uintptr_t SystemShellOpen(const std::string& utf8Target) {
    std::string program = "xdg-open";
    std::string target = utf8Target;
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0)
        return rc == ENOENT ? 2 : 0; // ERROR_FILE_NOT_FOUND, or "out of resources"
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 42;
}

} // namespace duvelin
