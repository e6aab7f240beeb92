#pragma once

#include "ui/Dialog.h"

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace duvelin {

class HttpClient;
class MessageBoxes;

// The window in which one exchange with the portal runs: a test logon, or the upload of a list of
// export files, one request per file. The caller sets the inputs, shows the window, calls
// DoHttpUpload and reads ReplyText: "OK!" means the portal accepted the login and, for an upload
// run, every file.
class TFDataUpload : public TDialog {
    Q_OBJECT
public:
    TFDataUpload(MessageBoxes& boxes, QWidget* owner);
    ~TFDataUpload() override;

    void DoHttpUpload();
    void ShowError(const std::string& message);

    void BtnOKClick();
    void BtnCancelClick();
    void HTTPClientDoneInput();
    void HTTPClientInput(const char* data, std::size_t size);
    void HTTPClientProcessHeaders();
    void HTTPClientDisconnect();
    void HTTPClientError(const std::string& message);
    void HTTPClientAnswerTooLong(const std::string& message);

    QLabel *Label1, *LHost, *Label2, *LFile;
    QProgressBar* ProgressBar;
    QPlainTextEdit* MLog;
    QPushButton *BtnCancel, *BtnOK;
    HttpClient* HTTPClient;

    // The longest answer an exchange takes: the client ends a longer one as failed, so that a broken
    // or hostile server cannot fill the memory. Of an answer the log shows at most AnswerShown bytes, in at most
    // AnswerBlocksShown blocks; the verdict still reads every block.
    static constexpr std::size_t AnswerLimit = 1024 * 1024;
    static constexpr std::size_t AnswerShown = 4096;
    static constexpr std::size_t AnswerBlocksShown = 64;

    bool Finished = false;
    std::string LoginName;
    std::string LoginPassword;
    std::string ReplyText;
    const std::vector<std::string>* UploadFiles = nullptr; // none: test logon

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void BindEvents();
    void TestLogon();
    void UploadRun();
    // Sends what the client has been given and waits until the exchange ends.
    void Exchange();
    // Closes the window as the run's own step (error box, accepted reply), not as the user's request.
    void CloseItself();

    MessageBoxes& boxes_;
    std::string fileReply_;  // what the current file's answer left, for the verdict of a run
    std::string fileError_;  // the client's failure text for the current file, if any
    std::size_t answerShown_ = 0;  // of the current exchange's answer: shown in the log,
    std::size_t answerBlocks_ = 0; // and its blocks shown
    bool answerCut_ = false;       // the log says that the rest is not shown
    bool cancelled_ = false; // Cancel was pressed: no further exchange starts
    bool running_ = false;   // DoHttpUpload is under way
    bool closingItself_ = false;
};

} // namespace duvelin
