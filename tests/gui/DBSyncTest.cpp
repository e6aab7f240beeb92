#include "readers/DBSync.h"

#include "ScratchFolder.h"
#include "TestDataSource.h"
#include "TestMessageBoxes.h"
#include "app/Widgets.h"
#include "common/FileSettingsBackend.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

// Row 3 of Zahlen overflows in abs(), so reading it fails after two rows.
const auto* const registered = testing::AddGlobalTestEnvironment(
    new TestDataSource("create table Kunden (Nr integer, Name text);"
                       "insert into Kunden values (1, 'An\tna'), (2, 'Otto');"
                       "create table Zahlen (x integer);"
                       "insert into Zahlen values (1), (2), (-9223372036854775808), (4);"));

// The database window over the test program's data sources, a real settings file and a data folder.
class DBSyncTest : public testing::Test {
protected:
    DBSyncTest() : backend_(folder_ / "HKEY_CURRENT_USER.reg"), settings_(backend_) {
        fs::create_directories(folder_.Path() / "data");
        settings_.WriteText("Data", (folder_.Path() / "data").string() + "/");
    }

    std::unique_ptr<TFDBSync> MakeDialog(const std::string& dataSource = "duvelin") {
        auto dialog = std::make_unique<TFDBSync>(
            settings_, boxes_, RegionalSettings::German(),
            [this](const std::string& target) -> std::uintptr_t {
                opened_.push_back(target);
                return 42;
            },
            nullptr);
        dialog->DataSourceName = dataSource;
        return dialog;
    }

    bool Load(const std::vector<std::string>& statements, const std::string& dataSource = "duvelin") {
        dialog_ = MakeDialog(dataSource);
        dialog_->Statements = &statements;
        dialog_->show();
        return dialog_->LoadSQL();
    }

    std::string Export(int n) {
        return ScratchFolder::ReadFile(folder_.Path() / "data" / ("Export-" + std::to_string(n) + ".txt"));
    }
    bool Exists(int n) {
        return fs::exists(folder_.Path() / "data" / ("Export-" + std::to_string(n) + ".txt"));
    }

    ScratchFolder folder_;
    FileSettingsBackend backend_;
    SettingsStore settings_;
    TestMessageBoxes boxes_;
    std::vector<std::string> opened_;
    std::unique_ptr<TFDBSync> dialog_;
};

TEST_F(DBSyncTest, WritesOneFilePerStatement) {
    const std::vector<std::string> statements{"select * from Kunden order by Nr",
                                              "select Name from Kunden where Nr > 5",
                                              "select count(*) as Anzahl from Kunden"};
    EXPECT_TRUE(Load(statements));

    EXPECT_EQ(Export(0), "#SQL: select * from Kunden order by Nr\r\n#Lines: 2\r\n"
                         "#Fieldnames: \tNr\tName\t\n\r1\tAn\\tna\t\r\n2\tOtto\t\r\n\r\n");
    EXPECT_EQ(Export(1),
              "#SQL: select Name from Kunden where Nr > 5\r\n#Lines: 0\r\n#Fieldnames: \tName\t\n\r\r\n");
    EXPECT_EQ(Export(2), "#SQL: select count(*) as Anzahl from Kunden\r\n#Lines: 1\r\n"
                         "#Fieldnames: \tAnzahl\t\n\r2\t\r\n\r\n");
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
    EXPECT_FALSE(dialog_->BtnCancel->isEnabled());
    EXPECT_EQ(dialog_->ProgressBar->maximum(), 3);
    EXPECT_EQ(dialog_->ProgressBar->value(), 2); // not moved after the last statement
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DBSyncTest, NoStatementsIsDoneAtOnce) {
    EXPECT_TRUE(Load({}));
    EXPECT_TRUE(fs::is_empty(folder_.Path() / "data"));
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
}

TEST_F(DBSyncTest, FailingStatementStopsTheRunAndKeepsItsHeader) {
    const std::vector<std::string> statements{"select Nr from Kunden", "select Name from Kunden", "",
                                              "select * from Kunden"};
    EXPECT_FALSE(Load(statements));

    EXPECT_TRUE(Exists(0));
    EXPECT_TRUE(Exists(1));
    EXPECT_EQ(Export(2), "#SQL: \r\n#Lines: 0\r\n\r\n");
    EXPECT_FALSE(Exists(3));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Info);
    const std::string& text = boxes_.shown[0].text;
    EXPECT_TRUE(text.ends_with(" ---- EODBCException")) << text;
    EXPECT_FALSE(dialog_->BtnOK->isEnabled());
    EXPECT_TRUE(dialog_->BtnCancel->isEnabled());
}

TEST_F(DBSyncTest, ErrorWhileRowsAreReadKeepsWhatWasRead) {
    const std::vector<std::string> statements{"select abs(x) as Betrag from Zahlen order by rowid"};
    EXPECT_FALSE(Load(statements, "duvelin_steps"));
    EXPECT_EQ(Export(0), "#SQL: select abs(x) as Betrag from Zahlen order by rowid\r\n#Lines: 2\r\n"
                         "#Fieldnames: \tBetrag\t\n\r1\t\r\n2\t\r\n\r\n");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find("overflow"), std::string::npos) << boxes_.shown[0].text;
}

