#include "readers/StatementFile.h"

#include "ScratchFolder.h"
#include "common/Error.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(SplitLines, EndsLinesAtCrLfLfOrCr) {
    using Lines = std::vector<std::string>;
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"select 1", {"select 1"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},             // a break at the very end adds no line
        {"a\n\nb", {"a", "", "b"}},   // an empty line is an empty statement
        {"a\n\r\nb", {"a", "", "b"}}, // LF, then CR LF
        {"a\r\rb", {"a", "", "b"}},   // two CRs are two ends
        {"a\n\rb", {"a", "", "b"}},   // LF CR is two ends
        {"\n", {""}},
        {"sel\xE4"
         "ct\t1\n",
         {"sel\xE4"
          "ct\t1"}}, // bytes stay as they are
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitLines(text), lines) << testing::PrintToString(text);
}

TEST(LoadStatementFile, ReadsTheFileWholeAndFailsClearly) {
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder / "sql.txt", std::string("select 1\r\nselect 2\0x\n", 21));
    EXPECT_EQ(LoadStatementFile(folder / "sql.txt"),
              (std::vector<std::string>{"select 1", std::string("select 2\0x", 10)}));

    try {
        LoadStatementFile(folder / "fehlt.txt");
        FAIL() << "no error for a missing file";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("fehlt.txt"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace duvelin
