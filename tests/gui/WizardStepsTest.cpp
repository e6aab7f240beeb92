// The wizard's step actions end to end through the window: portal exchanges against a loopback
// server, and the read step over a real ODBC data source, a real address book and the platform's
// Outlook automation.
#include "LoopbackServer.h"
#include "ScratchFolder.h"
#include "TestDataSource.h"
#include "TestMessageBoxes.h"
#include "TextFit.h"
#include "app/MainUnit.h"
#include "common/FileLock.h"
#include "common/FileSettingsBackend.h"
#include "common/Paths.h"
#include "common/Scrambler.h"
#include "export/ExportFile.h"
#include "readers/DBSync.h"
#include "ui/Controls.h"
#include "ui/EventLoop.h"
#include "upload/DataUpload.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

std::string Http(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const auto* const registered = testing::AddGlobalTestEnvironment(
    new TestDataSource("create table Kunden (Nr integer, Name text);"
                       "insert into Kunden values (1, 'Anna'), (2, 'Otto');"));

// The test boxes, also recording the warnings (which an unattended run writes to its log) and what
// the upload dialog's log showed at each warning.
class RecordingBoxes : public TestMessageBoxes {
public:
    void Warning(const std::string& text) override {
        warnings.push_back(text);
        if (dialogLog)
            dialogLogs.push_back(dialogLog());
    }
    std::vector<std::string> warnings;
    std::vector<std::string> dialogLogs;
    std::function<std::string()> dialogLog;
};

class WizardStepsTest : public testing::Test {
protected:
    WizardStepsTest() : backend_(folder_ / "HKEY_CURRENT_USER.reg"), settings_(backend_) {
        fs::create_directories(folder_.Path() / "data");
        settings_.WriteText("Data", DataDir());
    }

    std::string DataDir() const { return (folder_.Path() / "data").string() + "/"; }

    TMainForm& Create(const LoopbackServer* server = nullptr) {
        MainFormServices services{settings_, boxes_, [](const std::string&) -> std::uintptr_t {
                                      return 42;
                                  }};
        services.regional = RegionalSettings::German();
        if (server)
            services.portalTransfer = RouteTo(server->ConnectTo("www.firma.example"));
        form_.reset(); // the earlier window lets go of the data folder first
        form_ = std::make_unique<TMainForm>(std::move(services));
        return *form_;
    }

    void LogIn(TMainForm& form, const std::string& userName, const std::string& password) {
        form.EUserName->setText(QString::fromStdString(userName));
        form.EPassword->setText(QString::fromStdString(password));
    }

    std::optional<StoredValue> Stored(std::string_view name) {
        auto key = backend_.OpenKey(RootKey::CurrentUser, SettingsKeyPath, SettingsBackend::Access::Read);
        return key ? key->QueryValue(name) : std::nullopt;
    }

    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.Path() / "data")) {
            if (entry.path().filename() != TMainForm::DataFolderLockName)
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // An export file as a reader of this run writes it; the upload sends only such files.
    void PutExport(const std::string& name, const std::string& body) {
        ASSERT_TRUE(
            WriteExportFile(JoinExportPath(DataDir(), std::string(PathSep) + name), "#Data: Test", 1, body)
                .Ok());
    }

    void Tick(TMainForm& form, std::initializer_list<int> items) {
        for (int i = 0; i < form.CheckGroup->Count(); ++i)
            form.CheckGroup->SetChecked(i, std::find(items.begin(), items.end(), i) != items.end());
        form.UpdateForm(); // as the group's own events would
    }

    ScratchFolder folder_;
    FileSettingsBackend backend_;
    SettingsStore settings_;
    RecordingBoxes boxes_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(WizardStepsTest, FailedTestKeepsStoredCredentialsAndASuccessfulOneStoresThem) {
    settings_.WriteText("UserName", "alt@firma.example");
    settings_.WriteText("Password", ScramblePassword("altes", "alt@firma.example"));
    const auto userBefore = Stored("UserName");
    const auto passwordBefore = Stored("Password");

    LoopbackServer server(
        {LoopbackServer::Answer(Http("Falsches Passwort")), LoopbackServer::Answer(Http("OK!"))});
    TMainForm& form = Create(&server);
    LogIn(form, "anna@firma.example", "neu&geheim");

    form.BtnCheckPassword->click();
    EXPECT_FALSE(form.State().LoginOk);
    EXPECT_FALSE(form.PStep2->isEnabled());
    EXPECT_EQ(Stored("UserName"), userBefore);
    EXPECT_EQ(Stored("Password"), passwordBefore);

    form.BtnCheckPassword->click();
    EXPECT_TRUE(form.State().LoginOk);
    EXPECT_TRUE(form.PStep2->isEnabled());
    EXPECT_FALSE(form.imgStep1->isHidden());
    EXPECT_EQ(Stored("UserName"), (StoredValue{RegType::String, "anna@firma.example"}));
    EXPECT_EQ(Stored("Password"),
              (StoredValue{RegType::String, ScramblePassword("neu&geheim", "anna@firma.example")}));
    EXPECT_EQ(server.Finish().size(), 2u);
}

TEST_F(WizardStepsTest, UploadOfAnEmptyFolderSendsNothingAndClosesStepFour) {
    LoopbackServer server({});
    TMainForm& form = Create(&server);
    LogIn(form, "anna@firma.example", "pw");
    form.State().LoginOk = true;
    form.State().DataRead = true;
    form.State().UploadDone = true; // an earlier upload found files
    form.UpdateForm();
    ASSERT_TRUE(form.BtnUpload->isEnabled());
    ASSERT_TRUE(form.PStep4->isEnabled());

    form.BtnUpload->click();

    EXPECT_TRUE(server.Finish().empty());
    EXPECT_FALSE(form.State().UploadDone);
    EXPECT_FALSE(form.PStep4->isEnabled());
    EXPECT_TRUE(form.imgStep3->isHidden());
}

// The window stays responsive while a step runs; pressing a step button again then must not start a
// second exchange inside the first.
TEST_F(WizardStepsTest, ASecondClickDuringARunningStepStartsNothing) {
    std::vector<bool> enabledAtClick;
    LoopbackServer* serverRef = nullptr;
    TMainForm* formRef = nullptr;
    LoopbackServer server(
        {[&](LoopbackServer::Connection& c) {
             c.ReadRequest();
             // Clicked on the window's thread while the upload waits for this answer.
             QMetaObject::invokeMethod(
                 formRef,
                 [&] {
                     serverRef->Release(); // the answer may go out; the click comes first
                     for (QPushButton* button : {formRef->BtnUpload, formRef->BtnCheckPassword}) {
                         enabledAtClick.push_back(button->isEnabled());
                         button->click();
                     }
                 },
                 Qt::QueuedConnection);
             c.WaitForRelease();
             c.Send(Http("OK!"));
             c.ReadToClose();
         },
         LoopbackServer::Answer(Http("OK!")), LoopbackServer::Answer(Http("OK!"))});
    serverRef = &server;
    TMainForm& form = Create(&server);
    formRef = &form;
    PutExport("Export-0.txt", "a\n");
    LogIn(form, "anna@firma.example", "pw");
    form.State().LoginOk = true;
    form.State().DataRead = true;
    form.UpdateForm();

    form.BtnUpload->click();

    EXPECT_EQ(server.Finish().size(), 1u);
    EXPECT_EQ(enabledAtClick, (std::vector<bool>{true, true}));
    EXPECT_TRUE(form.State().UploadDone);
}

TEST_F(WizardStepsTest, RejectedUploadStillOpensStepFour) {
    LoopbackServer server({LoopbackServer::Answer(Http("Nein")), LoopbackServer::Answer(Http("Nein"))});
    TMainForm& form = Create(&server);
    PutExport("Export-0.txt", "a\n");
    PutExport("Export-1.txt", "b\n");
    ScratchFolder::WriteFile(folder_.Path() / "data" / ".versteckt", "nicht senden\n");
    fs::create_directories(folder_.Path() / "data" / "unter");
    LogIn(form, "anna@firma.example", "pw");
    form.State().LoginOk = true;
    form.State().DataRead = true;
    form.UpdateForm();

    form.BtnUpload->click();

    const auto records = server.Finish();
    ASSERT_EQ(records.size(), 2u); // ordinary files only
    for (const auto& record : records)
        EXPECT_NE(record.request.find("filename=+"
                                      "%2F"),
                  std::string::npos);
    EXPECT_TRUE(form.State().UploadDone);
    EXPECT_TRUE(form.PStep4->isEnabled());
    EXPECT_FALSE(form.imgStep3->isHidden());
}

// An export destination whose files can never be created, as a read-only file is.
class ReadOnlyDestination : public ExportDestination {
public:
    Status Create(const std::string&) override { return Status::Failed(13); }
    Status Write(std::string_view) override { return Status::Failed(9); }
    Status Close() override { return {}; }
};

// The upload sends only what this run wrote whole: a file left from before (start-up could not delete
// it) and a file whose replacement failed in this run stay where they are and are never sent.
TEST_F(WizardStepsTest, UploadSendsOnlyTheExportFilesThisRunWroteWhole) {
    LoopbackServer server({LoopbackServer::Answer(Http("OK!")), LoopbackServer::Answer(Http("OK!")),
                           LoopbackServer::Answer(Http("OK!"))});
    TMainForm& form = Create(&server);
    ScratchFolder::WriteFile(folder_.Path() / "data" / "Export-2.txt", "vom letzten Monat\n");
    PutExport("Export-0.txt", "neu\n");
    PutExport("Export-1.txt", "auch neu\n");
    ReadOnlyDestination readOnly;
    const Status replaced =
        WriteExportFile(readOnly, JoinExportPath(DataDir(), std::string(PathSep) + "Export-1.txt"),
                        "#Data: Test", 1, "noch neuer\n");
    ASSERT_FALSE(replaced.Ok());
    LogIn(form, "anna@firma.example", "pw");
    form.State().LoginOk = true;
    form.State().DataRead = true;
    form.UpdateForm();

    form.BtnUpload->click();

    const auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].request.find("Export%2D0%2Etxt"), std::string::npos) << records[0].request;
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"Export-0.txt", "Export-1.txt", "Export-2.txt"}));
}

