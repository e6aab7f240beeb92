/*
 * Runs the statements of a statement file one after another and writes an export file for each,
 * while a window shows the progress. ReadDatabase loads the statements, sets up the dialog and
 * calls LoadSQL, which passes them one by one to RunStatement. There the runner feeds field names,
 * values and warnings through a sink, and the gathered ExportBody is then written out. The
 * Cancelled flag ties the parts together: a cancel, a stall or a database error sets it, and
 * LoadSQL stops after the statement during which it was set.
 */
#include "readers/DBSync.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "export/ExportFile.h"
#include "readers/DatabaseExport.h"
#include "readers/StatementFile.h"
#include "readers/StatementWarnings.h"
#include "ui/DisplayText.h"
#include "ui/EventLoop.h"
#include "ui/MessageBoxes.h"
#include "ui/StopHandle.h"
#include "ui/WebLinks.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <algorithm>

namespace duvelin {
namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    return it != text.end();
}

} // namespace

TFDBSync::TFDBSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, ShellOpen shell,
                   QWidget* owner)
    : TCancellableReaderDialog(settings, boxes, std::move(regional), owner,
                               QStringLiteral("Datenbank auslesen"), QSize(422, 351), true),
      shell_(std::move(shell)) {
    sQuery = Place(new QLabel(this), {16, 16, 360, 64});
    sQuery->setWordWrap(true);
    sQuery->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CreateReaderControls({.progressBar = {16, 96, 364, 36}, .log = {16, 144, 368, 90}, .buttonTop = 267});
}

void TFDBSync::FormShow() {
    // Statements must already be set when this runs; without a list the maximum is 0.
    ProgressBar->setMaximum(Statements ? int(Statements->size()) : 0);
    TCancellableReaderDialog::FormShow();
}

bool TFDBSync::LoadSQL(QObject*) {
    const std::string dataFolder = settings_.ReadText("Data");
    // The member's initializer ran in the constructor, before the caller could set OdbcHelper, so
    // the runner is built anew here with the helper now in force.
    runner_ = OdbcStatementRunner(OdbcHelper);
    if (!Statements || Statements->empty()) {
        ShowDone();
        return true;
    }
    for (std::size_t i = 0; i < Statements->size(); ++i) {
        ProgressBar->setValue(int(i));
        ProcessMessages();
        const std::string& statement = (*Statements)[i];
        sQuery->setText(AnsiDisplayText(statement));
        RunStatement(statement, JoinExportPath(dataFolder, StatementNamePart(int(i))));
        if (Cancelled)
            return false;
    }
    ShowDone();
    return true;
}

