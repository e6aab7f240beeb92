#include "TestMain.h"
#include "ui/KeyboardCues.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every window test runs inside one QApplication, headless unless a platform is chosen.
int main(int argc, char** argv) {
    // The tests' exchanges go straight to their loopback servers; a proxy of the machine that runs them
    // must not come between.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program: Qt at a whole device pixel ratio, a QT_SCALE_FACTOR for the layouts to apply.
    duvelin::PrepareDisplayScale();
    QApplication app(argc, argv);
    // The windows as the program shows them with Windows' default settings.
    duvelin::InstallKeyboardCues(app, false);
    testing::InitGoogleTest(&argc, argv);
    return duvelin::TestExitStatus(RUN_ALL_TESTS());
}
