// duvelin-render <folder>: draws the program's windows into PNG files without a display, so their
// layout can be reviewed. The wizard reads the user's settings as the program does.
#include "app/Application.h"
#include "app/MainUnit.h"
#include "readers/DBSync.h"
#include "readers/IncrediMailSync.h"
#include "upload/DataUpload.h"
#include "common/Settings.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

// Message boxes cannot be answered here: their texts go to the error output.
class PrintedMessageBoxes : public duvelin::MessageBoxes {
public:
    void Info(const std::string& text) override { std::fprintf(stderr, "Meldung: %s\n", text.c_str()); }
    void Error(const std::string& text) override { std::fprintf(stderr, "Fehler: %s\n", text.c_str()); }
    bool Question(const std::string& text) override {
        std::fprintf(stderr, "Frage (Nein): %s\n", text.c_str());
        return false;
    }
};

bool Save(QWidget& window, const QDir& folder, const QString& name) {
    window.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n",
                 ok ? "geschrieben:" : "nicht geschrieben:", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    using namespace duvelin;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: duvelin-render <folder>\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    PrintedMessageBoxes boxes;
    auto backend = MakeUserSettingsBackend();
    SettingsStore settings(*backend);
    ShellOpen noShell = [](const std::string&) -> std::uintptr_t { return 0; };
    TMainForm mainForm({settings, boxes, noShell});
    bool ok = Save(mainForm, folder, QStringLiteral("MainForm"));

    TFDataUpload upload(boxes, &mainForm);
    ok = Save(upload, folder, QStringLiteral("DataUpload")) && ok;
    TFDBSync database(settings, boxes, RegionalSettings::German(), noShell, &mainForm);
    ok = Save(database, folder, QStringLiteral("DBSync")) && ok;
    TFIncrediMailSync addressBook(settings, boxes, RegionalSettings::German(), &mainForm);
    ok = Save(addressBook, folder, QStringLiteral("IncrediMailSync")) && ok;
    return ok ? 0 : 1;
}
