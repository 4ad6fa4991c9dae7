// Start with the session, and the registry key wrapper it uses.
#include "core/settings/KestrowAutostart.h"
#include "core/settings/WReg.h"
#include "platform/DesktopEntry.h"
#include "platform/FileIo.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class KestrowAutostartTest : public TempHomeTest {
protected:
    std::string entryFile(const std::string &part) const
    {
        return m_home.path() + "config/autostart/zelvo-" + part + ".desktop";
    }
    std::optional<std::string> command(const std::string &part) const
    {
        const auto text = platform::readFile(entryFile(part));
        return text ? platform::desktopEntryValue(*text, "X-Zelvo-Command") : std::nullopt;
    }
    // What the main window's form does when it is loaded.
    static void loadForm(TKestrowAutostart &autostart)
    {
        autostart.SetAppName("BIAUTOSTART");
        autostart.SetAutostart(true);
        autostart.SetStartNextLogon(false);
    }
};

TEST_F(KestrowAutostartTest, LoadingKeepsTheUsersChoiceAndUpdatesThePath)
{
    {
        TKestrowAutostart autostart("Zelvo", "/opt/old/zelvo");
        EXPECT_EQ(autostart.GetAppName(), "Zelvo#Autostart");
        loadForm(autostart); // the form says true, but there is no entry: none is made
        EXPECT_FALSE(autostart.GetAutostart());
        EXPECT_FALSE(std::filesystem::exists(entryFile("run-biautostart")));

        autostart.SetAutostart(true); // the user's choice from the preferences
        EXPECT_TRUE(autostart.GetAutostart());
        EXPECT_EQ(command("run-biautostart"), "\"/opt/old/zelvo\" SILENT");
        EXPECT_EQ(platform::desktopEntryValue(*platform::readFile(entryFile("run-biautostart")), "Exec"),
                  "/opt/old/zelvo SILENT");
        autostart.SetStartNextLogon(true);
        EXPECT_TRUE(autostart.GetStartNextLogon());
    }
    {
        // The next start, from a new place: the entry stays, with the new path, and the
        // run-once entry is gone.
        TKestrowAutostart autostart("Zelvo", "/home/u/Zelvo 2/zelvo");
        loadForm(autostart);
        EXPECT_TRUE(autostart.GetAutostart());
        EXPECT_FALSE(autostart.GetStartNextLogon());
        EXPECT_EQ(command("run-biautostart"), "\"/home/u/Zelvo 2/zelvo\" SILENT");
        EXPECT_FALSE(std::filesystem::exists(entryFile("runonce-biautostart")));

        autostart.SetAutostart(false);
        EXPECT_FALSE(autostart.GetAutostart());
        EXPECT_FALSE(std::filesystem::exists(entryFile("run-biautostart")));
    }
}

TEST_F(KestrowAutostartTest, RenamingMovesEntriesAndAnEmptyNameHasNone)
{
    TKestrowAutostart autostart("Zelvo", "/usr/bin/zelvo");
    loadForm(autostart);
    autostart.SetAutostart(true);
    autostart.SetAppName("biautostart"); // same name in other letters: nothing moves
    EXPECT_TRUE(std::filesystem::exists(entryFile("run-biautostart")));

    autostart.SetAppName("Zelvo Client");
    EXPECT_TRUE(autostart.GetAutostart());
    EXPECT_FALSE(std::filesystem::exists(entryFile("run-biautostart")));
    EXPECT_EQ(command("run-zelvo_20client"), "\"/usr/bin/zelvo\" SILENT");

    autostart.SetAppName("");
    EXPECT_FALSE(autostart.GetAutostart());
    autostart.SetAutostart(true);
    EXPECT_FALSE(autostart.GetAutostart());

    // The machine-wide root cannot be written here: the entries stay the user's.
    autostart.SetAppName("Zelvo Client");
    autostart.SetGlobal(true);
    EXPECT_FALSE(autostart.GetGlobal());
    EXPECT_TRUE(autostart.GetAutostart());
}

class WRegTest : public TempHomeTest {};

TEST_F(WRegTest, KeysOpenFromTheRootOrTheOpenKeyAndReadsHaveDefaults)
{
    TWReg reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Zelvo\\Main", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zelvo", true));
    ASSERT_TRUE(reg.OpenKey("Main", true)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Zelvo\\Main");
    ASSERT_TRUE(reg.WriteInteger("hwnd", 77));
    ASSERT_TRUE(reg.WriteString("text", "abc"));
    ASSERT_TRUE(reg.WriteBool("flag", true));

    TWReg other;
    ASSERT_TRUE(other.OpenKeyReadOnly("Software\\ZELVO\\main"));
    EXPECT_EQ(other.ReadIntegerDef("HWND", 0), 77);
    EXPECT_EQ(other.ReadIntegerDef("missing", -5), -5);
    EXPECT_EQ(other.ReadIntegerDef("text", -6), -6); // not a number
    EXPECT_EQ(other.ReadString("hwnd"), std::nullopt);
    EXPECT_EQ(other.ReadBool("flag"), true);
    EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"hwnd", "text", "flag"}));

    EXPECT_TRUE(other.DeleteKey("\\Software\\Zelvo\\Main"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Zelvo\\Main"));
    reg.CloseKey();
    EXPECT_FALSE(reg.WriteInteger("closed", 1));
}

} // namespace