// Every file of the data folder that the upload leaves out is named once, with the reason, in the
// dialog's log and as a warning (which an unattended run writes to its log); sub-folders are no files.
TEST_F(WizardStepsTest, UploadNamesEachFileItLeavesOut) {
    LoopbackServer server({LoopbackServer::Answer(Http("OK!"))});
    TMainForm& form = Create(&server);
    PutExport("Export-0.txt", "neu\n");
    ScratchFolder::WriteFile(folder_.Path() / "data" / "Notiz.txt", "von Hand abgelegt\n");
    fs::create_directories(folder_.Path() / "data" / "Archiv");
    LogIn(form, "anna@firma.example", "pw");
    form.State().LoginOk = true;
    form.State().DataRead = true;
    form.UpdateForm();
    boxes_.dialogLog = [&form] {
        const auto dialogs = form.findChildren<TFDataUpload*>();
        return dialogs.size() == 1 ? dialogs[0]->MLog->toPlainText().toStdString()
                                   : std::string("(kein Dialog)");
    };

    form.BtnUpload->click();

    const auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].request.find("Export%2D0%2Etxt"), std::string::npos);
    const std::string note =
        "Nicht hochgeladen: \"" + DataDir() +
        "Notiz.txt\" ist keine Exportdatei, die dieser Lauf vollständig geschrieben hat.";
    EXPECT_EQ(boxes_.warnings, std::vector<std::string>{note});
    ASSERT_EQ(boxes_.dialogLogs.size(), 1u);
    EXPECT_EQ(boxes_.dialogLogs[0], note);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_TRUE(form.State().UploadDone);
}

