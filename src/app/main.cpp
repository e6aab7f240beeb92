#include "app/Application.h"
#include "app/MainFormSize.h"
#include "app/MainUnit.h"
#include "app/ParentConsole.h"
#include "common/AutoRunLog.h"
#include "common/ComApartment.h"
#include "common/CommandLine.h"
#include "common/Settings.h"
#include "ui/AutomaticMessageBoxes.h"
#include "ui/KeyboardCues.h"
#include "ui/QtMessageBoxes.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QIcon>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace duvelin;
    ComApartment com;
    // The option rules apply to the command line as the process received it: QApplication removes
    // the options it knows (-reverse, -style, -platform ...), which would change what "-a" takes.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    PrepareApplication();
    // Under a display scale the fixed layout grows with it, in whole device pixels; on a small screen
    // the window would reach past the work area, so its scale is lowered to fit.
    PrepareDisplayScale();
    QApplication app(argc, argv);
    UseDisplayScale(ScaleToFit(MainFormClientWidth, MainFormClientHeight));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/duvelin/duvelin.ico")));
    InstallKeyboardCues(app, SystemShowsKeyboardCues());

    // With the automatic option nobody is at the screen: from start-up on, every box is answered at
    // once and recorded instead of waiting for a click.
    QtMessageBoxes interactiveBoxes;
    std::unique_ptr<AutomaticMessageBoxes> automaticBoxes;
    if (FindOptionValue(arguments, "a", "auto"))
        automaticBoxes = std::make_unique<AutomaticMessageBoxes>(AutoRunLogPath(), AutomaticErrorOutput());
    MessageBoxes& boxes = automaticBoxes ? static_cast<MessageBoxes&>(*automaticBoxes) : interactiveBoxes;

    auto backend = MakeUserSettingsBackend();
    SettingsStore settings(*backend);
    MainFormServices services{settings, boxes};
    services.arguments = std::move(arguments);
#ifdef DUVELIN_TEST_HOOKS
    // Test-only build (duvelin-testhooks): the end-to-end test shortens the limits of the automatic mode.
    if (const char* limit = std::getenv("DUVELIN_TEST_STALL_LIMIT_MS"))
        services.automaticStallLimit = std::chrono::milliseconds(std::atol(limit));
    if (const char* limit = std::getenv("DUVELIN_TEST_EXCHANGE_LIMIT_MS"))
        services.automaticExchangeBase = std::chrono::milliseconds(std::atol(limit));
    if (const char* limit = std::getenv("DUVELIN_TEST_DATABASE_STALL_LIMIT_MS"))
        services.automaticDatabaseStallLimit = std::chrono::milliseconds(std::atol(limit));
    // And it reads through a helper as 64-bit Windows reads a data source set up for 32-bit programs.
    if (const char* helper = std::getenv("DUVELIN_TEST_ODBC_HELPER"))
        services.odbcHelper = helper;
#endif
    TMainForm mainForm(std::move(services));
    if (!mainForm.StartRefused()) {
        mainForm.show();
        app.exec();
    }
    int status = mainForm.ExitCode();
    if (automaticBoxes) {
        if (automaticBoxes->Count() > 0)
            status = 1;
        automaticBoxes->Finish(status);
    }
    return status;
}
