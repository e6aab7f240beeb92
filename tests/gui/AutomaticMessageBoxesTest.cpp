// The message boxes of an unattended run: each is answered at once, its text goes to the error output
// and the log of unattended runs, and only what went wrong makes the run a failure.
#include "ui/AutomaticMessageBoxes.h"

#include "ScratchFolder.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(AutomaticMessageBoxes, EveryKindIsAnsweredRecordedAndCounted) {
    struct Case {
        const char* name;
        std::function<void(AutomaticMessageBoxes&)> show;
        std::string recorded;
        int counted;
    };
    const Case cases[] = {
        {"info", [](AutomaticMessageBoxes& b) { b.Info("Text"); }, "Meldung: Text", 1},
        {"error", [](AutomaticMessageBoxes& b) { b.Error("Text"); }, "Fehler: Text", 1},
        // The help question: Yes would open a browser that nobody looks at.
        {"question",
         [](AutomaticMessageBoxes& b) { EXPECT_FALSE(b.Question("Möchten Sie die Hilfe aufrufen?")); },
         "Frage, beantwortet mit Nein: Möchten Sie die Hilfe aufrufen?", 1},
        {"note", [](AutomaticMessageBoxes& b) { b.Note("Text"); }, "Hinweis: Text", 1},
        // A driver's warning is recorded but does not fail the run.
        {"warning", [](AutomaticMessageBoxes& b) { b.Warning("01004 Daten abgeschnitten"); },
         "Warnung: 01004 Daten abgeschnitten", 0},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string log = folder / "automatik.log";
        std::FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        AutomaticMessageBoxes boxes(log, errors);

        c.show(boxes);

        EXPECT_EQ(boxes.Count(), c.counted) << c.name;
        EXPECT_EQ(ReadAll(errors), "duvelin: " + c.recorded + "\n") << c.name;
        const std::string logged = ScratchFolder::ReadFile(log);
        ASSERT_GT(logged.size(), 20u) << c.name;
        EXPECT_EQ(logged.substr(20), c.recorded + "\n") << c.name;
        std::fclose(errors);
    }
}

} // namespace
} // namespace duvelin