// A second start on a data folder that a running program holds neither empties it nor reads nor sends:
// it says so and ends. Once the holder lets go, the next start works as usual.
TEST_F(WizardStepsTest, SecondStartOnAHeldDataFolderTouchesNothing) {
    settings_.WriteText("UserName", "anna@firma.example");
    ScratchFolder::WriteFile(folder_.Path() / "data" / "Export-0.txt", "des laufenden Laufs\n");
    FileLock running = FileLock::TryLock(DataDir() + TMainForm::DataFolderLockName);
    ASSERT_TRUE(running.Held());

    TMainForm& refused = Create();

    EXPECT_TRUE(refused.StartRefused());
    EXPECT_EQ(refused.ExitCode(), 1);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"Export-0.txt"});
    EXPECT_EQ(refused.EUserName->text().toStdString(), TMainForm::PlaceholderUserName);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    EXPECT_EQ(boxes_.shown[0].text, "Duvelin arbeitet bereits mit dem Datenordner \"" + DataDir() +
                                        "\" (zum Beispiel ein geplanter automatischer Lauf).\r\n"
                                        "Bitte warten Sie, bis dieser Lauf beendet ist, und starten Sie das "
                                        "Programm dann erneut.");

    running.Release();
    boxes_.shown.clear();
    TMainForm& next = Create();
    EXPECT_FALSE(next.StartRefused());
    EXPECT_TRUE(DataFiles().empty());
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(WizardStepsTest, DatabaseReadWritesOneFilePerStatement) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt",
                             "select * from Kunden order by Nr\r\nselect Name from Kunden\r\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    TMainForm& form = Create();
    form.State().LoginOk = true;
    Tick(form, {0});

    form.BtnReadData->click();

    EXPECT_TRUE(form.State().DataRead);
    EXPECT_TRUE(form.PStep3->isEnabled());
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"Export-0.txt", "Export-1.txt"}));
    EXPECT_EQ(ScratchFolder::ReadFile(folder_.Path() / "data" / "Export-0.txt"),
              "#SQL: select * from Kunden order by Nr\r\n#Lines: 2\r\n"
              "#Fieldnames: \tNr\tName\t\n\r1\tAnna\t\r\n2\tOtto\t\r\n\r\n");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(WizardStepsTest, ReadStepMessagesForAMissingStatementFile) {
    struct Case {
        const char* name;
        std::string setting;
        std::string message;
    };
    const std::string missing = folder_ / "fehlt.txt";
    const Case cases[] = {
        {"empty setting", "",
         "Bitte installieren Sie das Programm neu.\r\n"
         "Die Datei mit der Anleitung zum Auslesen der Datenbank wurde nicht gefunden!"},
        {"missing file", missing,
         "Bitte installieren Sie das Programm neu.\r\nDie Datei " + missing + " wurde nicht gefunden!"},
        // A path in the system's 8-bit code page (Latin-1 bytes) is shown with its letters.
        {"missing file with umlaut", folder_ / "B\xFCro.txt",
         "Bitte installieren Sie das Programm neu.\r\nDie Datei " + (folder_ / "B") +
             "\xC3\xBCro.txt wurde nicht gefunden!"},
    };
    for (const Case& c : cases) {
        boxes_.shown.clear();
        settings_.WriteText("SQLStatements", c.setting);
        // The address book is still read after the database message.
        TMainForm& form = Create();
        form.State().LoginOk = true;
        Tick(form, {0, 2});
        form.BtnReadData->click();
        ASSERT_GE(boxes_.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Info) << c.name;
        EXPECT_EQ(boxes_.shown[0].text, c.message) << c.name;
        EXPECT_TRUE(fs::exists(folder_.Path() / "data" / "Incredimail.txt")) << c.name;
    }
}

