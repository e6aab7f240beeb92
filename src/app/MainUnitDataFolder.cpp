// The wizard's handling of its data folder: the run lock, the emptying at start-up, and which of its
// files the upload sends.
#include "app/MainUnit.h"
#include "common/CodePage.h"
#include "common/DataFolder.h"
#include "export/BodyFile.h"
#include "export/WrittenExports.h"
#include "ui/MessageBoxes.h"

#include <algorithm>

namespace duvelin {

// Start-up deletes every ordinary file in the data folder: a setting that names a drive or a folder
// the user keeps files in would destroy them.
std::string TMainForm::DataFolderRefusal() {
    if (!state_.DataDir.empty() && IsSharedFolder(state_.DataDir))
        return "Der Datenordner \"" + PathDisplayText(state_.DataDir) +
               "\" ist kein eigener Ordner für Duvelin (zum Beispiel ein Laufwerk, Ihr Benutzerordner, "
               "der Desktop, die Dokumente, die Downloads, der Windows-Ordner oder der Programmordner).\r\n"
               "Duvelin löscht beim Start alle Dateien im Datenordner; darum muss die Einstellung "
               "\"Data\" einen Ordner nennen, der nur für Duvelin da ist. Es wurde nichts gelöscht, "
               "gelesen oder gesendet. Bitte lassen Sie die Einstellung auf einen eigenen Ordner ändern und "
               "starten Sie das Programm dann erneut.";
    return LockDataFolder();
}

// One run per data folder at a time, held until the process ends: a second start on the same folder
// would empty it under a run that is still reading or sending. A start that cannot take the lock (its
// place taken by a folder, a file it may not open) cannot tell whether another run works there, so it
// does nothing either. Only a data folder that does not exist needs no lock: nothing can be deleted or
// written there. Returns why the run must not go on, or nothing.
std::string TMainForm::LockDataFolder() {
    if (state_.DataDir.empty())
        return {};
    dataFolderLock_ = FileLock::TryLock(state_.DataDir + DataFolderLockName);
    switch (dataFolderLock_.GetState()) {
    case FileLock::State::Held:
        return {};
    case FileLock::State::Busy:
        return "Duvelin arbeitet bereits mit dem Datenordner \"" + PathDisplayText(state_.DataDir) +
               "\" (zum Beispiel ein geplanter automatischer Lauf).\r\n"
               "Bitte warten Sie, bis dieser Lauf beendet ist, und starten Sie das Programm dann erneut.";
    case FileLock::State::Failed:
        break;
    }
    if (!FolderExists(state_.DataDir))
        return {};
    return "Duvelin kann den Datenordner \"" + PathDisplayText(state_.DataDir) +
           "\" nicht für sich reservieren: Die Sperrdatei \"" + PathDisplayText(state_.DataDir) +
           DataFolderLockName + "\" lässt sich nicht öffnen oder sperren (Fehler " +
           std::to_string(dataFolderLock_.Code()) +
           ").\r\nOhne sie könnte ein zweiter Lauf die Dateien dieses Laufs löschen; darum wurde nichts "
           "gelöscht, gelesen oder gesendet. Bitte sorgen Sie dafür, dass dort eine gewöhnliche, "
           "beschreibbare Datei angelegt werden kann, und starten Sie das Programm dann erneut.";
}

// Deletes every ordinary file directly in the data folder; hidden entries and sub-folders stay.
// An empty setting names no folder, so nothing is deleted then. A hidden export-body temporary that a
// stopped run left behind goes too. A file that cannot be deleted stays and is never uploaded (the
// upload sends only what this run wrote); one box names every such file.
void TMainForm::EmptyDataFolder() {
    if (state_.DataDir.empty())
        return;
    RemoveLeftoverBodyTemporaries(state_.DataDir);
    std::string kept;
    // The lock file is left out by name: this run holds it open, so it could not be deleted.
    for (const std::string& name : DataFolderFiles(state_.DataDir, DataFolderLockName)) {
        if (DeleteFileAt(state_.DataDir + name))
            continue;
        keptAtStart_.push_back(name);
        kept += "\r\n" + PathDisplayText(state_.DataDir + name);
    }
    if (!kept.empty())
        services_.boxes.Error("Diese Dateien im Datenordner konnten beim Start nicht "
                              "gelöscht werden; sie werden nicht hochgeladen:" +
                              kept);
}

// Only the export files this run wrote whole: a file left by an earlier run that could not be deleted
// or replaced is never sent as if it were new. Each file left out is named with the reason, so that
// nobody takes the upload for complete.
void TMainForm::ListUploadFiles(std::vector<std::string>& files, std::vector<std::string>& skipped) const {
    if (state_.DataDir.empty())
        return;
    for (const std::string& name : DataFolderFiles(state_.DataDir, DataFolderLockName)) {
        const std::string path = state_.DataDir + name;
        if (IsWrittenExport(path))
            files.push_back(path);
        else
            skipped.push_back(SkippedFileNote(
                path, std::find(keptAtStart_.begin(), keptAtStart_.end(), name) != keptAtStart_.end()));
    }
}

std::string TMainForm::SkippedFileNote(const std::string& path, bool keptAtStart) {
    return "Nicht hochgeladen: \"" + PathDisplayText(path) + "\" " +
           (keptAtStart ? "lag schon vor dem Start im Datenordner und konnte nicht gelöscht werden."
                        : "ist keine Exportdatei, die dieser Lauf vollständig geschrieben hat.");
}

} // namespace duvelin
