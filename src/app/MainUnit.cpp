#include "app/MainUnit.h"

#include "common/CodePage.h"
#include "common/CommandLine.h"
#include "common/DataFolder.h"
#include "common/Scrambler.h"
#include "export/BodyFile.h"
#include "readers/DBSync.h"
#include "readers/IncrediMailSync.h"
#include "readers/OutlookSync.h"
#include "readers/StatementFile.h"
#include "ui/Controls.h"
#include "ui/DisplayText.h"
#include "ui/EventLoop.h"
#include "ui/Guarded.h"
#include "ui/WebLinks.h"
#include "upload/DataUpload.h"
#include "upload/HttpClient.h"
#include "upload/PortalRequest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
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

    state_.DataDir = read("Data");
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

// Deletes every ordinary file directly in the data folder; hidden entries and sub-folders stay.
// An empty setting names no folder, so nothing is deleted then. A hidden export-body temporary that a
// stopped run left behind goes too.
void TMainForm::EmptyDataFolder() {
    if (state_.DataDir.empty())
        return;
    RemoveLeftoverBodyTemporaries(state_.DataDir);
    for (const FolderEntry& entry : ListEntries(state_.DataDir)) {
        if (!entry.isFolder)
            DeleteFileAt(state_.DataDir + entry.name); // a file that cannot be deleted stays
    }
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

std::string TMainForm::RunPortalExchange(const std::vector<std::string>* files) {
    TFDataUpload dialog(services_.boxes, this);
    dialog.HTTPClient->SetTransferSetup(services_.portalTransfer);
    dialog.LoginName = EditText(EUserName);
    dialog.LoginPassword = EditText(EPassword);
    dialog.UploadFiles = files;
    if (automatic_)
        dialog.HTTPClient->SetStallLimit(services_.automaticStallLimit);
    dialog.show();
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
class StepGuard {
public:
    explicit StepGuard(bool& running) : running_(running), entered_(!running) { running_ = true; }
    ~StepGuard() {
        if (entered_)
            running_ = false;
    }
    bool Entered() const { return entered_; }

private:
    bool& running_;
    bool entered_;
};

void TMainForm::BtnCheckPasswordClick() {
    StepGuard guard(stepRunning_);
    if (!guard.Entered())
        return;
    RunPortalExchange(nullptr);
    UpdateForm();
}

void TMainForm::BtnUploadClick() {
    StepGuard guard(stepRunning_);
    if (!guard.Entered())
        return;
    std::vector<std::string> files;
    if (!state_.DataDir.empty()) {
        for (const FolderEntry& entry : ListEntries(state_.DataDir)) {
            if (!entry.isFolder)
                files.push_back(state_.DataDir + entry.name);
        }
    }
    const std::string reply = RunPortalExchange(&files);
    state_.UploadDone = !files.empty();
    lastUploadAccepted_ = !files.empty() && ReplyAccepted(reply);
    UpdateForm();
}

void TMainForm::BtnReadDataClick() {
    StepGuard guard(stepRunning_);
    if (!guard.Entered())
        return;
    for (int i = 0; i < CheckGroup->Count(); ++i) {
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
        BtnUploadClick();
        if (!state_.UploadDone)
            services_.boxes.Note("Im Datenordner \"" + state_.DataDir + "\" lag keine Datei zum Hochladen.");
        exitCode_ = databaseOk && lastUploadAccepted_ ? 0 : 1;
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

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitTexts(this);
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    if (!shown_) {
        shown_ = true;
        // The show handler runs once the message loop runs, so that it can end the loop.
        QTimer::singleShot(0, this, Guard(services_.boxes, this, &TMainForm::FormShow));
    }
}

} // namespace duvelin
