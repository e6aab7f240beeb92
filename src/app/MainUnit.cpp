// The wizard: its start-up, the steps each enabled once those before it succeeded, its links, and
// showing and closing it.
#include "app/MainUnit.h"

#include "common/CodePage.h"
#include "common/DataFolder.h"
#include "common/Scrambler.h"
#include "export/WrittenExports.h"
#include "ui/Controls.h"
#include "ui/Guarded.h"
#include "ui/Layout.h"
#include "ui/MessageBoxes.h"
#include "ui/ScreenFit.h"
#include "ui/WebLinks.h"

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

    state_.DataDir = DataFolderPath(read("Data"));
    ForgetWrittenExports();
    const std::string refusal = DataFolderRefusal();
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
