/*
 * Runs the Outlook dialog against a fake Outlook with five contacts and compares the export file
 * it writes, its buttons and the messages shown. A test adjusts the fake or the settings, shows
 * the dialog and then calls LoadData, which does the whole reading before it returns. Showing
 * comes first because it clears an earlier cancel. To act in the middle of a reading, a test hooks
 * into the calls that the fake receives.
 */
#include "readers/OutlookSync.h"

#include "FakeOutlook.h"
#include "ScratchFolder.h"
#include "TestMessageBoxes.h"
#include "common/Error.h"
#include "common/FileSettingsBackend.h"
#include "common/Paths.h"
#include "readers/OutlookFields.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

// Builds the expected line of a contact that has only a first name. Columns count from 1 and each
// ends in a tab, the last one too, so "A" stands after 39 tabs.
std::string Record(const std::string& firstName) {
    std::string line;
    for (std::size_t column = 1; column <= OutlookColumnCount; ++column)
        line += (column == 40 ? firstName : "") + "\t";
    return line + "\r\n";
}

// The Outlook window over a real settings file and data folder, with Outlook replaced by FakeOutlook.
class OutlookSyncTest : public testing::Test {
protected:
    // dialog_ is already constructed when this body runs. That works because LoadData looks up the
    // folder and the contacts only when it is called.
    OutlookSyncTest() : backend_(folder_ / "HKEY_CURRENT_USER.reg"), settings_(backend_) {
        fs::create_directories(DataFolder());
        // Stored without a final separator, which the dialog has to add before the file name.
        settings_.WriteText("Data", DataFolder().string());
        for (const char* name : {"A", "B", "C", "D", "E"})
            outlook_.items.push_back(FakeOutlook::Contact({{"FirstName", AutoValue(name)}}));
    }

    fs::path DataFolder() const { return folder_.Path() / "data"; }
    std::string ExportFile() const { return ScratchFolder::ReadFile(DataFolder() / "Outlook-Kontakte.txt"); }
    // The line count covers the records only, not the header. Expected(2, {"A", "B"}) gives
    // "#Lines: 2", the header line, two records and an empty line.
    std::string Expected(int lines, const std::vector<std::string>& names) const {
        std::string text =
            "#Data: Outlook\r\n#Lines: " + std::to_string(lines) + "\r\n" + OutlookHeaderLine();
        for (const auto& name : names)
            text += Record(name);
        return text + "\r\n";
    }

    ScratchFolder folder_;
    FileSettingsBackend backend_;
    SettingsStore settings_;
    TestMessageBoxes boxes_;
    FakeOutlook outlook_;
    // Has to stay the last member: it is built from the settings, the boxes and the fake above,
    // and must be destroyed before them.
    TFOutlookSync dialog_{settings_, boxes_, RegionalSettings::German(), nullptr, outlook_.Factory()};
};

