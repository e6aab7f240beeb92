// duvelin-render <folder>: draws the program's windows into PNG files without a display, so their
// layout can be reviewed. The windows get settings of their own, held in memory and empty, so the
// wizard's start-up neither empties the user's data folder nor writes into the user's settings.
#include "app/MainUnit.h"
#include "common/Settings.h"
#include "readers/DBSync.h"
#include "readers/IncrediMailSync.h"
#include "ui/KeyboardCues.h"
#include "ui/MessageBoxes.h"
#include "ui/ScreenFit.h"
#include "upload/DataUpload.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <map>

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

// Settings that live only as long as the process; every value starts out missing.
class MemorySettingsBackend : public duvelin::SettingsBackend {
public:
    std::unique_ptr<duvelin::SettingsKey> OpenKey(duvelin::RootKey, std::string_view path, Access) override {
        auto found = keys_.find(path);
        return found == keys_.end() ? nullptr : std::make_unique<Key>(found->second);
    }
    duvelin::Result<std::unique_ptr<duvelin::SettingsKey>> CreateKey(duvelin::RootKey, std::string_view path,
                                                                     Access) override {
        return std::unique_ptr<duvelin::SettingsKey>(std::make_unique<Key>(keys_[std::string(path)]));
    }

private:
    using Values = std::map<std::string, duvelin::StoredValue, std::less<>>;
    class Key : public duvelin::SettingsKey {
    public:
        explicit Key(Values& values) : values_(values) {}
        std::optional<duvelin::StoredValue> QueryValue(std::string_view name) override {
            auto found = values_.find(name);
            return found == values_.end() ? std::nullopt : std::optional(found->second);
        }
        void SetValue(std::string_view name, const duvelin::StoredValue& value) override {
            values_[std::string(name)] = value;
        }

    private:
        Values& values_;
    };
    std::map<std::string, Values, std::less<>> keys_;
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
    PrepareDisplayScale(); // drawn at the display's scale (or QT_SCALE_FACTOR) as the program draws
    QApplication app(argc, argv);
    UseDisplayScale(DisplayScale());
    InstallKeyboardCues(app, false); // the windows as designed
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
    MemorySettingsBackend backend; // an empty "Data" names no folder, so nothing is deleted
    SettingsStore settings(backend);
    ShellOpen noShell = [](const std::string&) -> std::uintptr_t {
        return 0;
    };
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
