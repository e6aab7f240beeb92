// The captions of every window as the X server holds them (the window manager's title bar shows
// these), with the application set up as the program sets it up. Run by run-with-xvfb.sh.

#include "TestMain.h"
#include "WindowSet.h"
#include "app/Application.h"
#include "ui/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace duvelin {
namespace {

void WaitUntilExposed(QWidget* window) {
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The window's name properties as the X server has them: "_NET_WM_NAME = ...", "WM_NAME = ...".
std::string XNames(QWidget* window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("-notype"),
                 QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")});
    EXPECT_TRUE(xprop.waitForFinished(-1));
    EXPECT_EQ(xprop.exitCode(), 0) << xprop.readAllStandardError().toStdString();
    return xprop.readAllStandardOutput().toStdString();
}

std::string Expected(const std::string& caption) {
    return "_NET_WM_NAME = \"" + caption + "\"\nWM_NAME = \"" + caption + "\"\n";
}

TEST(WindowCaptions, EveryWindowHasExactlyItsLaidOutCaption) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const std::map<std::string, std::string> captions = {
        {"MainForm", "Orbanel-Duvelin"},
        {"DataUpload", "Daten hochladen"},
        {"DBSync", "Datenbank auslesen"},
        {"IncrediMailSync", "IncrediMail auslesen"},
        {"OutlookSync", "Outlook-Adressen auslesen"},
    };
    WindowSet set;
    ASSERT_EQ(set.windows.size(), captions.size());
    for (const auto& [name, window] : set.windows) {
        window->show();
        WaitUntilExposed(window);
        EXPECT_EQ(XNames(window), Expected(captions.at(name))) << name;
        window->hide();
    }
}

TEST(WindowCaptions, MessageBoxesCarryTheApplicationTitle) {
    std::string names;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(0, answer);
            return;
        }
        WaitUntilExposed(box);
        names = XNames(box);
        box->accept();
    };
    QTimer::singleShot(0, answer);
    QtMessageBoxes boxes;
    boxes.Error("Die Datei wurde nicht gefunden!");
    EXPECT_EQ(names, Expected("Orbanel-Duvelin"));
}

} // namespace
} // namespace duvelin

int main(int argc, char** argv) {
    duvelin::PrepareApplication();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return duvelin::TestExitStatus(RUN_ALL_TESTS());
}
