// Test main for models: a QCoreApplication exists for the whole run, so tests can post
// events and spin the loop with QTest::qWaitFor.
#include "core/runtime/SanitizerOptions.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QNetworkProxy>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    EnterProgramFolder();
    QCoreApplication app(argc, argv);
    // The tests' peers (scripted servers, sockets) are on this machine. Asking the system's
    // proxy settings would start a thread of Qt's own whose data can outlive the leak check
    // at exit.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
