#pragma once

// Another instance of the running test program, started to run one of its disabled tests: a second
// process that holds a lock or writes a log while this one watches. The child finds its argument in
// the environment variable DUVELIN_CHILD_ARGUMENT, reads its standard input to the end (the gate:
// several children start their work at once when it opens) and talks back on its standard output.

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace duvelin {

// The child's argument (UTF-8); empty in the test program's own run.
inline std::string ChildArgument() {
#ifdef _WIN32
    const wchar_t* argument = _wgetenv(L"DUVELIN_CHILD_ARGUMENT");
    if (!argument)
        return "";
    const int length = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argument, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
#else
    const char* argument = std::getenv("DUVELIN_CHILD_ARGUMENT");
    return argument ? argument : "";
#endif
}

// The child's side of the gate: returns once the parent has opened it.
inline void WaitForGate() {
    char byte;
#ifdef _WIN32
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
    }
#else
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
#endif
}

// The child's side of the line back to the parent. GoogleTest writes its own lines there too; the
// child's reports are told apart by their beginning.
inline void TellParent(const std::string& report) {
    std::fputs(("child: " + report + "\n").c_str(), stdout);
    std::fflush(stdout);
}

#ifdef _WIN32

// One pipe; the ends the parent keeps are not inherited.
struct PipePair {
    HANDLE read = nullptr, write = nullptr;
    PipePair() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 0));
    }
    ~PipePair() {
        Close(read);
        Close(write);
    }
    static void Close(HANDLE& handle) {
        if (handle)
            CloseHandle(handle);
        handle = nullptr;
    }
};

class Gate {
public:
    Gate() { SetHandleInformation(pipe_.write, HANDLE_FLAG_INHERIT, 0); }
    void Open() { PipePair::Close(pipe_.write); }
    HANDLE ChildEnd() const { return pipe_.read; }

private:
    PipePair pipe_;
};

class ChildProcess {
public:
    ChildProcess(const std::string& test, const std::string& argument, const Gate& gate) {
        SetHandleInformation(output_.read, HANDLE_FLAG_INHERIT, 0);
        wchar_t program[MAX_PATH * 4];
        GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
        std::wstring command = L"\"" + std::wstring(program) +
                               L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                               std::wstring(test.begin(), test.end());
        const int length = MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, nullptr, 0);
        std::wstring wideArgument(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, wideArgument.data(), length);
        SetEnvironmentVariableW(L"DUVELIN_CHILD_ARGUMENT", wideArgument.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = gate.ChildEnd();
        startup.hStdOutput = output_.write;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &info));
        SetEnvironmentVariableW(L"DUVELIN_CHILD_ARGUMENT", nullptr);
        process_ = info.hProcess;
        if (info.hThread)
            CloseHandle(info.hThread);
        PipePair::Close(output_.write);
    }
    ~ChildProcess() {
        if (process_) {
            Kill();
            Wait();
        }
    }

    // The child's next report; "(ended)" once it has ended without one.
    std::string ReadReport() {
        for (;;) {
            std::string line;
            char c;
            DWORD got = 0;
            bool open = false;
            while ((open = ReadFile(output_.read, &c, 1, &got, nullptr) && got == 1) && c != '\n')
                if (c != '\r')
                    line += c;
            if (line.rfind("child: ", 0) == 0)
                return line.substr(7);
            if (!open)
                return "(ended)";
        }
    }
    void Kill() { TerminateProcess(process_, 9); }
    // The child's exit code once it has ended.
    int Wait() {
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        return static_cast<int>(code);
    }

private:
    PipePair output_;
    HANDLE process_ = nullptr;
};

#else

struct PipePair {
    int read = -1, write = -1;
    PipePair() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
    ~PipePair() {
        Close(read);
        Close(write);
    }
    static void Close(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

class Gate {
public:
    void Open() { PipePair::Close(pipe_.write); }
    int ChildEnd() const { return pipe_.read; }

private:
    PipePair pipe_;
};

class ChildProcess {
public:
    ChildProcess(const std::string& test, const std::string& argument, const Gate& gate) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, gate.ChildEnd(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output_.write, STDOUT_FILENO);
        std::string program = "/proc/self/exe";
        std::string all = "--gtest_also_run_disabled_tests";
        std::string filter = "--gtest_filter=" + test;
        char* argv[] = {program.data(), all.data(), filter.data(), nullptr};
        ::setenv("DUVELIN_CHILD_ARGUMENT", argument.c_str(), 1);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
        ::unsetenv("DUVELIN_CHILD_ARGUMENT");
        posix_spawn_file_actions_destroy(&actions);
        PipePair::Close(output_.write);
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            Kill();
            Wait();
        }
    }

    // The child's next report; "(ended)" once it has ended without one.
    std::string ReadReport() {
        for (;;) {
            std::string line;
            char c;
            bool open = false;
            while ((open = ::read(output_.read, &c, 1) == 1) && c != '\n')
                line += c;
            if (line.rfind("child: ", 0) == 0)
                return line.substr(7);
            if (!open)
                return "(ended)";
        }
    }
    void Kill() { ::kill(pid_, SIGKILL); }
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    PipePair output_;
    pid_t pid_ = -1;
};

#endif

} // namespace duvelin
