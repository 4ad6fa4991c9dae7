// Test main for code without Qt (voice/, the codec plug-in).
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    EnterProgramFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
