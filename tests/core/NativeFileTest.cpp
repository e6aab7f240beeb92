#include "common/NativeFile.h"

#include "ScratchFolder.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace duvelin {
namespace {

// What the text callback was asked to name, as the callers' messages would show it.
struct Named {
    FileStep step;
    std::string path;
    int code;
};

FileStepText Recorder(std::vector<Named>& named) {
    return [&named](FileStep step, const std::string& path, int code) {
        named.push_back({step, path, code});
        return "text of the failed step";
    };
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(WholeFile, ReplacesAndReadsBackEveryByte) {
    ScratchFolder folder;
    const std::string path = folder.Write("einstellungen.reg", "alt");
    std::string bytes(200'000, '\0'); // more than one block of reading, NUL bytes included
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);

    ASSERT_TRUE(ReplaceWholeFile(path, bytes).Ok());
    const Result<std::string> read = ReadWholeFile(path);
    ASSERT_TRUE(read.Ok()) << read.Failure().Code();
    EXPECT_EQ(read.Value(), bytes);
    EXPECT_EQ(ScratchFolder::ReadFile(path), bytes);
    // No temporary stays beside it.
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"einstellungen.reg"});
}

TEST(WholeFile, CreatesEveryMissingFolder) {
    ScratchFolder folder;
    const std::string deep = (folder.Path() / "a" / "b" / "c").string();
    ASSERT_TRUE(CreateFolders(deep).Ok());
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(CreateFolders(deep).Ok()); // one that exists is fine
}

// Each failure names its step and the path that step concerned, with the system's code, and leaves
// no temporary behind.
TEST(WholeFile, FailuresNameTheirStep) {
    ScratchFolder folder;
    const std::string file = folder.Write("datei", "x");
    const std::string subfolder = folder / "ordner";
    std::filesystem::create_directories(subfolder);
    const std::string missing = folder / "fehlt";
    const std::string below = (std::filesystem::path(file) / "unter" / "tiefer").string();
#ifdef _WIN32
    const std::string onTheWay = file;
#else
    const std::string onTheWay = below;
#endif

    struct Case {
        const char* what;
        std::function<Status(const FileStepText&)> run;
        FileStep step;
        std::string path;
        int code; // 0: any
    };
    const Case cases[] = {
        {"a file that does not exist",
         [&](const FileStepText& text) { return ReadWholeFile(missing, text).Failure(); }, FileStep::Open,
         missing, ENOENT},
        {"a file where a folder above should be",
         [&](const FileStepText& text) { return CreateFolders(below, text); },
         // Linux finds the file while examining the folder asked for, Windows while going up to it.
         FileStep::UseFolder, onTheWay, ENOTDIR},
        {"replacing in a folder that does not exist",
         [&](const FileStepText& text) {
             return ReplaceWholeFile((std::filesystem::path(missing) / "neu").string(), "x", text);
         },
         FileStep::CreateTemporary, (std::filesystem::path(missing) / "neu").string(), ENOENT},
        {"replacing a folder",
         [&](const FileStepText& text) { return ReplaceWholeFile(subfolder, "x", text); }, FileStep::Replace,
         subfolder, 0},
    };
    for (const Case& c : cases) {
        std::vector<Named> named;
        const Status status = c.run(Recorder(named));
        ASSERT_FALSE(status.Ok()) << c.what;
        ASSERT_EQ(named.size(), 1u) << c.what;
        EXPECT_EQ(named[0].step, c.step) << c.what;
        EXPECT_EQ(named[0].path, c.path) << c.what;
        EXPECT_EQ(status.Code(), named[0].code) << c.what;
        EXPECT_EQ(status.Text(), "text of the failed step") << c.what;
        if (c.code != 0) {
            EXPECT_EQ(status.Code(), c.code) << c.what;
        }
        std::vector<std::string> names = Names(folder.Path());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"datei", "ordner"})) << c.what;
    }
}

} // namespace
} // namespace duvelin