TEST_F(DBSyncTest, MissingDataSourceIsReportedWithItsKind) {
    const std::vector<std::string> statements{"select 1", "select 2"};
    EXPECT_FALSE(Load(statements, "fehlt"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    const std::string& text = boxes_.shown[0].text;
    EXPECT_NE(text.find("Data source name not found"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" ---- EODBCException")) << text;
    EXPECT_EQ(Export(0), "#SQL: select 1\r\n#Lines: 0\r\n\r\n");
    EXPECT_FALSE(Exists(1));
}

// Statements and paths come in the system's 8-bit code page (here Latin-1 bytes, which are no UTF-8),
// and a statement may hold "<": both are shown as written, letter for letter.
TEST_F(DBSyncTest, StatementAndPathAreShownAsWritten) {
    // A data folder that does not exist, so the export file cannot be written.
    const std::string dataFolder = folder_ / "B\xFCro";
    settings_.WriteText("Data", dataFolder + "/");
    const std::vector<std::string> statements{"select '<b>Gr\xF6\xDF"
                                              "e</b>' < 2 as x from Kunden"};
    EXPECT_TRUE(Load(statements));

    EXPECT_EQ(dialog_->sQuery->text().toStdString(), "select '<b>Gr\xC3\xB6\xC3\x9F"
                                                     "e</b>' < 2 as x from Kunden");
    EXPECT_EQ(dialog_->sQuery->textFormat(), Qt::PlainText);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    const std::string shownFolder = folder_ / "B\xC3\xBCro";
    EXPECT_EQ(boxes_.shown[0].text.rfind("ERROR! (" + shownFolder + "/", 0), 0u) << boxes_.shown[0].text;
}

TEST_F(DBSyncTest, NativeClientErrorsOfferTheHelpArticle) {
    struct Case {
        const char* table;
        bool answer;
        bool opened;
    };
    const Case cases[] = {{"[SQL Native Client]", true, true},
                          {"[sql native client]", true, true},
                          {"[SQL Native Client]", false, false}};
    for (const Case& c : cases) {
        boxes_.shown.clear();
        boxes_.answers = {c.answer};
        opened_.clear();
        const std::vector<std::string> statements{std::string("select * from \"") + c.table + "\""};
        EXPECT_FALSE(Load(statements));
        ASSERT_EQ(boxes_.shown.size(), 1u) << c.table;
        EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Question);
        EXPECT_EQ(boxes_.shown[0].text,
                  "Es gibt ein Problem mit der Datenbankkonfiguration. Möchten Sie die Hilfe aufrufen, um zu "
                  "erfahren, wie Sie das Problem beheben können?");
        if (c.opened) {
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_TRUE(opened_[0].ends_with("/support/knowledgebase/neuer-artikel/209/")) << opened_[0];
        } else {
            EXPECT_TRUE(opened_.empty());
        }
        EXPECT_TRUE(Exists(0));
    }
}

TEST_F(DBSyncTest, CancelDuringTheThirdOfFourStatements) {
    const std::vector<std::string> statements{"select 1", "select 2", "select * from Kunden", "select 4"};
    dialog_ = MakeDialog();
    dialog_->Statements = &statements;
    // The press arrives while the third statement is under way.
    QObject::connect(dialog_->ProgressBar, &QProgressBar::valueChanged, [this](int value) {
        if (value == 2)
            QMetaObject::invokeMethod(dialog_->BtnCancel, &QPushButton::click, Qt::QueuedConnection);
    });
    dialog_->show();

    EXPECT_FALSE(dialog_->LoadSQL());

    EXPECT_TRUE(Exists(0));
    EXPECT_TRUE(Exists(1));
    EXPECT_TRUE(Export(2).starts_with("#SQL: select * from Kunden\r\n")) << Export(2);
    EXPECT_FALSE(Exists(3));
    EXPECT_TRUE(dialog_->isHidden());
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DBSyncTest, CancelBetweenTheRecordsOfARunningStatement) {
    const std::vector<std::string> statements{"select 1 as Eins", "select * from Kunden order by Nr",
                                              "select 3"};
    dialog_ = MakeDialog("duvelin_steps");
    dialog_->Statements = &statements;
    // The press is queued once the second statement's field names are shown, so it is handled while
    // its records are read: after the first, before the second.
    bool pressed = false;
    QObject::connect(dialog_->MLog, &QPlainTextEdit::textChanged, [&] {
        if (!pressed && dialog_->ProgressBar->value() == 1) {
            pressed = true;
            QMetaObject::invokeMethod(dialog_->BtnCancel, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    dialog_->show();

    EXPECT_FALSE(dialog_->LoadSQL());

    EXPECT_EQ(Export(0), "#SQL: select 1 as Eins\r\n#Lines: 1\r\n#Fieldnames: \tEins\t\n\r1\t\r\n\r\n");
    EXPECT_EQ(Export(1), "#SQL: select * from Kunden order by Nr\r\n#Lines: 1\r\n"
                         "#Fieldnames: \tNr\tName\t\n\r1\tAn\\tna\t\r\n\r\n");
    EXPECT_FALSE(Exists(2));
    EXPECT_TRUE(dialog_->isHidden());
    EXPECT_FALSE(dialog_->BtnOK->isEnabled());
    EXPECT_TRUE(boxes_.shown.empty());
}

// Restoring the minimised window while the error of a statement is shown is no new start: the
// statements after the failed one must not run.
TEST_F(DBSyncTest, RestoringTheMinimisedWindowKeepsTheRunStopped) {
    const std::vector<std::string> statements{"select 1", "", "select 3"};
    dialog_ = MakeDialog();
    dialog_->Statements = &statements;
    boxes_.whileOpen = [this](const TestMessageBoxes::Shown&) {
        dialog_->showMinimized();
        ProcessMessages();
        dialog_->showNormal();
        ProcessMessages();
    };
    dialog_->show();

    EXPECT_FALSE(dialog_->LoadSQL());

    EXPECT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(Export(1), "#SQL: \r\n#Lines: 0\r\n\r\n");
    EXPECT_FALSE(Exists(2));
}

} // namespace
} // namespace duvelin
