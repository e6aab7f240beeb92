#pragma once

#include "app/Dialog.h"
#include "common/Regional.h"
#include "common/Shell.h"
#include "export/ExportFile.h"

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace duvelin {

class MessageBoxes;
class SettingsStore;

// The window that runs the statement file over the ODBC data source "duvelin" and writes one export
// file per statement.
class TFDBSync : public TDialog {
    Q_OBJECT
public:
    TFDBSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, ShellOpen shell,
             QWidget* owner);

    // Runs every statement; true when all were run (also when there were none), false when Cancel or a
    // database error stopped the reading. The caller sets Statements and shows the window first.
    bool LoadSQL(QObject* sender = nullptr);
    void RunStatement(const std::string& statement, const ExportPath& path);

    void FormShow();
    void BtnCancelClick();
    void BtnOKClick();

    QLabel* sQuery;
    QProgressBar* ProgressBar;
    QPlainTextEdit* MLog;
    QPushButton *BtnCancel, *BtnOK;

    const std::vector<std::string>* Statements = nullptr; // owned by the caller
    std::string DataSourceName = "duvelin";
    // How much of a statement's body is gathered before it goes to its temporary in the data folder.
    std::size_t BodyBufferBytes = ExportBody::DefaultBufferBytes;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReportDatabaseError(const std::string& message, const std::string& kind);

    SettingsStore& settings_;
    MessageBoxes& boxes_;
    RegionalSettings regional_;
    ShellOpen shell_;
    bool Cancelled = false;
};

} // namespace duvelin
