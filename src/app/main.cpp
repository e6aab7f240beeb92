#include "app/Application.h"
#include "app/MainUnit.h"
#include "app/QtMessageBoxes.h"
#include "common/ComApartment.h"
#include "common/Settings.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    using namespace duvelin;
    ComApartment com;
    PrepareApplication();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/duvelin/duvelin.ico")));

    QtMessageBoxes boxes;
    auto backend = MakeUserSettingsBackend();
    SettingsStore settings(*backend);
    MainFormServices services{settings, boxes};
    for (int i = 1; i < argc; ++i)
        services.arguments.emplace_back(argv[i]);
    TMainForm mainForm(std::move(services));
    mainForm.show();
    app.exec();
    return mainForm.ExitCode();
}
