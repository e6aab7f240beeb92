#pragma once

#include "common/Shell.h"
#include "export/ExportFile.h"
#include "readers/OdbcStatementRunner.h"
#include "readers/ReadStep.h"
#include "ui/ReaderDialog.h"

#include <chrono>
#include <string>
#include <vector>

class QLabel;

namespace duvelin {

// The window that runs the statement file over the ODBC data source "duvelin" and writes one export
// file per statement.
class TFDBSync : public TCancellableReaderDialog {
    Q_OBJECT
public:
    TFDBSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, ShellOpen shell,
             QWidget* owner);

    // Runs every statement; true when all were run (also when there were none), false when Cancel or a
    // database error stopped the reading. The caller sets Statements and shows the window first.
    bool LoadSQL(QObject* sender = nullptr);
    void RunStatement(const std::string& statement, const ExportPath& path);

    // Also sets the progress bar's range to the number of statements.
    void FormShow() override;

    QLabel* sQuery;

    const std::vector<std::string>* Statements = nullptr; // owned by the caller
    std::string DataSourceName = "duvelin";
    // The helper that reads a data source this program's driver manager does not see (on 64-bit
    // Windows, one set up for 32-bit programs); empty: none. Taken when LoadSQL starts.
    std::string OdbcHelper = DefaultOdbcHelper();
    // How much of a statement's body is gathered before it goes to its temporary in the data folder.
    std::size_t BodyBufferBytes = ExportBody::DefaultBufferBytes;
    // Above zero (the automatic mode, where nobody can press Cancel): a statement whose database gives
    // no row for this long, whether it is executing or fetching, is cancelled and fails like a database
    // error; the connect is bounded by the same time where the driver honours a login timeout.
    std::chrono::milliseconds StallLimit{0};

private:
    void ReportDatabaseError(const std::string& message, const std::string& kind);

    ShellOpen shell_;
    // Where the statements run; the route the first one found holds for the rest of the reading.
    OdbcStatementRunner runner_{OdbcHelper};
};

// The database's read step: runs the statement file that the setting "SQLStatements" names in this
// window. Nothing when there is no statement file to run.
ReadResult ReadDatabase(const ReadStep& step);

} // namespace duvelin