TEST_F(OutlookSyncTest, LayoutAndTexts) {
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("Outlook-Adressen auslesen"));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which the fixed
    // positions below rely on.
    EXPECT_EQ(dialog_.minimumSize(), QSize(422, 350));
    EXPECT_EQ(dialog_.maximumSize(), QSize(422, 350));
    EXPECT_EQ(dialog_.sQuery->text(),
              QString::fromUtf8("Achtung: \r\nEs erscheint ein Meldungsfenster von Outlook\r\n"
                                "Bitte bestätigen Sie den Daten-Zugriff und \r\n"
                                "wählen Sie den Ordner mit den Outlook-Kontakten,\r\n"
                                "die Sie auslesen wollen.\r\n "));
    // Set in pixels, so that the text keeps fitting its fixed rectangle at any screen resolution.
    // Qt reports -1 here for a font set in points.
    EXPECT_EQ(dialog_.sQuery->font().pixelSize(), 15);
    EXPECT_TRUE(dialog_.sQuery->font().bold());
    EXPECT_EQ(dialog_.BtnCancel->text(), QStringLiteral("&Abbruch"));
    EXPECT_EQ(dialog_.BtnOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dialog_.MLog->isReadOnly());
    EXPECT_EQ(dialog_.ProgressBar->minimum(), 0);

    const std::pair<QWidget*, QRect> places[] = {
        {dialog_.sQuery, {16, 16, 360, 112}}, {dialog_.ProgressBar, {16, 136, 364, 36}},
        {dialog_.MLog, {16, 192, 368, 90}},   {dialog_.BtnCancel, {224, 307, 75, 25}},
        {dialog_.BtnOK, {312, 307, 75, 25}},
    };
    for (const auto& [widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->metaObject()->className();
}

TEST_F(OutlookSyncTest, ReadsTheFolderAndEnablesOk) {
    dialog_.show();
    // While there is no result the user can only cancel. A finished reading swaps the two buttons.
    EXPECT_FALSE(dialog_.BtnOK->isEnabled());
    EXPECT_TRUE(dialog_.BtnCancel->isEnabled());

    EXPECT_TRUE(dialog_.LoadData());

    EXPECT_EQ(ExportFile(), Expected(5, {"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(dialog_.BtnOK->isEnabled());
    EXPECT_FALSE(dialog_.BtnCancel->isEnabled());
    // The bar rests where the last item put it.
    EXPECT_EQ(dialog_.ProgressBar->maximum(), 105);
    EXPECT_EQ(dialog_.ProgressBar->value(), 55);
    EXPECT_TRUE(boxes_.shown.empty());
    // The dialog still exists here, so the references must have been released by LoadData itself
    // and not by the destructor.
    EXPECT_EQ(outlook_.liveReferences, 0);
}

TEST_F(OutlookSyncTest, ShowingClearsAnEarlierCancel) {
    dialog_.BtnCancel->click();
    // If showing did not clear the cancel, LoadData would stop early and return false.
    dialog_.show();
    EXPECT_TRUE(dialog_.LoadData());
    EXPECT_EQ(ExportFile(), Expected(5, {"A", "B", "C", "D", "E"}));
}

// What the user does while the second item is read.
struct Interruption {
    std::string name;
    std::function<void(TFOutlookSync&)> act;
    bool result;
    // The item in progress is still completed: a cancel during the second one leaves two records,
    // not one.
    int records;
};

class OutlookSyncInterruptionTest : public OutlookSyncTest,
                                    public testing::WithParamInterface<Interruption> {};

TEST_P(OutlookSyncInterruptionTest, CancelStopsTheReadingClosingOnlyHides) {
    const Interruption& interruption = GetParam();
    // The fake calls this from inside LoadData. Reading WebPage of the second item lies in the
    // middle of that item, so the action meets a reading under way.
    outlook_.onCall = [&](const std::string& call) {
        if (call == "Item2.WebPage")
            interruption.act(dialog_);
    };
    dialog_.show();

    EXPECT_EQ(dialog_.LoadData(), interruption.result);

    const std::vector<std::string> all = {"A", "B", "C", "D", "E"};
    const std::vector<std::string> read(all.begin(), all.begin() + interruption.records);
    EXPECT_EQ(ExportFile(), Expected(interruption.records, read));
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_TRUE(boxes_.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, OutlookSyncInterruptionTest,
    testing::Values(Interruption{"CancelButton", [](TFOutlookSync& d) { d.BtnCancel->click(); }, false, 2},
                    Interruption{"EscapeKey",
                                 [](TFOutlookSync& d) {
                                     // Escape has to count as a cancel, with the result false and
                                     // two records, whereas the close box only hides the window
                                     // and lets all five be read.
                                     QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                     QApplication::sendEvent(&d, &escape);
                                 },
                                 false, 2},
                    Interruption{"CloseBox", [](TFOutlookSync& d) { d.close(); }, true, 5}),
    [](const testing::TestParamInfo<Interruption>& info) { return info.param.name; });

TEST_F(OutlookSyncTest, WriteFailureIsShownAndTheResultStaysTrue) {
    const std::string missing = (folder_.Path() / "fehlt").string();
    // The folder is never created, so the export file cannot be opened.
    settings_.WriteText("Data", missing);
    dialog_.show();

    // False is kept for a cancel. A failed write is reported in a message box, and the call still
    // counts as carried through.
    EXPECT_TRUE(dialog_.LoadData());

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    // rfind with position 0 matches only at the very start, so this compares the beginning of the
    // message and leaves open what follows "IORESULT:".
    EXPECT_EQ(boxes_.shown[0].text.rfind(
                  "ERROR! (" + missing + std::string(PathSep) + "Outlook-Kontakte.txt) IORESULT:", 0),
              0u)
        << boxes_.shown[0].text;
    EXPECT_TRUE(dialog_.BtnOK->isEnabled());
}

TEST_F(OutlookSyncTest, AutomationFailureReachesTheCallerWithoutAFile) {
    outlook_.pickedFolder = AutoValue(); // the folder dialog was closed without a choice
    dialog_.show();

    EXPECT_THROW(dialog_.LoadData(), Error);

    // The failure comes before the export file is created, so not even an empty one is left.
    EXPECT_TRUE(fs::is_empty(DataFolder()));
    EXPECT_FALSE(dialog_.BtnOK->isEnabled());
    EXPECT_TRUE(dialog_.BtnCancel->isEnabled());
    EXPECT_TRUE(boxes_.shown.empty());
    // The references must be released on the way out through the exception as well.
    EXPECT_EQ(outlook_.liveReferences, 0);
}

#ifndef _WIN32
TEST_F(OutlookSyncTest, PlatformWithoutComSaysSo) {
    // Without a factory argument the dialog uses the platform's own access to Outlook, which
    // outside Windows can only fail.
    TFOutlookSync platform(settings_, boxes_, RegionalSettings::German(), nullptr);
    platform.show();
    try {
        platform.LoadData();
        // Without this line the test would pass if LoadData returned normally, because the text is
        // checked only in the handler.
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(),
                     "Outlook-Automatisierung ist auf diesem System nicht verfügbar (Outlook.Application).");
    }
    EXPECT_TRUE(fs::is_empty(DataFolder()));
}
#endif

} // namespace
} // namespace duvelin
