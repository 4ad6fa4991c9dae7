// Choosing the PC-speaker device: only a writable character device with a tone.
#include "platform/audio/PcSpeaker.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PcSpeakerChoice, OnlyAToneDeviceCounts)
{
    TempHome home;
    // The folder is not created here, so the first case runs before anything exists under the
    // temporary home.
    const std::string dir = home.path() + "input";
    struct Case {
        const char *name;
        std::function<void()> setUp;
    } cases[] = {
        {"missing folder", [] {}},
        {"empty folder", [&] { ::mkdir(dir.c_str(), 0700); }},
        {"regular file", [&] { std::ofstream(dir + "/event0") << "x"; }},
        {"link to a character device without a tone",
         [&] { ASSERT_EQ(::symlink("/dev/null", (dir + "/event1").c_str()), 0); }},
        {"other names", [&] { std::ofstream(dir + "/mouse0") << "x"; }},
    };
    // Cases run in order on the same folder and never undo their set-up, so each later case also
    // sees every entry made by the earlier ones.
    for (const auto &c : cases) {
        c.setUp();
        // Every combination so far must yield no device, because nothing here is a character
        // device with a tone.
        EXPECT_EQ(openPcSpeaker(dir), nullptr) << c.name;
    }
}

} // namespace
