#include "ScratchFolder.h"
#include "common/FileSettingsBackend.h"
#include "common/RegistryFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace duvelin {
namespace {

// Closes both ends of a pipe that has not been closed yet.
class Pipe {
public:
    Pipe() {
        EXPECT_EQ(::pipe(fds_), 0);
        for (int fd : fds_)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return fds_[0]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

TEST(SettingsConcurrency, WritersInSeparateProcessesLoseNothing) {
    constexpr int Writers = 3;
    constexpr int Values = 60;
    ScratchFolder folder;
    // The folder does not exist yet: the writers also race to create it.
    const std::string file = folder / "config/duvelin/HKEY_CURRENT_USER.reg";

    // Each writer waits for the end of its standard input, so closing the gate starts all at once.
    Pipe gate;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, gate.Read(), STDIN_FILENO);
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        std::string prefix = "w" + std::to_string(w);
        std::string count = std::to_string(Values);
        std::string program = DUVELIN_SETTINGS_WRITER;
        char* argv[] = {program.data(), const_cast<char*>(file.c_str()), prefix.data(), count.data(),
                        nullptr};
        pid_t pid = 0;
        int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        EXPECT_EQ(result, 0) << program;
        if (result == 0)
            children.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    gate.CloseRead();
    gate.CloseWrite();

    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    ASSERT_EQ(children.size(), static_cast<std::size_t>(Writers));

    RegistryTree tree = ParseRegistryFile(ScratchFolder::ReadFile(file), file);
    const RegistryKey* settings = tree.FindKey("HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->values.size(), static_cast<std::size_t>(Writers * Values));
    for (int w = 0; w < Writers; ++w) {
        for (int i = 0; i < Values; ++i) {
            std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            const StoredValue* value = settings->FindValue(name);
            EXPECT_TRUE(value && *value == (StoredValue{RegType::String, "value of " + name})) << name;
            if (i % 10 == 0) {
                const RegistryKey* own = tree.FindKey("HKEY_CURRENT_USER\\Software\\orbanel\\" + name);
                EXPECT_TRUE(own && own->FindValue("")) << name;
            }
        }
    }
}

} // namespace
} // namespace duvelin
