#include "upload/DataUpload.h"

#include "common/CodePage.h"
#include "ui/DisplayText.h"
#include "ui/EventLoop.h"
#include "ui/Guarded.h"
#include "upload/HttpClient.h"
#include "upload/PortalRequest.h"
#include "upload/RequestBody.h"
#include "upload/UploadVerdict.h"

#include <QCloseEvent>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

namespace duvelin {

TFDataUpload::TFDataUpload(MessageBoxes& boxes, QWidget* owner)
    : TDialog(owner, QStringLiteral("Daten hochladen"), QSize(416, 338), true), boxes_(boxes) {
    CreateControls();
    BindEvents();
}

TFDataUpload::~TFDataUpload() = default;

void TFDataUpload::CreateControls() {
    Label1 = Place(new QLabel(QStringLiteral("Ziel:"), this), {16, 16, 48, 17});
    LHost = Place(new QLabel(this), {72, 16, 328, 17});
    Label2 = Place(new QLabel(QStringLiteral("Datei:"), this), {16, 40, 48, 17});
    LFile = Place(new QLabel(this), {72, 40, 328, 34});
    LFile->setWordWrap(true);
    LFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgressBar = Place(new QProgressBar(this), {16, 84, 384, 20});
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setAccessibleName(QStringLiteral("Fortschritt"));
    MLog = MakeLogMemo(this, {16, 112, 384, 172});
    MLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BtnCancel = MakeDialogButton(this, {232, 298, 75, 25}, QStringLiteral("&Abbruch"));
    BtnOK = MakeDialogButton(this, {320, 298, 75, 25}, QStringLiteral("OK"));
    BtnOK->setDefault(true);
    escapeButton_ = BtnCancel;
    setFocusProxy(MLog);
    HTTPClient = new HttpClient(this);
    HTTPClient->SetAnswerLimit(AnswerLimit);
}

void TFDataUpload::BindEvents() {
    Bind(boxes_, BtnOK, &QPushButton::clicked, this, &TFDataUpload::BtnOKClick);
    Bind(boxes_, BtnCancel, &QPushButton::clicked, this, &TFDataUpload::BtnCancelClick);
    HTTPClient->OnDoneInput = Guard(boxes_, this, &TFDataUpload::HTTPClientDoneInput);
    HTTPClient->OnInput = Guard(boxes_, this, &TFDataUpload::HTTPClientInput);
    HTTPClient->OnProcessHeaders = Guard(boxes_, this, &TFDataUpload::HTTPClientProcessHeaders);
    HTTPClient->OnDisconnect = Guard(boxes_, this, &TFDataUpload::HTTPClientDisconnect);
    HTTPClient->OnError = Guard(boxes_, this, &TFDataUpload::HTTPClientError);
    HTTPClient->OnAnswerTooLong = Guard(boxes_, this, &TFDataUpload::HTTPClientAnswerTooLong);
}

void TFDataUpload::DoHttpUpload() {
    ProcessMessages();
    ReplyText.clear();
    cancelled_ = false;
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(true);
    running_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};
    if (UploadFiles)
        UploadRun();
    else
        TestLogon();
}

// The close box only hides the window. While a run waits it also presses Cancel: a hidden window
// would leave the user nothing to end the wait with.
void TFDataUpload::closeEvent(QCloseEvent* event) {
    if (!closingItself_ && running_ && !cancelled_)
        Guarded(boxes_, [this] { BtnCancelClick(); });
    TDialog::closeEvent(event);
}

void TFDataUpload::TestLogon() {
    const std::optional<PortalTarget> target = DerivePortalTarget(LoginName);
    if (!target) {
        ShowError(InvalidLoginMessage(LoginName));
        return;
    }
    LHost->setText(DisplayText(target->siteAddress));
    LFile->setText(QStringLiteral("TESTLOGON"));
    LogLine(MLog, "Starte!");
    ProgressBar->setValue(10);

    HTTPClient->SetHost(target->hostName);
    HTTPClient->SetPort(target->port);
    HTTPClient->SetPath(target->path);
    HTTPClient->SetBody(std::make_shared<StringBody>(TestLogonBody(LoginName, LoginPassword)));
    Exchange();

    LogLine(MLog, "Fertig.");
    ProgressBar->setValue(100);
    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(false);
    if (ReplyAccepted(ReplyText))
        CloseItself();
}

