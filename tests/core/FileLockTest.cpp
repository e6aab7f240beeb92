#include "common/FileLock.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A name outside the ANSI code page of a German Windows ("ğ"), so that the wide calls are needed.
std::string LockPath(const ScratchFolder& folder) {
    return Utf8(folder.Path() / fs::path(u8"Šimon Doğan.lock"));
}

const char* Name(FileLock::State state) {
    switch (state) {
    case FileLock::State::Held:
        return "held";
    case FileLock::State::Busy:
        return "busy";
    case FileLock::State::Failed:
        return "failed";
    }
    return "?";
}

// Started by the tests below as a process of its own: tries the lock, says how it went and keeps what
// it got until the gate opens or it is killed.
TEST(FileLockChild, DISABLED_TriesTheLockAndKeepsIt) {
    FileLock lock = FileLock::TryLock(ChildArgument());
    TellParent(Name(lock.GetState()));
    WaitForGate();
}

TEST(FileLock, OneHolderAtATimeAndTheNextAfterRelease) {
    ScratchFolder folder;
    const std::string path = LockPath(folder);
    FileLock first = FileLock::TryLock(path);
    ASSERT_EQ(first.GetState(), FileLock::State::Held) << first.Code();
    EXPECT_TRUE(fs::exists(fs::path(std::u8string(path.begin(), path.end()))));

    EXPECT_EQ(FileLock::TryLock(path).GetState(), FileLock::State::Busy);
    first.Release();
    EXPECT_EQ(FileLock::TryLock(path).GetState(), FileLock::State::Held);
}

TEST(FileLock, MissingFolderIsAFailureNotABusyLock) {
    ScratchFolder folder;
    const FileLock lock = FileLock::TryLock(Utf8(folder.Path() / "fehlt" / "x.lock"));
    EXPECT_EQ(lock.GetState(), FileLock::State::Failed);
    EXPECT_NE(lock.Code(), 0);
}

// Two processes: whoever holds the lock keeps the other out, a holder that is killed leaves nothing
// behind that blocks, and a waiting Lock gets the lock when the holder ends.
TEST(FileLock, AcrossProcessesAndAfterAKilledHolder) {
    ScratchFolder folder;
    const std::string path = LockPath(folder);
    {
        FileLock mine = FileLock::TryLock(path);
        ASSERT_TRUE(mine.Held());
        Gate gate;
        ChildProcess child("FileLockChild.DISABLED_TriesTheLockAndKeepsIt", path, gate);
        EXPECT_EQ(child.ReadReport(), "busy");
    }

    Gate never;
    ChildProcess killed("FileLockChild.DISABLED_TriesTheLockAndKeepsIt", path, never);
    ASSERT_EQ(killed.ReadReport(), "held");
    EXPECT_EQ(FileLock::TryLock(path).GetState(), FileLock::State::Busy);
    killed.Kill();
    killed.Wait();
    EXPECT_EQ(FileLock::TryLock(path).GetState(), FileLock::State::Held);

    Gate gate;
    ChildProcess ending("FileLockChild.DISABLED_TriesTheLockAndKeepsIt", path, gate);
    ASSERT_EQ(ending.ReadReport(), "held");
    gate.Open(); // the child ends, and its lock with it
    const FileLock waited = FileLock::Lock(path);
    EXPECT_TRUE(waited.Held());
    EXPECT_EQ(ending.Wait(), 0);
}

} // namespace
} // namespace duvelin
