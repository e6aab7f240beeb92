// The wizard's step actions: the test logon, the read of the ticked sources and the upload, one at a
// time.
#include "app/MainUnit.h"
#include "common/CodePage.h"
#include "common/Scrambler.h"
#include "readers/DataSources.h"
#include "ui/Controls.h"
#include "ui/DisplayText.h"
#include "ui/MessageBoxes.h"
#include "ui/StopHandle.h"
#include "upload/DataUpload.h"
#include "upload/HttpClient.h"
#include "upload/PortalRequest.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace duvelin {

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
    ListUploadFiles(files, skipped);
    const std::string reply = RunPortalExchange(&files, skipped);
    state_.UploadDone = !files.empty();
    lastUploadAccepted_ = !files.empty() && ReplyAccepted(reply);
    UpdateForm();
}

void TMainForm::BtnReadDataClick() {
    StepGuard guard(*this);
    if (!guard.Entered())
        return;
    for (int i = 0; i < CheckGroup->Count() && !quitRequested_; ++i) {
        if (!CheckGroup->Checked(i))
            continue;
        ReadSource(DataSources()[std::size_t(i)]);
    }
    UpdateForm();
}

// The wizard keeps the outcome of the latest reader that ran; a reader that did not run changes nothing.
bool TMainForm::ReadSource(const DataSource& source) {
    const ReadStep step{.settings = services_.settings,
                        .boxes = services_.boxes,
                        .regional = services_.regional,
                        .shell = services_.shell,
                        .automation = services_.automation,
                        .odbcHelper = services_.odbcHelper,
                        .databaseStallLimit =
                            automatic_ ? services_.automaticDatabaseStallLimit : std::chrono::milliseconds(0),
                        .owner = this,
                        .stop = stopStep_};
    const ReadResult read = source.read(step);
    if (read)
        state_.DataRead = *read;
    return read.value_or(false);
}

} // namespace duvelin