void TFDBSync::RunStatement(const std::string& statement, const ExportPath& path) {
    ExportBody body(path, BodyBufferBytes);
    RecordEvents recordEvents;
    ProcessMessages();

    OdbcStatementSink sink = ExportBodySink(body);
    // The init-capture copies the handler from ExportBodySink before this assignment replaces it.
    // Calling sink.fieldNames from inside the lambda instead would make it call itself without
    // end.
    sink.fieldNames = [&, addNames = sink.fieldNames](const std::vector<std::string>& names) {
        addNames(names);
        MLog->setPlainText(AnsiDisplayText(FieldNameDisplay(names)));
    };
    // RunOdbcStatement asks this after fetching a row and before handing it on, so at the first
    // row the count is still 0 and no events are run. When it returns false, the row just fetched
    // is not added to the body.
    sink.keepGoing = [&] {
        if (body.Count() > 0)
            recordEvents();
        return !Cancelled;
    };
    // While the driver works on the statement the window keeps handling its events, and Cancel (or,
    // unattended, a database that delivers nothing for StallLimit) cancels the statement.
    using Clock = std::chrono::steady_clock;
    // Returning false from waiting ends the run without an exception, just as a cancel does; this
    // flag lets the code after the run tell the two apart.
    bool stalled = false;
    Clock::time_point lastProgress = Clock::now();
    std::int32_t rowsSeen = 0;
    sink.waiting = [&] {
        ProcessMessages();
        if (Cancelled)
            return false;
        if (StallLimit.count() <= 0)
            return true;
        const Clock::time_point now = Clock::now();
        // Progress means that the record count has changed since the last call. With a limit of
        // 5000 ms and a count that stays at 3, the first call at least 5000 ms after the 3 was
        // noticed reports a stall. The clock starts before the connect, so connecting counts as
        // waiting too.
        if (body.Count() != rowsSeen) {
            rowsSeen = body.Count();
            lastProgress = now;
        } else if (now - lastProgress >= StallLimit) {
            stalled = true;
            return false;
        }
        return true;
    };
    // Rounded up to whole seconds: 1500 ms gives 2 and 1 ms gives 1. A positive limit thus never
    // becomes 0, which ODBC takes as no login timeout.
    if (StallLimit.count() > 0)
        sink.loginTimeoutSeconds = unsigned((StallLimit.count() + 999) / 1000);
    // A driver's warning (a value cut short, for instance) is kept in view, never dropped; an
    // unattended run records it too. The first few of a statement are shown word for word, the rest
    // summed in one line once the statement is done.
    StatementWarnings warnings;
    auto showWarning = [&](const std::string& text) {
        LogLine(MLog, text);
        boxes_.Warning(text);
    };
    sink.warning = [&](const OdbcDiagnostic& warning) {
        if (warnings.Add())
            showWarning(AnsiToUtf8(warning.sqlState + " " + warning.text));
    };

    // The warnings' sum follows the last warning shown, before any error of the statement.
    auto sumUpWarnings = [&] {
        if (const std::string summary = warnings.Summary(); !summary.empty())
            showWarning(summary);
    };
    try {
        runner_.Run(DataSourceName, statement, regional_, sink);
        sumUpWarnings();
    } catch (const Error& error) {
        sumUpWarnings();
        // LoadSQL checks this flag once RunStatement returns, so the statements after a failed one
        // are not run.
        Cancelled = true;
        ReportDatabaseError(error.what(), error.Kind());
    } catch (const std::exception& error) {
        sumUpWarnings();
        Cancelled = true;
        ReportDatabaseError(error.what(), "Exception");
    }
    if (stalled) {
        Cancelled = true;
        ReportDatabaseError("Die Datenbank hat seit " + std::to_string((StallLimit.count() + 999) / 1000) +
                                " Sekunden keine Daten geliefert; die Anweisung wurde abgebrochen.",
                            DatabaseErrorKind);
    }

    // Reached after a cancel, an error or a stall as well, with the records gathered up to then. A
    // failed write is shown but leaves Cancelled alone, so the next statement still runs.
    const Status written = WriteExportFile(path, "#SQL: " + statement, body.Count(), body);
    if (!written.Ok())
        boxes_.Error(written.Text());
}

void TFDBSync::ReportDatabaseError(const std::string& message, const std::string& kind) {
    // The driver puts its name in brackets into the message, so the text decides whether the help
    // is offered. In that case the message itself is not shown, whatever the answer.
    if (ContainsIgnoringCase(message, "[SQL Native Client]")) {
        if (boxes_.Question(
                "Es gibt ein Problem mit der Datenbankkonfiguration. Möchten Sie die Hilfe aufrufen, "
                "um zu erfahren, wie Sie das Problem beheben können?"))
            OpenInBrowser(std::string(MakerSupportSite) + DatabaseHelpPath, shell_);
        return;
    }
    boxes_.Info(message + " ---- " + kind);
}

ReadResult ReadDatabase(const ReadStep& step) {
    const std::string path = step.settings.ReadText("SQLStatements");
    if (path.empty()) {
        step.boxes.Info("Bitte installieren Sie das Programm neu.\r\n"
                        "Die Datei mit der Anleitung zum Auslesen der Datenbank wurde nicht gefunden!");
        return std::nullopt;
    }
    TFDBSync dialog(step.settings, step.boxes, step.regional, step.shell, step.owner);
    dialog.OdbcHelper = step.odbcHelper;
    dialog.StallLimit = step.databaseStallLimit;
    // Declared after the dialog and therefore destroyed before it, so the callback cannot outlive
    // the window it refers to.
    StopHandle stop(step.stop, [&dialog] { dialog.BtnCancelClick(); });
    try {
        const std::vector<std::string> statements = LoadStatementFile(path);
        dialog.Statements = &statements;
        dialog.show();
        return dialog.LoadSQL(step.owner);
    } catch (const std::exception&) {
        step.boxes.Info("Bitte installieren Sie das Programm neu.\r\nDie Datei " + PathDisplayText(path) +
                        " wurde nicht gefunden!");
        return std::nullopt;
    }
}

} // namespace duvelin