TEST_F(WizardStepsTest, AFailedReadAfterASuccessfulOneClosesStepThree) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt", "select * from Kunden\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    TMainForm& form = Create();
    form.State().LoginOk = true;
    Tick(form, {0});
    form.BtnReadData->click();
    ASSERT_TRUE(form.PStep3->isEnabled());

    // No address book anywhere: the IncrediMail read fails.
    Tick(form, {0, 2});
    form.BtnReadData->click();

    EXPECT_FALSE(form.State().DataRead);
    EXPECT_FALSE(form.PStep3->isEnabled());
    EXPECT_FALSE(form.imgStep2->isHidden());
}

TEST_F(WizardStepsTest, OutlookFailureEndsTheReadStep) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt", "select * from Kunden\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    TMainForm& form = Create();
    form.State().LoginOk = true;
    Tick(form, {0, 1, 2});

    form.BtnReadData->click();

    // Kalmora was read; Outlook's failure reached the general error handler; IncrediMail never ran.
    EXPECT_TRUE(fs::exists(folder_.Path() / "data" / "Export-0.txt"));
    EXPECT_FALSE(fs::exists(folder_.Path() / "data" / "Incredimail.txt"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    EXPECT_NE(boxes_.shown[0].text.find("Outlook"), std::string::npos) << boxes_.shown[0].text;
    EXPECT_TRUE(form.State().DataRead);     // Kalmora's result stays
    EXPECT_FALSE(form.PStep3->isEnabled()); // UpdateForm did not run after the failure
}

// The read button is disabled with nothing ticked, but the handler may still be reached (by the
// keyboard before the group's events ran, for instance); it then reads no source and only updates.
TEST_F(WizardStepsTest, NothingTickedReadsNothing) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt", "select * from Kunden\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    TMainForm& form = Create();
    form.State().LoginOk = true;
    form.State().DataRead = true;
    Tick(form, {});
    form.PStep3->setEnabled(true); // left open by hand: only UpdateForm closes it again

    form.BtnReadDataClick();

    EXPECT_TRUE(DataFiles().empty());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_TRUE(form.State().DataRead);
    EXPECT_FALSE(form.PStep3->isEnabled()); // UpdateForm ran
}

} // namespace
} // namespace duvelin

