#include "readers/DBSync.h"

#include "ScratchFolder.h"
#include "TestDataSource.h"
#include "TestMessageBoxes.h"
#include "common/FileSettingsBackend.h"
#include "readers/OdbcHelperProtocol.h"
#include "ui/AutomaticMessageBoxes.h"
#include "ui/EventLoop.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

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

// unixODBC's own IM002, with the hint where a data source is set up, then the kind.
TEST_F(DBSyncTest, MissingDataSourceIsReportedWithItsKind) {
    const std::vector<std::string> statements{"select 1", "select 2"};
    EXPECT_FALSE(Load(statements, "fehlt"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(
        boxes_.shown[0].text,
        "Fehler beim Verbinden mit \"DSN=fehlt;\".\n"
        "SQLSTATE IM002, nativer Fehler 0: [unixODBC][Driver Manager]Data source name not found and no "
        "default driver specified\n"
        "Hinweis: Die Datenquelle ist in keiner ODBC-Datei eingerichtet, die unixODBC liest. Sie gehört als "
        "Abschnitt in odbc.ini (systemweit oder ~/.odbc.ini; \"odbcinst -j\" zeigt, welche Dateien gelesen "
        "werden), ihr Treiber in odbcinst.ini. ---- EODBCException");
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

// An unattended run answers the help question No: Yes would open a browser in a run nobody watches.
TEST_F(DBSyncTest, UnattendedRunDeclinesTheHelpArticle) {
    const std::string log = folder_ / "automatik.log";
    AutomaticMessageBoxes automatic(log, nullptr);
    TFDBSync dialog(
        settings_, automatic, RegionalSettings::German(),
        [this](const std::string& target) -> std::uintptr_t {
            opened_.push_back(target);
            return 42;
        },
        nullptr);
    const std::vector<std::string> statements{"select * from \"[SQL Native Client]\""};
    dialog.Statements = &statements;
    dialog.show();

    EXPECT_FALSE(dialog.LoadSQL());

    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(automatic.Count(), 1);
    EXPECT_NE(ScratchFolder::ReadFile(log).find("Frage, beantwortet mit Nein: Es gibt ein Problem mit der "
                                                "Datenbankkonfiguration."),
              std::string::npos);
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

// The rows of a generated result: Nr, a text of 80 digits and Betrag, whose abs() overflows in row
// `failAt` (never when 0). Written with StepAPI=1, so the rows before the failing one are delivered.
std::string Generated(int rows, int failAt = 0) {
    return "with recursive s(x) as (select 1 union all select x + 1 from s where x < " +
           std::to_string(rows) +
           ") select x as Nr, printf('%080d', x) as Text, abs(case when x = " + std::to_string(failAt) +
           " then -9223372036854775808 else x end) as Betrag from s";
}

// The export file of Generated(...) after `records` whole records, written down the plain way.
std::string GeneratedFile(const std::string& statement, int records) {
    std::string file = "#SQL: " + statement + "\r\n#Lines: " + std::to_string(records) +
                       "\r\n#Fieldnames: \tNr\tText\tBetrag\t\n\r";
    char text[128];
    for (int x = 1; x <= records; ++x) {
        std::snprintf(text, sizeof text, "%d\t%080d\t%d\t\r\n", x, x, x);
        file += text;
    }
    return file + "\r\n";
}

// Descriptors of this process that still hold a body's temporary (on Linux it has no name in the
// folder once it is open, so an open descriptor is what would keep it, and its disk space, alive).
int OpenTemporaries() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.find("/.dv") != std::string::npos)
            ++count;
    }
    return count;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A read that stops half-way, by an error or by Cancel, after its body went through the temporary:
// the file holds exactly the records read, as ever, and no temporary is left.
TEST_F(DBSyncTest, StoppedHalfWayThroughABodyOnDisk) {
    const std::string failing = Generated(3000, 2500);
    dialog_ = MakeDialog("duvelin_steps");
    dialog_->BodyBufferBytes = 4096;
    const std::vector<std::string> statements{failing, "select 2"};
    dialog_->Statements = &statements;
    dialog_->show();
    EXPECT_FALSE(dialog_->LoadSQL());
    EXPECT_EQ(Export(0), GeneratedFile(failing, 2499));
    EXPECT_EQ(Entries(folder_.Path() / "data"), std::vector<std::string>{"Export-0.txt"});
    EXPECT_EQ(OpenTemporaries(), 0);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find("overflow"), std::string::npos) << boxes_.shown[0].text;

    // Cancel, pressed once the field names are shown, is seen after the first record at the latest;
    // every record begun is whole.
    const std::string cancelled = Generated(200000);
    const std::vector<std::string> more{cancelled, "select 2"};
    dialog_ = MakeDialog("duvelin_steps");
    dialog_->BodyBufferBytes = 16; // every record goes to the temporary
    dialog_->Statements = &more;
    QObject::connect(dialog_->MLog, &QPlainTextEdit::textChanged, [this] {
        QMetaObject::invokeMethod(dialog_->BtnCancel, &QPushButton::click, Qt::QueuedConnection);
    });
    dialog_->show();
    EXPECT_FALSE(dialog_->LoadSQL());
    const std::string file = Export(0);
    const std::size_t count = file.find("#Lines: ") + 8;
    const int records = std::stoi(file.substr(count, file.find('\r', count) - count));
    EXPECT_GE(records, 1);
    EXPECT_LT(records, 200000);
    EXPECT_EQ(file, GeneratedFile(cancelled, records));
    EXPECT_FALSE(Exists(1));
    EXPECT_EQ(Entries(folder_.Path() / "data"), std::vector<std::string>{"Export-0.txt"});
    EXPECT_EQ(OpenTemporaries(), 0);
}

// A data source that only the helper's driver manager sees, as 64-bit Windows sees one set up for
// 32-bit programs: the helper gets a configuration of its own through a wrapper.
std::string HelperSeeing(const ScratchFolder& folder, const std::string& dataSource,
                         const std::string& before = "") {
    fs::create_directories(folder.Path() / "helper-odbc");
    fs::copy_file("/etc/odbcinst.ini", folder.Path() / "helper-odbc/odbcinst.ini",
                  fs::copy_options::overwrite_existing);
    ScratchFolder::WriteFile(folder.Path() / "helper-odbc/odbc.ini",
                             "[" + dataSource + "]\nDriver=SQLite3\nDatabase=" + TestDataSource::Database() +
                                 "\n");
    const std::string config = folder / "helper-odbc";
    const std::string wrapper =
        folder.Write("helper.sh", "#!/bin/sh\nexport ODBCSYSINI='" + config + "' ODBCINI='" + config +
                                      "/odbc.ini'\nexec " + before + "'" + DUVELIN_ODBC_HELPER + "'\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    return wrapper;
}

TEST_F(DBSyncTest, ReadsThroughTheHelperWhatOnlyItsDriverManagerSees) {
    const std::vector<std::string> statements{"select * from Kunden order by Nr",
                                              "select count(*) as Anzahl from Kunden"};
    dialog_ = MakeDialog("nur_helfer");
    dialog_->OdbcHelper = HelperSeeing(folder_, "nur_helfer");
    dialog_->Statements = &statements;
    dialog_->show();
    EXPECT_TRUE(dialog_->LoadSQL());
    EXPECT_EQ(Export(0), "#SQL: select * from Kunden order by Nr\r\n#Lines: 2\r\n"
                         "#Fieldnames: \tNr\tName\t\n\r1\tAn\\tna\t\r\n2\tOtto\t\r\n\r\n");
    EXPECT_EQ(Export(1), "#SQL: select count(*) as Anzahl from Kunden\r\n#Lines: 1\r\n"
                         "#Fieldnames: \tAnzahl\t\n\r2\t\r\n\r\n");
    EXPECT_TRUE(boxes_.shown.empty());
}

// A helper that dies while the driver works: the read fails with its message, as a database error does.
TEST_F(DBSyncTest, AHelperThatDiesIsAFailedRead) {
    const std::vector<std::string> statements{"with recursive c(x) as (select 1 union all select x + 1 from "
                                              "c where x < 300000000) select count(*) from c",
                                              "select 1"};
    dialog_ = MakeDialog("nur_helfer");
    dialog_->OdbcHelper = HelperSeeing(folder_, "nur_helfer", "timeout -s KILL 1 ");
    dialog_->Statements = &statements;
    dialog_->show();
    EXPECT_FALSE(dialog_->LoadSQL());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              "Das Hilfsprogramm \"helper.sh\" hat das Lesen der Datenquelle unerwartet "
              "abgebrochen (Exit-Code 137); die Daten dieser Anweisung sind unvollständig. "
              "---- EODBCException");
    EXPECT_TRUE(Export(0).starts_with("#SQL: with recursive") &&
                Export(0).find("#Lines: 0\r\n") != std::string::npos);
    EXPECT_FALSE(Exists(1));
}

// A helper that answers every statement with the messages in `output` whatever it is asked: a driver
// whose behaviour no real data source gives on demand.
std::string HelperAnswering(const ScratchFolder& folder, const std::string& output) {
    const std::string answer = folder.Write("answer.bin", output);
    const std::string helper =
        folder.Write("helper.sh", "#!/bin/sh\ncat >/dev/null\nexec cat '" + answer + "'\n");
    fs::permissions(helper, fs::perms::owner_all);
    return helper;
}

// The entries of the log of unattended runs without their date and time.
std::vector<std::string> LogTexts(const std::string& log) {
    std::vector<std::string> texts;
    std::istringstream in(ScratchFolder::ReadFile(log));
    for (std::string line; std::getline(in, line);)
        texts.push_back(line.substr(std::string("2026-01-01 12:00:00 ").size()));
    return texts;
}

// A driver that warns on every row (or at every connect) must not flood the dialog and the log of
// unattended runs: per statement the first three warnings stay word for word and the rest are summed
// in one line, after which the count starts again for the next statement.
TEST_F(DBSyncTest, DriverWarningsBeyondTheFirstThreeAreSummedPerStatement) {
    struct Case {
        int warnings;
        std::vector<std::string> shown; // after the field-name display and the first three warnings
    };
    const Case cases[] = {
        {2, {}},
        {3, {"01004 [Treiber] Wert in Zeile 3 gekürzt"}},
        {4, {"01004 [Treiber] Wert in Zeile 3 gekürzt", "\xE2\x80\xA6 und 1 weitere Warnung"}},
        {315, {"01004 [Treiber] Wert in Zeile 3 gekürzt", "\xE2\x80\xA6 und 312 weitere Warnungen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warnings);
        OdbcHelperWriter out;
        out.FieldNames({"Nr"});
        for (int row = 1; row <= c.warnings; ++row) {
            out.RecordBegun();
            out.Value(std::to_string(row));
            out.RecordEnded();
            out.Warning({"01004", 0,
                         "[Treiber] Wert in Zeile " + std::to_string(row) +
                             " gek\xFC"
                             "rzt"});
        }
        out.Done();

        ScratchFolder scratch;
        const std::string log = scratch / "automatik.log";
        AutomaticMessageBoxes automatic(log, nullptr);
        TFDBSync dialog(settings_, automatic, RegionalSettings::German(), nullptr, nullptr);
        dialog.DataSourceName = "nur_helfer";
        dialog.OdbcHelper = HelperAnswering(scratch, out.Buffer());
        const std::vector<std::string> statements{"select Nr from Zeilen", "select Nr from Zeilen"};
        dialog.Statements = &statements;
        dialog.show();
        EXPECT_TRUE(dialog.LoadSQL());

        std::vector<std::string> expected{"01004 [Treiber] Wert in Zeile 1 gekürzt",
                                          "01004 [Treiber] Wert in Zeile 2 gekürzt"};
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        std::vector<std::string> perStatement;
        for (const std::string& text : expected)
            perStatement.push_back("Warnung: " + text);
        std::vector<std::string> bothStatements = perStatement;
        bothStatements.insert(bothStatements.end(), perStatement.begin(), perStatement.end());
        EXPECT_EQ(LogTexts(log), bothStatements);
        EXPECT_EQ(automatic.Count(), 0);

        std::string memo = "FeldNamen: \n    Nr\n"; // the memo keeps LF alone
        for (const std::string& text : expected)
            memo += "\n" + text;
        EXPECT_EQ(dialog.MLog->toPlainText().toStdString(), memo);
    }
}

// A full disk while the body is read gives the error box with the export file's path, and no file that
// looks whole is left: not the body's, nor an older one of the same name. The next statement is
// written as usual. Runs where DUVELIN_TEST_SMALL_DISK names a small file system of its own (CTest
// mounts a tmpfs of 1536 KiB in a private mount namespace for it).
TEST_F(DBSyncTest, FullDiskDuringTheBody) {
    const char* disk = std::getenv("DUVELIN_TEST_SMALL_DISK");
    if (!disk)
        GTEST_SKIP() << "needs DUVELIN_TEST_SMALL_DISK (the test dbsync_full_disk sets it)";
    const fs::path data = fs::path(disk) / "data";
    fs::create_directories(data);
    settings_.WriteText("Data", data.string() + "/");

    struct Case {
        const char* what;
        int rows; // of about 100 bytes each
    };
    // 3 MiB cannot even go to the temporary; 1.2 MiB goes there but not a second time into the file.
    const Case cases[] = {{"body larger than the disk", 30000}, {"body fits once, not twice", 12000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.shown.clear();
        const std::string whole = "#SQL: alt\r\n#Lines: 1\r\n#Fieldnames: \tA\t\n\r1\t\r\n\r\n";
        ScratchFolder::WriteFile(data / "Export-0.txt", whole);
        const std::vector<std::string> statements{Generated(c.rows), "select 2 as Zwei"};
        EXPECT_TRUE(Load(statements, "duvelin_steps"));
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
        EXPECT_EQ(boxes_.shown[0].text, "ERROR! (" + data.string() + "//Export-0.txt) IORESULT:28");
        EXPECT_EQ(Entries(data), std::vector<std::string>{"Export-1.txt"});
        EXPECT_EQ(ScratchFolder::ReadFile(data / "Export-1.txt"),
                  "#SQL: select 2 as Zwei\r\n#Lines: 1\r\n#Fieldnames: \tZwei\t\n\r2\t\r\n\r\n");
        EXPECT_EQ(OpenTemporaries(), 0);
        fs::remove(data / "Export-1.txt");
    }
}

} // namespace
} // namespace duvelin
