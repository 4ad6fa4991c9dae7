// Test main for windows and dialogs: a QApplication on the offscreen platform unless the
// environment names another.
#include "core/runtime/SanitizerOptions.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QNetworkProxy>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    EnterProgramFolder();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The tests' peers (scripted servers, sockets) are on this machine. Asking the system's
    // proxy settings would start a thread of Qt's own whose data can outlive the leak check
    // at exit.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