namespace duvelin {
namespace {

// Closing the wizard while a step waits (an upload for a portal that never answers, a database read
// on a statement that never ends) stops the step as its Cancel would, frees its window (and with it
// the connection) and ends the program, instead of leaving it running with no window to end it.
TEST_F(WizardStepsTest, ClosingTheWizardWhileAStepWaitsEndsTheProgram) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt",
                             "with recursive s(x) as (select 1 union all select x + 1 from s) "
                             "select count(*) from s\r\nselect * from Kunden\r\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    settings_.WriteText("UserName", "anna@firma.example");
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "database read");
        for (const std::string& name : DataFiles())
            fs::remove(folder_.Path() / "data" / name);
        std::vector<LoopbackServer::Script> scripts;
        if (upload) {
            scripts.push_back([this](LoopbackServer::Connection& c) {
                c.ReadRequest();
                // The upload waits for the answer: the user closes the wizard.
                QMetaObject::invokeMethod(
                    form_.get(), [this] { form_->close(); }, Qt::QueuedConnection);
                c.ReadToClose();
            });
        }
        LoopbackServer server(std::move(scripts));
        TMainForm& form = Create(&server);
        PutExport("Export-0.txt", "a\n");
        form.State().LoginOk = true;
        Tick(form, {0});
        form.show();
        QTimer::singleShot(0, &form, [&form, upload] {
            if (upload) {
                form.BtnUploadClick();
            } else {
                // Closed as soon as the read lets the window handle its events.
                QTimer::singleShot(0, &form, [&form] { form.close(); });
                form.BtnReadDataClick();
            }
        });
        // Should the program not end, the test ends the step itself and fails instead of hanging.
        QTimer::singleShot(std::chrono::seconds(30), &form, [&form] {
            for (TFDataUpload* dialog : form.findChildren<TFDataUpload*>())
                dialog->BtnCancelClick();
            for (TFDBSync* dialog : form.findChildren<TFDBSync*>())
                dialog->BtnCancelClick();
            QCoreApplication::exit(99);
        });

        EXPECT_EQ(QApplication::exec(), 0);

        const auto records = server.Finish();
        if (upload) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_TRUE(records[0].closedByClient);
        } else {
            // The read stopped in its first statement; the second never ran.
            EXPECT_EQ(DataFiles(), std::vector<std::string>{"Export-0.txt"});
            EXPECT_TRUE(ScratchFolder::ReadFile(folder_.Path() / "data" / "Export-0.txt")
                            .starts_with("#SQL: with recursive"));
        }
        EXPECT_TRUE(form.findChildren<QDialog*>().isEmpty());
        EXPECT_FALSE(form.isVisible());
        form_.reset();
    }
}

