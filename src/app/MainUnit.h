#pragma once

#include "common/FileLock.h"
#include "common/Regional.h"
#include "common/Settings.h"
#include "common/Shell.h"
#include "readers/Automation.h"
#include "readers/OdbcStatementRunner.h"
#include "upload/HttpTransferSetup.h"

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace duvelin {

class MessageBoxes;
class TCheckGroup;
class TClickLabel;
struct DataSource;

// What the wizard window works with, handed in by whoever creates it.
struct MainFormServices {
    MainFormServices(SettingsStore& settings, MessageBoxes& boxes, ShellOpen shell = SystemShellOpen)
        : settings(settings), boxes(boxes), shell(std::move(shell)) {}

    SettingsStore& settings;
    MessageBoxes& boxes;
    ShellOpen shell;
    RegionalSettings regional = UserRegionalSettings();
    // Creates automation objects (Outlook's application object) by program identifier.
    AutomationFactory automation = CreateOleObject;
    // The command line without the program's name; it may ask for the automatic mode.
    std::vector<std::string> arguments;
    // How long an exchange of the automatic mode may go without a byte moving in either direction
    // before its file counts as failed; nobody is there to press Cancel. Interactive exchanges wait
    // without limit. Tests shorten it.
    std::chrono::milliseconds automaticStallLimit = std::chrono::minutes(5);
    // An exchange of the automatic mode ends as failed at the latest after this time plus its request
    // body at automaticExchangeRate, however slowly its bytes keep trickling.
    std::chrono::milliseconds automaticExchangeBase = std::chrono::minutes(10);
    std::uint64_t automaticExchangeRate = 32 * 1024; // bytes per second
    // A statement of the automatic mode whose database delivers no row for this long (while connecting,
    // executing or fetching) is cancelled, and the read fails.
    std::chrono::milliseconds automaticDatabaseStallLimit = std::chrono::minutes(10);
    // The helper that reads a data source this program's driver manager does not see (on 64-bit
    // Windows, one set up for 32-bit programs only); empty: none.
    std::string odbcHelper = DefaultOdbcHelper();
    // Further libcurl options for every exchange with the portal: none in the program; tests send the
    // connections to a loopback server with it while the requests stay as they are.
    HttpTransferSetup portalTransfer;
};

// The wizard's state for one run of the program; never saved.
struct WizardState {
    std::string DataDir;     // the data folder, with its trailing separator
    bool LoginOk = false;    // the portal accepted the credentials in this run
    int CheckedCount = 0;    // ticked sources, as UpdateForm last counted them
    bool DataRead = false;   // the latest read step succeeded
    bool UploadDone = false; // the latest upload step found files to send
};

// The wizard window: four steps, each usable once the steps before it have succeeded.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // The example address that fills the user-name field until a real one is entered.
    static constexpr const char* PlaceholderUserName = "benutzer@ihre-domain.example";

    // Builds the window and runs its creation handler: reads the settings, empties the data folder
    // and restores the stored credentials.
    explicit TMainForm(MainFormServices services, QWidget* parent = nullptr);

    // Event handlers.
    void FormCreate();
    void UpdateForm();
    void FormShow();
    void BtnCheckPasswordClick();
    void BtnReadDataClick();
    void BtnUploadClick();
    void BtnCloseClick();
    void ProgTitleClick();
    void BtnURLClick();
    void LCopyrightClick();
    void SpeedButton1Click();
    bool FormHelp();

    // The hidden file in the data folder whose lock marks the run that works with the folder.
    static constexpr const char* DataFolderLockName = ".duvelin.lock";

    // True when the window did nothing at creation (no emptying, no credentials) and said why: another
    // run held the data folder, its lock could not be taken, or the "Data" setting names a folder the
    // user keeps files in. The program ends without showing it.
    bool StartRefused() const { return refused_; }

    // The process's exit status: 0, except after an automatic run that did not fully succeed (the
    // database read failed, not every export file was sent and accepted, or an error escaped a step).
    int ExitCode() const { return exitCode_; }

    WizardState& State() { return state_; }
    const WizardState& State() const { return state_; }

    // Controls, in declaration order.
    QPushButton *BtnCheckPassword, *BtnReadData, *BtnUpload, *BtnURL, *BtnClose;
    TCheckGroup* CheckGroup;
    QLineEdit *EUserName, *EPassword;
    QLabel *Image1, *imgStep1, *imgStep4, *imgStep3, *imgStep2;
    QLabel *Label1, *Label2, *Label3, *Label4;
    TClickLabel* LCopyright;
    QWidget *PStep4, *PStep3, *PStep2, *PStep1;
    QToolButton* SpeedButton1;
    QLabel *StaticText1, *StaticText2, *StaticText3, *StaticText4, *sDate, *StaticText6, *StaticText7,
        *StaticText8;
    TClickLabel* ProgTitle;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window while a step works stops that step (as its Cancel would) and ends the
    // program once the step has returned and its dialog is gone.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void BindEvents();

    std::string EditText(const QLineEdit* edit) const;
    void RestoreCredentials(const std::string& userName, const std::string& storedPassword);
    // Why this run must not work with the data folder (one the user keeps files in, or one another
    // run holds), or nothing; takes the run lock on the folder.
    std::string DataFolderRefusal();
    // Takes the run lock on the data folder; returns why the run must not go on, or nothing.
    std::string LockDataFolder();
    void EmptyDataFolder();
    // The files of the data folder the upload sends, and the notes naming those it leaves out.
    void ListUploadFiles(std::vector<std::string>& files, std::vector<std::string>& skipped) const;
    // The line that names a file of the data folder the upload leaves out, with the reason.
    static std::string SkippedFileNote(const std::string& path, bool keptAtStart);
    // Reads one source; returns the reader's result, or false when the reader did not run.
    bool ReadSource(const DataSource& source);
    // One exchange with the portal: the test logon when `files` is null, else an upload of the files.
    // `skipped` names the files of the data folder left out, for the dialog's log. Returns the portal's
    // reply text.
    std::string RunPortalExchange(const std::vector<std::string>* files,
                                  const std::vector<std::string>& skipped = {});

    MainFormServices services_;
    WizardState state_;
    bool centred_ = false;
    bool shown_ = false;
    int exitCode_ = 0;
    bool lastUploadAccepted_ = false;      // the latest upload sent files and every one was accepted
    bool stepRunning_ = false;             // a step action is under way; another one waits for it to end
    bool automatic_ = false;               // the automatic mode is running
    bool refused_ = false;                 // the start did nothing and said why
    FileLock dataFolderLock_;              // held for the life of the window
    std::vector<std::string> keptAtStart_; // names of the files start-up could not delete
    bool quitRequested_ = false;           // the window was closed while a step worked
    std::function<void()> stopStep_;       // stops the dialog of the step under way, if any

    friend class StepGuard;
};

} // namespace duvelin
