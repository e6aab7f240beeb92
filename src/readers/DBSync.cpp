#include "readers/DBSync.h"

#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "app/WebLinks.h"
#include "common/CodePage.h"
#include "common/Error.h"
#include "common/Settings.h"
#include "export/ExportFile.h"
#include "readers/DatabaseExport.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

namespace duvelin {
namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    auto lower = [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    };
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end();
}

} // namespace

TFDBSync::TFDBSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, ShellOpen shell,
                   QWidget* owner)
    : TDialog(owner, QStringLiteral("Datenbank auslesen"), QSize(422, 351), true), settings_(settings),
      boxes_(boxes), regional_(std::move(regional)), shell_(std::move(shell)) {
    sQuery = Place(new QLabel(this), {16, 16, 360, 64});
    sQuery->setWordWrap(true);
    sQuery->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgressBar = Place(new QProgressBar(this), {16, 96, 364, 36});
    ProgressBar->setRange(0, 100);
    MLog = MakeLogMemo(this, {16, 144, 368, 90});
    BtnCancel = MakeDialogButton(this, {224, 267, 75, 25}, QStringLiteral("Abbruch"));
    BtnOK = MakeDialogButton(this, {312, 267, 75, 25}, QStringLiteral("OK"));
    escapeButton_ = BtnCancel;

    connect(BtnCancel, &QPushButton::clicked, this,
            [this] { Guarded(boxes_, [this] { BtnCancelClick(); }); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { Guarded(boxes_, [this] { BtnOKClick(); }); });
}

void TFDBSync::showEvent(QShowEvent* event) {
    TDialog::showEvent(event);
    // Restoring the minimised window also delivers a show event, from the window system; it must not
    // clear Cancelled, or the statements after a failed one would still run.
    if (!event->spontaneous())
        Guarded(boxes_, [this] { FormShow(); });
}

void TFDBSync::FormShow() {
    ProgressBar->setMaximum(Statements ? int(Statements->size()) : 0);
    Cancelled = false;
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(true);
}

bool TFDBSync::LoadSQL(QObject*) {
    const std::string dataFolder = settings_.ReadText("Data");
    if (!Statements || Statements->empty()) {
        BtnOK->setEnabled(true);
        BtnCancel->setEnabled(false);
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
    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(false);
    return true;
}

void TFDBSync::RunStatement(const std::string& statement, const ExportPath& path) {
    ExportBody body(path, BodyBufferBytes);
    RecordEvents recordEvents;
    ProcessMessages();

    OdbcStatementSink sink = ExportBodySink(body);
    sink.fieldNames = [&, addNames = sink.fieldNames](const std::vector<std::string>& names) {
        addNames(names);
        MLog->setPlainText(AnsiDisplayText(FieldNameDisplay(names)));
    };
    sink.keepGoing = [&] {
        if (body.Count() > 0)
            recordEvents();
        return !Cancelled;
    };
    // A driver's warning (a value cut short, for instance) is kept in view, never dropped.
    sink.warning = [&](const OdbcDiagnostic& warning) {
        LogLine(MLog, AnsiToUtf8(warning.sqlState + " " + warning.text));
    };

    try {
        RunOdbcStatement(DataSourceName, statement, regional_, sink);
    } catch (const Error& error) {
        Cancelled = true;
        ReportDatabaseError(error.what(), error.Kind());
    } catch (const std::exception& error) {
        Cancelled = true;
        ReportDatabaseError(error.what(), "Exception");
    }

    const Status written = WriteExportFile(path, "#SQL: " + statement, body.Count(), body);
    if (!written.Ok())
        boxes_.Error(written.Text());
}

void TFDBSync::ReportDatabaseError(const std::string& message, const std::string& kind) {
    if (ContainsIgnoringCase(message, "[SQL Native Client]")) {
        if (boxes_.Question(
                "Es gibt ein Problem mit der Datenbankkonfiguration. Möchten Sie die Hilfe aufrufen, "
                "um zu erfahren, wie Sie das Problem beheben können?"))
            OpenInBrowser(std::string(MakerSupportSite) + DatabaseHelpPath, shell_);
        return;
    }
    boxes_.Info(message + " ---- " + kind);
}

void TFDBSync::BtnCancelClick() {
    Cancelled = true;
    close();
}

void TFDBSync::BtnOKClick() {
    close();
}

} // namespace duvelin