// The automatic mode through the window, as the program runs it: shown, then left to itself until it
// ends the message loop. The stall limit is shortened through the window's services.
class AutomaticModeTest : public WizardStepsTest {
protected:
    TMainForm& CreateAutomatic(const LoopbackServer& server, std::vector<std::string> arguments) {
        MainFormServices services{settings_, boxes_, [](const std::string&) -> std::uintptr_t {
                                      return 42;
                                  }};
        services.regional = RegionalSettings::German();
        services.portalTransfer = RouteTo(server.ConnectTo("www.firma.example"));
        services.arguments = std::move(arguments);
        services.automaticStallLimit = std::chrono::milliseconds(300);
        form_.reset();
        services.automaticExchangeBase = exchangeBase_;
        services.automaticExchangeRate = 1 << 20;
        form_ = std::make_unique<TMainForm>(std::move(services));
        return *form_;
    }
    std::chrono::milliseconds exchangeBase_ = std::chrono::minutes(10);
    // Shows the window and runs the message loop until the automatic mode ends it.
    int RunToEnd(TMainForm& form) {
        form.show();
        return QApplication::exec();
    }
};

TEST_F(AutomaticModeTest, StalledExchangeFailsItsFileAndTheRunGoesOn) {
    settings_.WriteText("UserName", "anna@firma.example");
    LoopbackServer server({[](LoopbackServer::Connection& c) {
                               c.ReadRequest();
                               c.WaitForRelease();
                           },
                           LoopbackServer::Answer(Http("OK!"))});
    TMainForm& form = CreateAutomatic(server, {"-a", "ohne-lesen"});
    PutExport("Export-0.txt", "a\n");
    PutExport("Export-1.txt", "b\n");
    // The stalled connection is let go once the client has given it up, so the next one is served.
    boxes_.onNote = [&](const std::string&) {
        server.Release();
    };

    EXPECT_EQ(RunToEnd(form), 1);

    EXPECT_EQ(server.Finish().size(), 2u);
    EXPECT_EQ(form.ExitCode(), 1);
    ASSERT_EQ(boxes_.notes.size(), 1u);
    EXPECT_NE(boxes_.notes[0].find("wurde nicht übertragen: Seit 1 Sekunden wurden keine Daten"),
              std::string::npos)
        << boxes_.notes[0];
    EXPECT_TRUE(form.State().UploadDone);
}

// A portal that trickles its answer, a byte every 100 ms, keeps the stall limit (300 ms) from ending
// the exchange; the exchange's total limit ends it, its file fails and the run ends as failed.
TEST_F(AutomaticModeTest, TricklingPortalMeetsTheTotalLimit) {
    settings_.WriteText("UserName", "anna@firma.example");
    exchangeBase_ = std::chrono::milliseconds(2000);
    LoopbackServer server({[](LoopbackServer::Connection& c) {
        c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");
        c.Trickle(std::string(200, 'x'), std::chrono::milliseconds(100));
    }});
    TMainForm& form = CreateAutomatic(server, {"-a", "ohne-lesen"});
    PutExport("Export-0.txt", "a\n");

    EXPECT_EQ(RunToEnd(form), 1);

    EXPECT_EQ(server.Finish().size(), 1u);
    ASSERT_EQ(boxes_.notes.size(), 1u);
    EXPECT_NE(boxes_.notes[0].find("wurde nicht übertragen: Die Übertragung an das Portal hat länger als 2 "
                                   "Sekunden gedauert; die Verbindung wurde abgebrochen."),
              std::string::npos)
        << boxes_.notes[0];
}

