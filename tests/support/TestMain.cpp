// The main of every test program: a headless QApplication, then GoogleTest.
#include "platform/CLocale.h"
#include "platform/ScreenDensity.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's own application object is built: a screen's density reaches the windows.
    leaveDensityScalingToTheWindows();
    QApplication app(argc, argv);
    keepNeutralCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
