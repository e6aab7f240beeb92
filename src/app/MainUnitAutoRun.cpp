// The automatic mode ("-a <source>"): once the window shows, it reads the source named, uploads what
// the run wrote and ends the program with the run's exit status, without waiting for anybody.
#include "app/MainUnit.h"
#include "common/CodePage.h"
#include "common/CommandLine.h"
#include "readers/DataSources.h"
#include "ui/EventLoop.h"
#include "ui/Guarded.h"
#include "ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace duvelin {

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
        bool readOk = true;
        if (const DataSource* source = AutomaticSource(*value)) {
            ProcessMessages();
            readOk = ReadSource(*source);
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
        exitCode_ = readOk && lastUploadAccepted_ && !quitRequested_ ? 0 : 1;
    } catch (...) {
        // Nobody is there to use a window left open: the error is reported like any other and the
        // run ends as failed.
        ShowException(services_.boxes, std::current_exception());
    }
    automatic_ = false;
    QCoreApplication::exit(exitCode_);
}

} // namespace duvelin
