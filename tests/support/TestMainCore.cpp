// Test main for models: a QCoreApplication exists for the whole run, so tests can post
// events and spin the loop with QTest::qWaitFor.
#include "core/runtime/SanitizerOptions.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    EnterProgramFolder();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