// Closing the window of a scheduled run stops its read; the run says that it was ended that way (not
// that the folder held nothing), sends nothing and fails.
TEST_F(AutomaticModeTest, ClosingTheWindowEndsTheRunAndSaysSo) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt",
                             "with recursive s(x) as (select 1 union all select x + 1 from s) "
                             "select count(*) from s\r\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    settings_.WriteText("UserName", "anna@firma.example");
    LoopbackServer server({});
    TMainForm& form = CreateAutomatic(server, {"-a", "kalmora"});
    // The user closes the window once the read is under way.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!form.findChildren<TFDBSync*>().isEmpty()) {
            poll.stop();
            form.close();
        }
    });
    poll.start(20);
    QTimer::singleShot(std::chrono::seconds(30), &form, [&form] {
        for (TFDBSync* dialog : form.findChildren<TFDBSync*>())
            dialog->BtnCancelClick();
        QCoreApplication::exit(99);
    });

    EXPECT_EQ(RunToEnd(form), 1);

    EXPECT_TRUE(server.Finish().empty());
    EXPECT_EQ(form.ExitCode(), 1);
    EXPECT_EQ(boxes_.notes,
              std::vector<std::string>{"Der automatische Lauf wurde durch Schließen des Fensters beendet."});
}

// An error that escapes a step (here the settings file, broken while the run goes on, refuses the
// credentials after the portal's "OK!") is reported and ends the run, instead of leaving a window
// open that nobody will close.
TEST_F(AutomaticModeTest, ErrorEscapingAStepEndsTheRun) {
    settings_.WriteText("UserName", "anna@firma.example");
    LoopbackServer server({LoopbackServer::Answer(Http("OK!"))});
    TMainForm& form = CreateAutomatic(server, {"--auto=x"});
    PutExport("Export-0.txt", "a\n");
    ScratchFolder::WriteFile(folder_ / "HKEY_CURRENT_USER.reg", "REGEDIT4\n\nkaputt\n");

    EXPECT_EQ(RunToEnd(form), 1);

    EXPECT_EQ(server.Finish().size(), 1u);
    EXPECT_EQ(form.ExitCode(), 1);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    EXPECT_NE(boxes_.shown[0].text.find("HKEY_CURRENT_USER.reg"), std::string::npos) << boxes_.shown[0].text;
}

// A whole interactive run as a user makes it: test the password, read the database, upload, open the
// portal; at the end every text of the window fits its control. With DUVELIN_SCREENSHOT_DIR set, the
// window is saved as a picture at the end.
TEST_F(WizardStepsTest, WholeInteractiveRun) {
    ScratchFolder::WriteFile(folder_.Path() / "sql.txt", "select * from Kunden order by Nr\n");
    settings_.WriteText("SQLStatements", folder_ / "sql.txt");
    LoopbackServer server({LoopbackServer::Answer(Http("OK!")), LoopbackServer::Answer(Http("OK!"))});
    std::vector<std::string> opened;
    MainFormServices services{settings_, boxes_, [&](const std::string& target) -> std::uintptr_t {
                                  opened.push_back(target);
                                  return 42;
                              }};
    services.regional = RegionalSettings::German();
    services.portalTransfer = RouteTo(server.ConnectTo("www.firma.example"));
    TMainForm form(std::move(services));
    form.show();
    LogIn(form, "anna@firma.example", "geheim");

    form.BtnCheckPassword->click();
    ASSERT_TRUE(form.PStep2->isEnabled());
    form.BtnReadData->click();
    ASSERT_TRUE(form.PStep3->isEnabled());
    form.BtnUpload->click();
    ASSERT_TRUE(form.PStep4->isEnabled());
    form.BtnURL->click();

    const auto records = server.Finish();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[1].request.find("content=%23SQL%3A%20select"), std::string::npos);
    EXPECT_EQ(opened, std::vector<std::string>{"http://www.firma.example/tivra/"});
    for (QLabel* tick : {form.imgStep1, form.imgStep2, form.imgStep3})
        EXPECT_FALSE(tick->isHidden());
    EXPECT_TRUE(boxes_.shown.empty());
    ProcessMessages();
    for (const std::string& clipped : ClippedTexts(&form))
        ADD_FAILURE() << clipped;

    if (const char* dir = std::getenv("DUVELIN_SCREENSHOT_DIR")) {
        EXPECT_TRUE(form.grab().save(QString::fromLocal8Bit(dir) + "/wizard-after-upload.png"));
    }
}

} // namespace
} // namespace duvelin