// Sends one request per file; JudgeUploadRun gives the run's verdict. A file that cannot be read is
// reported and not sent at all, since partial content would reach the portal as if it were whole.
// Cancel, whenever it is pressed, ends the run before the next exchange starts; the files not sent
// count as failed.
void TFDataUpload::UploadRun() {
    const std::vector<std::string>& files = *UploadFiles;
    ProgressBar->setMaximum(int(files.size() * 2));
    UploadTally tally;
    tally.files = files.size();

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        auto body = std::make_shared<UploadBody>(LoginName, LoginPassword, path);
        if (!body->FileStatus().Ok())
            boxes_.Error(body->FileStatus().Text());
        ProcessMessages();
        if (cancelled_) {
            tally.notSent = files.size() - i; // this file and the rest
            break;
        }

        const std::optional<PortalTarget> target = DerivePortalTarget(LoginName);
        if (!target) {
            ShowError(InvalidLoginMessage(LoginName));
            ReplyText.clear();
            return;
        }
        LHost->setText(DisplayText(target->siteAddress));
        LFile->setText(QString::fromStdString(PathDisplayText(path)));
        LogLine(MLog, "Starte!");
        ProgressBar->setValue(int(2 * i + 1));

        fileReply_.clear();
        fileError_.clear();
        bool fileOk = false;
        if (body->FileStatus().Ok()) {
            HTTPClient->SetHost(target->hostName);
            HTTPClient->SetPort(target->port);
            HTTPClient->SetPath(target->path);
            HTTPClient->SetBody(body);
            Exchange();
            if (!body->FileStatus().Ok())
                boxes_.Error(body->FileStatus().Text());
            else
                fileOk = ReplyAccepted(fileReply_);
            if (!fileOk && body->FileStatus().Ok())
                boxes_.Note(FileNotSentNote(path, {fileReply_, fileError_, cancelled_}));
        }
        if (!fileOk)
            tally.CountFailure(fileReply_);

        LogLine(MLog, "Fertig.");
        ProgressBar->setValue(int(2 * i + 2));
        if (cancelled_ && i + 1 < files.size()) {
            tally.notSent = files.size() - i - 1; // the remaining files
            break;
        }
    }

    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(false);
    const UploadVerdict verdict = JudgeUploadRun(tally, ReplyText);
    ReplyText = verdict.replyText;
    if (verdict.closesItself)
        CloseItself();
}

void TFDataUpload::Exchange() {
    Finished = false;
    answerShown_ = answerBlocks_ = 0;
    answerCut_ = false;
    HTTPClient->Start();
    WaitFor(Finished);
}

void TFDataUpload::ShowError(const std::string& message) {
    boxes_.Error(message);
    CloseItself();
}

void TFDataUpload::CloseItself() {
    closingItself_ = true;
    close();
    closingItself_ = false;
}

void TFDataUpload::BtnOKClick() {
    close();
}

void TFDataUpload::BtnCancelClick() {
    Finished = true;
    cancelled_ = true;
    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(false);
}

void TFDataUpload::HTTPClientDoneInput() {
    HTTPClient->CloseConnection();
    Finished = true;
}

void TFDataUpload::HTTPClientInput(const char* data, std::size_t size) {
    const std::string_view block(data, size);
    ReplyText = ReplyTextOf(block);
    fileReply_ = ReplyText;
    const bool room = !answerCut_ && answerShown_ < AnswerShown && answerBlocks_ < AnswerBlocksShown;
    std::size_t take = room ? std::min(block.size(), AnswerShown - answerShown_) : 0;
    while (take > 0 && take < block.size() && (static_cast<unsigned char>(block[take]) & 0xC0) == 0x80)
        --take; // not inside a UTF-8 sequence
    const std::string_view shown = block.substr(0, take);
    if (room) {
        answerShown_ += shown.size();
        ++answerBlocks_;
        LogLine(MLog, "Datenmenge: " + std::to_string(size) + " Bytes ");
        LogLine(MLog, shown);
    }
    if (shown.size() < block.size() && !answerCut_) {
        answerCut_ = true;
        LogLine(MLog, "(Der Rest der Antwort wird hier nicht gezeigt.)");
    }
}

// The client ended the exchange: the answer is longer than any the portal gives. The blocks taken
// before do not count, so an early "OK!" cannot pass for the verdict of an answer that was cut.
void TFDataUpload::HTTPClientAnswerTooLong(const std::string& message) {
    ReplyText.clear();
    fileReply_.clear();
    HTTPClientError(message);
}

void TFDataUpload::HTTPClientProcessHeaders() {}

void TFDataUpload::HTTPClientDisconnect() {
    LogLine(MLog, "Verbindung beendet.");
}

void TFDataUpload::HTTPClientError(const std::string& message) {
    LogLine(MLog, message);
    fileError_ = message;
    ProcessMessages();
    Finished = true;
}

} // namespace duvelin
