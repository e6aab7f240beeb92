#include "TestMain.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every window test runs inside one QApplication, headless unless a platform is chosen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return duvelin::TestExitStatus(RUN_ALL_TESTS());
}
