#include "common/Error.h"
#include "common/HelperProcess.h"
#include "common/UniqueHandle.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace duvelin {
namespace {

[[noreturn]] void Fail(const std::string& program, int error) {
    throw Error("Das Hilfsprogramm \"" + program +
                "\" konnte nicht gestartet werden: " + std::strerror(error));
}

} // namespace

struct HelperProcess::Impl {
    pid_t pid = -1;
    // The input is one end of a socket pair, not a pipe: writing to a helper that has ended then fails
    // with EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE in this process.
    UniqueDescriptor input;
    UniqueDescriptor output;
    std::mutex mutex; // Kill and the reaping in Wait, which may come from two threads
    bool waited = false;
    int exitCode = 0;
};

HelperProcess::HelperProcess(const std::string& program) : impl_(std::make_unique<Impl>()) {
    int inputPair[2];
    int outputPipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
        Fail(program, errno);
    UniqueDescriptor inputParent(inputPair[0]), inputChild(inputPair[1]);
    if (pipe2(outputPipe, O_CLOEXEC) != 0)
        Fail(program, errno);
    UniqueDescriptor outputParent(outputPipe[0]), outputChild(outputPipe[1]);
    // The child learns of a failed exec through this pipe, which the exec itself closes.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0)
        Fail(program, errno);
    UniqueDescriptor execParent(execPipe[0]), execChild(execPipe[1]);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        Fail(program, errno);
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the parent may have other threads.
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
#endif
        dup2(inputChild.Get(), STDIN_FILENO);
        dup2(outputChild.Get(), STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), argv);
        const int error = errno;
        ssize_t ignored = write(execChild.Get(), &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    impl_->pid = pid;
    execChild.Close();
    inputChild.Close();
    outputChild.Close();
    int error = 0;
    ssize_t got;
    while ((got = read(execParent.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == sizeof error) {
        Wait();
        Fail(program, error);
    }
    impl_->input = std::move(inputParent);
    impl_->output = std::move(outputParent);
}

HelperProcess::~HelperProcess() {
    Kill();
    Wait();
}

bool HelperProcess::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(impl_->input.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

void HelperProcess::CloseInput() {
    impl_->input.Close();
}

std::size_t HelperProcess::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(impl_->output.Get(), buffer, size);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            return 0;
    }
}

void HelperProcess::Kill() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->waited && impl_->pid > 0)
        ::kill(impl_->pid, SIGKILL);
}

int HelperProcess::Wait() {
    // Waits for the end without reaping, so that Kill, which may come meanwhile, never meets a process
    // id the system has given to another process.
    siginfo_t info{};
    while (waitid(P_PID, id_t(impl_->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(impl_->mutex);
    if (!impl_->waited) {
        int status = 0;
        while (waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
        }
        impl_->waited = true;
        impl_->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return impl_->exitCode;
}

long HelperProcess::Id() const {
    return long(impl_->pid);
}

} // namespace duvelin
