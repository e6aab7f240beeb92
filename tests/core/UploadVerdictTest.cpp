#include "upload/UploadVerdict.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(JudgeUploadRun, ReplyTextAndClosing) {
    struct Case {
        const char* name;
        UploadTally tally;
        std::string lastReply; // ReplyText as the exchanges left it
        std::string replyText;
        bool closes;
    };
    const Case cases[] = {
        {"no files: nothing sent, nothing accepted", {0, 0, 0, ""}, "", "", false},
        {"every file accepted", {3, 0, 0, ""}, "OK!", "OK!", true},
        {"one file accepted", {1, 0, 0, ""}, "OK!", "OK!", true},
        {"the only file rejected", {1, 1, 0, "Feh"}, "Feh", "Feh", false},
        {"last of three failed after two accepted", {3, 1, 0, ""}, "OK!", "", false},
        {"a late failure keeps the first failure's reply", {3, 2, 0, "Nei"}, "OK!", "Nei", false},
        {"first failure without an answer", {2, 2, 0, ""}, "Feh", "", false},
        {"cancelled before the last file", {3, 0, 1, ""}, "OK!", "", false},
        {"cancelled before any file", {2, 0, 2, ""}, "", "", false},
        {"cancelled after a failure", {3, 1, 1, "Feh"}, "OK!", "Feh", false},
        {"lower case is not accepted", {1, 0, 0, ""}, "ok!", "ok!", false},
    };
    for (const Case& c : cases) {
        const UploadVerdict verdict = JudgeUploadRun(c.tally, c.lastReply);
        EXPECT_EQ(verdict.replyText, c.replyText) << c.name;
        EXPECT_EQ(verdict.closesItself, c.closes) << c.name;
    }
}

TEST(UploadTally, KeepsTheFirstFailuresReply) {
    UploadTally tally;
    tally.CountFailure("Feh");
    tally.CountFailure("");
    tally.CountFailure("Nei");
    EXPECT_EQ(tally.failed, 3u);
    EXPECT_EQ(tally.firstFailureReply, "Feh");
}

TEST(FileNotSentNote, NamesTheReason) {
    struct Case {
        FileExchange exchange;
        std::string note;
    };
    const Case cases[] = {
        {{"Feh", "", false},
         "Die Datei /daten/Export-0.txt wurde nicht übertragen: Antwort des Portals \"Feh\""},
        {{"", "", false}, "Die Datei /daten/Export-0.txt wurde nicht übertragen: keine Antwort vom Portal"},
        {{"", "", true}, "Die Datei /daten/Export-0.txt wurde nicht übertragen: abgebrochen"},
        {{"Feh", "", true}, "Die Datei /daten/Export-0.txt wurde nicht übertragen: abgebrochen"},
        {{"", "Keine Verbindung zum Server möglich (libcurl-Fehler 7).", true},
         "Die Datei /daten/Export-0.txt wurde nicht übertragen: Keine Verbindung zum Server möglich "
         "(libcurl-Fehler 7)."},
        {{"OK", "Fehler beim Empfangen der Antwort (libcurl-Fehler 56).", false},
         "Die Datei /daten/Export-0.txt wurde nicht übertragen: Fehler beim Empfangen der Antwort "
         "(libcurl-Fehler 56)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNotSentNote("/daten/Export-0.txt", c.exchange), c.note);
}

// The note goes into the UTF-8 log: the path, in the system's 8-bit code page, and an answer that is
// no UTF-8 are converted as the windows show them ("\xFC" is "ü" in Latin-1 and in code page 1252).
TEST(FileNotSentNote, IsUtf8WhateverThePathAndAnswerHold) {
    EXPECT_EQ(FileNotSentNote("/daten/B\xFCro/Export-0.txt", {"\xE4h", "", false}),
              "Die Datei /daten/B\xC3\xBCro/Export-0.txt wurde nicht \xC3\xBC"
              "bertragen: Antwort des Portals "
              "\"\xC3\xA4h\"");
    EXPECT_EQ(FileNotSentNote("/daten/Export-0.txt", {"\xC3\xA4h", "", false}),
              "Die Datei /daten/Export-0.txt wurde nicht \xC3\xBC"
              "bertragen: Antwort des Portals \"\xC3\xA4h\"");
}

} // namespace
} // namespace duvelin
