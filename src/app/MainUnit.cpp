#include "app/MainUnit.h"

#include "common/CodePage.h"
#include "common/CommandLine.h"
#include "common/DataFolder.h"
#include "common/Paths.h"
#include "common/Scrambler.h"
#include "export/BodyFile.h"
#include "export/WrittenExports.h"
#include "readers/DBSync.h"
#include "readers/IncrediMailSync.h"
#include "readers/OutlookSync.h"
#include "readers/StatementFile.h"
#include "ui/Controls.h"
#include "ui/DisplayText.h"
#include "ui/EventLoop.h"
#include "ui/Guarded.h"
#include "ui/ScreenFit.h"
#include "ui/WebLinks.h"
#include "upload/DataUpload.h"
#include "upload/HttpClient.h"
#include "upload/PortalRequest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace duvelin {

TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    CreateControls();
    BindEvents();
    Guarded(services_.boxes, [this] { FormCreate(); });
}

std::string TMainForm::EditText(const QLineEdit* edit) const {
    return edit->text().toUtf8().toStdString();
}

void TMainForm::FormCreate() {
    state_ = WizardState{};
    // A setting that cannot be read, or created when missing (a read-only settings folder), is
    // reported once at the end; start-up goes on with the others, so that the data folder and the
    // credentials are still known.
    std::exception_ptr failure;
    auto read = [&](const char* name) {
        try {
            return services_.settings.ReadText(name);
        } catch (const std::exception&) {
            if (!failure)
                failure = std::current_exception();
            return std::string();
        }
    };

    const std::string name = read("Name");
    if (!name.empty())
        ProgTitle->setText(QString::fromStdString(PathDisplayText(name)));
    sDate->setText(QStringLiteral("Version vom 2012/02/03"));

    state_.DataDir = DataFolderPath(read("Data"));
    ForgetWrittenExports();
    // Start-up deletes every ordinary file in the data folder: a setting that names a drive or a folder
    // the user keeps files in would destroy them.
    std::string refusal;
    if (!state_.DataDir.empty() && IsSharedFolder(state_.DataDir))
        refusal =
            "Der Datenordner \"" + PathDisplayText(state_.DataDir) +
            "\" ist kein eigener Ordner für Duvelin (zum Beispiel ein Laufwerk, Ihr Benutzerordner, "
            "der Desktop, die Dokumente, die Downloads, der Windows-Ordner oder der Programmordner).\r\n"
            "Duvelin löscht beim Start alle Dateien im Datenordner; darum muss die Einstellung "
            "\"Data\" einen Ordner nennen, der nur für Duvelin da ist. Es wurde nichts gelöscht, "
            "gelesen oder gesendet. Bitte lassen Sie die Einstellung auf einen eigenen Ordner ändern und "
            "starten Sie das Programm dann erneut.";
    else
        refusal = LockDataFolder();
    if (!refusal.empty()) {
        // Emptying the folder, reading into it or sending from it now would destroy or send files
        // that are not this run's.
        refused_ = true;
        exitCode_ = 1;
        services_.boxes.Error(refusal);
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    EmptyDataFolder();

    const std::string userName = read("UserName");
    if (!userName.empty()) {
        EUserName->setText(QString::fromUtf8(userName));
        RestoreCredentials(userName, read("Password"));
    }

    CheckGroup->SetChecked(0, true);
    UpdateForm();
    if (failure)
        std::rethrow_exception(failure);
}

// One run per data folder at a time, held until the process ends: a second start on the same folder
// would empty it under a run that is still reading or sending. A start that cannot take the lock (its
// place taken by a folder, a file it may not open) cannot tell whether another run works there, so it
// does nothing either. Only a data folder that does not exist needs no lock: nothing can be deleted or
// written there. Returns why the run must not go on, or nothing.
std::string TMainForm::LockDataFolder() {
    if (state_.DataDir.empty())
        return {};
    dataFolderLock_ = FileLock::TryLock(state_.DataDir + DataFolderLockName);
    switch (dataFolderLock_.GetState()) {
    case FileLock::State::Held:
        return {};
    case FileLock::State::Busy:
        return "Duvelin arbeitet bereits mit dem Datenordner \"" + PathDisplayText(state_.DataDir) +
               "\" (zum Beispiel ein geplanter automatischer Lauf).\r\n"
               "Bitte warten Sie, bis dieser Lauf beendet ist, und starten Sie das Programm dann erneut.";
    case FileLock::State::Failed:
        break;
    }
    if (!FolderExists(state_.DataDir))
        return {};
    return "Duvelin kann den Datenordner \"" + PathDisplayText(state_.DataDir) +
           "\" nicht für sich reservieren: Die Sperrdatei \"" + PathDisplayText(state_.DataDir) +
           DataFolderLockName + "\" lässt sich nicht öffnen oder sperren (Fehler " +
           std::to_string(dataFolderLock_.Code()) +
           ").\r\nOhne sie könnte ein zweiter Lauf die Dateien dieses Laufs löschen; darum wurde nichts "
           "gelöscht, gelesen oder gesendet. Bitte sorgen Sie dafür, dass dort eine gewöhnliche, "
           "beschreibbare Datei angelegt werden kann, und starten Sie das Programm dann erneut.";
}

// Deletes every ordinary file directly in the data folder; hidden entries and sub-folders stay.
// An empty setting names no folder, so nothing is deleted then. A hidden export-body temporary that a
// stopped run left behind goes too. A file that cannot be deleted stays and is never uploaded (the
// upload sends only what this run wrote); one box names every such file.
void TMainForm::EmptyDataFolder() {
    if (state_.DataDir.empty())
        return;
    RemoveLeftoverBodyTemporaries(state_.DataDir);
    std::string kept;
    // The lock file is left out by name: this run holds it open, so it could not be deleted.
    for (const std::string& name : DataFolderFiles(state_.DataDir, DataFolderLockName)) {
        if (DeleteFileAt(state_.DataDir + name))
            continue;
        keptAtStart_.push_back(name);
        kept += "\r\n" + PathDisplayText(state_.DataDir + name);
    }
    if (!kept.empty())
        services_.boxes.Error("Diese Dateien im Datenordner konnten beim Start nicht "
                              "gelöscht werden; sie werden nicht hochgeladen:" +
                              kept);
}

void TMainForm::RestoreCredentials(const std::string& userName, const std::string& stored) {
    // The scrambled password is bytes; the store holds them as code-page characters.
    const std::string password = ScramblePassword(Utf8ToAnsi(stored), userName);
    EPassword->setText(QString::fromUtf8(password.data(), qsizetype(password.size())));
}

void TMainForm::UpdateForm() {
    PStep1->setEnabled(true);
    BtnCheckPassword->setEnabled(EditText(EUserName) != PlaceholderUserName && !EPassword->text().isEmpty());

    auto closeFrom3 = [this] {
        PStep3->setEnabled(false);
        imgStep3->hide();
        PStep4->setEnabled(false);
        imgStep4->hide();
    };

    if (!state_.LoginOk) {
        imgStep1->hide();
        PStep2->setEnabled(false);
        imgStep2->hide();
        closeFrom3();
        return;
    }

    imgStep1->show();
    PStep2->setEnabled(true);
    state_.CheckedCount = 0;
    for (int i = 0; i < CheckGroup->Count(); ++i)
        state_.CheckedCount += CheckGroup->Checked(i) ? 1 : 0;

    if (state_.CheckedCount == 0) {
        BtnReadData->setEnabled(false);
        closeFrom3();
        return;
    }
    BtnReadData->setEnabled(true);

    if (!state_.DataRead) {
        closeFrom3();
        return;
    }
    PStep3->setEnabled(true);
    imgStep2->show();

    PStep4->setEnabled(state_.UploadDone);
    imgStep3->setVisible(state_.UploadDone);
}

// Lets closing the window stop the step's dialog while the step lives.
class StopHandle {
public:
    StopHandle(std::function<void()>& slot, std::function<void()> stop) : slot_(slot) {
        slot_ = std::move(stop);
    }
    ~StopHandle() { slot_ = nullptr; }
    StopHandle(const StopHandle&) = delete;
    StopHandle& operator=(const StopHandle&) = delete;

private:
    std::function<void()>& slot_;
};

std::string TMainForm::RunPortalExchange(const std::vector<std::string>* files,
                                         const std::vector<std::string>& skipped) {
    TFDataUpload dialog(services_.boxes, this);
    dialog.HTTPClient->SetTransferSetup(services_.portalTransfer);
    dialog.LoginName = EditText(EUserName);
    dialog.LoginPassword = EditText(EPassword);
    dialog.UploadFiles = files;
    if (automatic_) {
        dialog.HTTPClient->SetStallLimit(services_.automaticStallLimit);
        dialog.HTTPClient->SetTotalLimit(services_.automaticExchangeBase, services_.automaticExchangeRate);
    }
    if (quitRequested_)
        return {};
    StopHandle stop(stopStep_, [&dialog] { dialog.BtnCancelClick(); });
    dialog.show();
    for (const std::string& note : skipped) {
        LogLine(dialog.MLog, note);
        services_.boxes.Warning(note);
    }
    dialog.DoHttpUpload();
    if (ReplyAccepted(dialog.ReplyText)) {
        state_.LoginOk = true;
        // The credentials stored are those that were sent, whatever the fields hold by now.
        services_.settings.WriteText("UserName", dialog.LoginName);
        services_.settings.WriteText(
            "Password", AnsiBytesAsText(ScramblePassword(dialog.LoginPassword, dialog.LoginName)));
    }
    return dialog.ReplyText;
}

// Marks a step action as running for its lifetime. The windows stay responsive while a step works,
// so without this a second click would start a nested exchange or read inside the first one.
// A window closed meanwhile ends the program once the step is over.
class StepGuard {
public:
    explicit StepGuard(TMainForm& form) : form_(form), entered_(!form.stepRunning_) {
        form_.stepRunning_ = true;
    }
    ~StepGuard() {
        if (!entered_)
            return;
        form_.stepRunning_ = false;
        if (form_.quitRequested_ && !form_.automatic_)
            QCoreApplication::exit(form_.exitCode_);
    }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    TMainForm& form_;
    bool entered_;
};

void TMainForm::BtnCheckPasswordClick() {
    StepGuard guard(*this);
    if (!guard.Entered())
        return;
    RunPortalExchange(nullptr);
    UpdateForm();
}

void TMainForm::BtnUploadClick() {
    StepGuard guard(*this);
    if (!guard.Entered())
        return;
    std::vector<std::string> files;
    std::vector<std::string> skipped;
    if (!state_.DataDir.empty()) {
        // Only the export files this run wrote whole: a file left by an earlier run that could not be
        // deleted or replaced is never sent as if it were new. Each file left out is named with the
        // reason, so that nobody takes the upload for complete.
        for (const std::string& name : DataFolderFiles(state_.DataDir, DataFolderLockName)) {
            const std::string path = state_.DataDir + name;
            if (IsWrittenExport(path))
                files.push_back(path);
            else
                skipped.push_back(SkippedFileNote(
                    path, std::find(keptAtStart_.begin(), keptAtStart_.end(), name) != keptAtStart_.end()));
        }
    }
    const std::string reply = RunPortalExchange(&files, skipped);
    state_.UploadDone = !files.empty();
    lastUploadAccepted_ = !files.empty() && ReplyAccepted(reply);
    UpdateForm();
}

std::string TMainForm::SkippedFileNote(const std::string& path, bool keptAtStart) {
    return "Nicht hochgeladen: \"" + PathDisplayText(path) + "\" " +
           (keptAtStart ? "lag schon vor dem Start im Datenordner und konnte nicht gelöscht werden."
                        : "ist keine Exportdatei, die dieser Lauf vollständig geschrieben hat.");
}

void TMainForm::BtnReadDataClick() {
    StepGuard guard(*this);
    if (!guard.Entered())
        return;
    for (int i = 0; i < CheckGroup->Count() && !quitRequested_; ++i) {
        if (!CheckGroup->Checked(i))
            continue;
        const QString source = CheckGroup->ItemText(i);
        if (source == QLatin1String("Kalmora"))
            ReadDatabase();
        else if (source == QLatin1String("IncrediMail"))
            ReadIncrediMail();
        else if (source == QLatin1String("Outlook"))
            ReadOutlook();
    }
    UpdateForm();
}

bool TMainForm::ReadDatabase() {
    const std::string path = services_.settings.ReadText("SQLStatements");
    if (path.empty()) {
        services_.boxes.Info("Bitte installieren Sie das Programm neu.\r\n"
                             "Die Datei mit der Anleitung zum Auslesen der Datenbank wurde nicht gefunden!");
        return false;
    }
    TFDBSync dialog(services_.settings, services_.boxes, services_.regional, services_.shell, this);
    dialog.OdbcHelper = services_.odbcHelper;
    if (automatic_)
        dialog.StallLimit = services_.automaticDatabaseStallLimit;
    StopHandle stop(stopStep_, [&dialog] { dialog.BtnCancelClick(); });
    try {
        const std::vector<std::string> statements = LoadStatementFile(path);
        dialog.Statements = &statements;
        dialog.show();
        state_.DataRead = dialog.LoadSQL(this);
        return state_.DataRead;
    } catch (const std::exception&) {
        services_.boxes.Info("Bitte installieren Sie das Programm neu.\r\nDie Datei " +
                             PathDisplayText(path) + " wurde nicht gefunden!");
        return false;
    }
}

bool TMainForm::ReadIncrediMail() {
    TFIncrediMailSync dialog(services_.settings, services_.boxes, services_.regional, this);
    dialog.show();
    state_.DataRead = dialog.ReadAddressBook(this);
    return state_.DataRead;
}

bool TMainForm::ReadOutlook() {
    TFOutlookSync dialog(services_.settings, services_.boxes, services_.regional, this, services_.automation);
    StopHandle stop(stopStep_, [&dialog] { dialog.BtnCancelClick(); });
    dialog.show();
    state_.DataRead = dialog.LoadData(this);
    return state_.DataRead;
}

void TMainForm::FormShow() {
    if (EditText(EUserName).empty())
        return;
    ProcessMessages();
    const std::optional<std::string> value = FindOptionValue(services_.arguments, "a", "auto");
    if (!value)
        return;
    automatic_ = true;
    exitCode_ = 1;
    try {
        bool databaseOk = true;
        if (*value == "kalmora") {
            ProcessMessages();
            databaseOk = ReadDatabase();
        }
        ProcessMessages();
        // A window closed during the read ends the run: nothing more is sent.
        if (!quitRequested_)
            BtnUploadClick();
        if (quitRequested_)
            services_.boxes.Note("Der automatische Lauf wurde durch Schließen des Fensters beendet.");
        else if (!state_.UploadDone)
            services_.boxes.Note("Im Datenordner \"" + PathDisplayText(state_.DataDir) +
                                 "\" lag keine Datei zum Hochladen.");
        exitCode_ = databaseOk && lastUploadAccepted_ && !quitRequested_ ? 0 : 1;
    } catch (...) {
        // Nobody is there to use a window left open: the error is reported like any other and the
        // run ends as failed.
        ShowException(services_.boxes, std::current_exception());
    }
    automatic_ = false;
    QCoreApplication::exit(exitCode_);
}

void TMainForm::BtnCloseClick() {
    QApplication::quit();
}

void TMainForm::ProgTitleClick() {}

void TMainForm::BtnURLClick() {
    const std::string userName = EditText(EUserName);
    const auto at = userName.find('@');
    if (at == std::string::npos)
        return;
    OpenInBrowser("http://www." + userName.substr(at + 1) + "/tivra/", services_.shell);
}

void TMainForm::LCopyrightClick() {
    OpenInBrowser(MakerHomePage, services_.shell);
}

void TMainForm::SpeedButton1Click() {
    OpenInBrowser(std::string(MakerSupportSite) + HelpPagePath, services_.shell);
}

bool TMainForm::FormHelp() {
    OpenInBrowser(std::string(MakerSupportSite) + HelpPagePath, services_.shell);
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!stepRunning_ && !automatic_)
        return;
    quitRequested_ = true;
    if (stopStep_)
        stopStep_();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitTexts(this);
    if (!centred_) {
        centred_ = true;
        // Centred with its frame, and never with the title bar above the work area.
        if (const QScreen* screen = this->screen())
            move(CentredFramePosition(screen->availableGeometry(), frameGeometry().size()));
    }
    if (!shown_) {
        shown_ = true;
        // The show handler runs once the message loop runs, so that it can end the loop.
        QTimer::singleShot(0, this, Guard(services_.boxes, this, &TMainForm::FormShow));
    }
}

} // namespace duvelin
