// The registry stand-in across instances and processes, and its mapped keys.
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::Hive;
using platform::Registry;
using platform::RegistryValue;
using platform::ValueType;

namespace {

constexpr std::string_view kKey = "Software\\Zelvo";
constexpr std::string_view kRunKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The data string is left empty for an Integer value; the number carries the value.
RegistryValue integer(std::string name, int32_t number) { return {std::move(name), ValueType::Integer, {}, number}; }
RegistryValue text(std::string name, std::string data)
{
    return {std::move(name), ValueType::Text, std::move(data), 0};
}

// A missing key (an empty optional) gives the same empty list as a key that has no values.
std::vector<std::string> namesOf(const std::optional<std::vector<RegistryValue>> &values)
{
    std::vector<std::string> names;
    if (values) {
        for (const RegistryValue &value : *values)
            names.push_back(value.name);
    }
    return names;
}

// Waits for the child and returns its exit status. It returns -1 if the wait fails or the child
// ended by a signal.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistryTest : public TempHomeTest {
protected:
    // This is where the current-user hive is kept, under the fixture's config folder.
    std::string hiveFile() const { return m_home.path() + "config/zelvo/registry.dat"; }
};

// Two Registry objects in one process see each other's changes through the hive file, with no
// reopening needed.
TEST_F(RegistryTest, ChangesReachOtherInstancesAndTheFileIsPrivate)
{
    Registry writer;
    Registry reader;
    EXPECT_EQ(writer.userHiveFile(), hiveFile());
    EXPECT_FALSE(reader.keyExists(Hive::CurrentUser, kKey));

    ASSERT_TRUE(writer.writeValue(Hive::CurrentUser, kKey, integer("Count", 3)));
    ASSERT_TRUE(writer.writeValue(Hive::CurrentUser, kKey, text("Name", "value")));
    // Lookups ignore letter case in both the key path and the value name.
    EXPECT_EQ(reader.readValue(Hive::CurrentUser, "software\\ZELVO", "count")->number, 3);
    // Writing "COUNT" replaces "Count": the number becomes 4, while the name keeps its first
    // spelling and its place.
    ASSERT_TRUE(writer.writeValue(Hive::CurrentUser, kKey, integer("COUNT", 4)));
    EXPECT_EQ(reader.readValue(Hive::CurrentUser, kKey, "Count")->number, 4);
    EXPECT_EQ(namesOf(reader.readValues(Hive::CurrentUser, kKey)), (std::vector<std::string>{"Count", "Name"}));

    ASSERT_TRUE(reader.deleteValue(Hive::CurrentUser, kKey, "name"));
    EXPECT_FALSE(writer.readValue(Hive::CurrentUser, kKey, "Name"));
    // createKey makes the missing parents, so "5" appears as a subkey of Zelvo.
    ASSERT_TRUE(writer.createKey(Hive::CurrentUser, "Software\\Zelvo\\5\\callhistory"));
    EXPECT_EQ(reader.subkeyNames(Hive::CurrentUser, kKey), (std::vector<std::string>{"5"}));
    // Deleting "5" also removes callhistory beneath it.
    ASSERT_TRUE(reader.deleteKey(Hive::CurrentUser, "Software\\Zelvo\\5"));
    EXPECT_FALSE(writer.keyExists(Hive::CurrentUser, "Software\\Zelvo\\5\\callhistory"));
    // A missing key gives no value list at all, which differs from an empty list.
    EXPECT_FALSE(writer.readValues(Hive::CurrentUser, "Software\\Missing"));

    struct stat st {};
    ASSERT_EQ(::stat(hiveFile().c_str(), &st), 0);
    // The hive file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// modify hands the tree to the callback and saves it only when the callback returns true. When the
// callback returns false, modify returns false and the file stays byte-for-byte as it was.
TEST_F(RegistryTest, BatchedChangesAreOneWriteAndCanBeAbandoned)
{
    Registry registry;
    // All three values are made in one modify call, and they keep the order 0, 1, 2.
    ASSERT_TRUE(registry.modify([](platform::RegistryTree &tree) {
        for (int i = 0; i < 3; ++i)
            tree.setValue("Software\\Zelvo", {std::to_string(i), ValueType::Text, "n", 0});
        return true;
    }));
    const auto before = platform::readFile(hiveFile());
    EXPECT_FALSE(registry.modify([](platform::RegistryTree &tree) {
        tree.deleteKey("Software");
        return false;
    }));
    EXPECT_EQ(platform::readFile(hiveFile()), before);
    EXPECT_EQ(namesOf(registry.readValues(Hive::CurrentUser, kKey)), (std::vector<std::string>{"0", "1", "2"}));
}

// Two forked children each write 40 values at the same time. All 80 must survive, so no write may
// overwrite another's.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kPerWriter = 40;
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        // The child finishes with _exit, so it never returns into the test run. Exit status 1
        // reports that at least one write failed.
        if (children[writer] == 0) {
            Registry registry;
            bool ok = true;
            // The call is placed before "&& ok", so a failed write does not skip the later ones.
            for (int i = 0; i < kPerWriter; ++i)
                ok = registry.writeValue(Hive::CurrentUser, kKey,
                                         integer("w" + std::to_string(writer) + "_" + std::to_string(i), i))
                     && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    EXPECT_EQ(exitCodeOf(children[0]), 0);
    EXPECT_EQ(exitCodeOf(children[1]), 0);

    Registry registry;
    const auto values = registry.readValues(Hive::CurrentUser, kKey);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2u * kPerWriter);
    // Each writer's values appear in the order it made them.
    int next[2] = {0, 0};
    for (const RegistryValue &value : *values) {
        // Names have the form "w<writer>_<i>", so the character at index 1 is the writer's digit.
        const int writer = value.name[1] - '0';
        EXPECT_EQ(value.name, "w" + std::to_string(writer) + "_" + std::to_string(next[writer]));
        ++next[writer];
    }
}

// A child writes 512-byte values in an endless loop until it is killed mid-run. The file must
// still hold only whole writes.
TEST_F(RegistryTest, AWriterKilledMidWayLeavesAWholeFile)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Registry registry;
        // The loop has no exit; the child ends only through SIGKILL.
        for (int i = 0;; ++i)
            registry.writeValue(Hive::CurrentUser, kKey, text("v" + std::to_string(i), std::string(512, 'x')));
    }
    Registry registry;
    // Polls until at least 30 values are visible or kEventWaitMs has passed, so the kill lands
    // while writes are still going on.
    const bool progressed = QTest::qWaitFor(
        [&] {
            const auto values = registry.readValues(Hive::CurrentUser, kKey);
            return values && values->size() >= 30;
        },
        kEventWaitMs);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(progressed);

    // Whatever moment the kill hit, the file holds v0 ... vN with nothing torn.
    const auto values = registry.readValues(Hive::CurrentUser, kKey);
    ASSERT_TRUE(values);
    // The values must form a gap-free run v0 to vN, each holding all 512 bytes.
    for (size_t i = 0; i < values->size(); ++i) {
        EXPECT_EQ((*values)[i].name, "v" + std::to_string(i));
        EXPECT_EQ((*values)[i].data, std::string(512, 'x'));
    }
    // The dead writer's lock went with it.
    EXPECT_TRUE(registry.writeValue(Hive::CurrentUser, kKey, integer("after", 1)));

    // Its temporary file, if the kill left one, goes when the store is opened next.
    ASSERT_TRUE(platform::writeFileAtomically(hiveFile() + ".tmp-Kil1ed", "torn"));
    Registry reopened;
    // Opening a new Registry must remove every "registry.dat.tmp-" file in the folder.
    for (const auto &entry : std::filesystem::directory_iterator(m_home.path() + "config/zelvo"))
        EXPECT_EQ(entry.path().filename().string().find("registry.dat.tmp-"), std::string::npos) << entry.path();
    EXPECT_TRUE(reopened.readValue(Hive::CurrentUser, kKey, "after"));
}

// The Run key maps to .desktop files in the autostart folder under config, not to the hive file.
TEST_F(RegistryTest, RunKeyIsTheAutostartFolder)
{
    Registry registry;
    const std::string folder = m_home.path() + "config/autostart/";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::writeFileAtomically(folder + "other.desktop", "[Desktop Entry]\nName=Other\n", 0644));

    const std::string command = "\"/opt/my zelvo/zelvo\" SILENT";
    ASSERT_TRUE(registry.writeValue(Hive::CurrentUser, kRunKey, text("BIAUTOSTART", command)));
    // The file name is built from the value name in lower case. Exec holds the command, and
    // X-Zelvo-Name and X-Zelvo-Command keep the name and command as written, for reading back.
    EXPECT_EQ(platform::readFile(folder + "zelvo-run-biautostart.desktop"),
              "[Desktop Entry]\nType=Application\nName=Zelvo\n"
              "Exec=\"/opt/my zelvo/zelvo\" SILENT\nTerminal=false\n"
              "X-Zelvo-Name=BIAUTOSTART\nX-Zelvo-Command=\"/opt/my zelvo/zelvo\" SILENT\n");
    // Reading back works with any letter case and without the leading backslash.
    EXPECT_EQ(
        registry.readValue(Hive::CurrentUser, "Software\\microsoft\\windows\\currentversion\\run", "biautostart")->data,
        command);
    // "RunOnce" is a different key and has no value here.
    EXPECT_FALSE(registry.readValue(Hive::CurrentUser, std::string(kRunKey) + "Once", "BIAUTOSTART"));
    // The other.desktop file made outside this mapping is not listed as a value.
    EXPECT_EQ(namesOf(registry.readValues(Hive::CurrentUser, kRunKey)), (std::vector<std::string>{"BIAUTOSTART"}));
    // An integer value is refused for this key.
    EXPECT_FALSE(registry.writeValue(Hive::CurrentUser, kRunKey, integer("Number", 1)));

    // Deleting with a different letter case removes only the matching file, so other.desktop
    // stays.
    ASSERT_TRUE(registry.deleteValue(Hive::CurrentUser, kRunKey, "BiAutoStart"));
    EXPECT_FALSE(std::filesystem::exists(folder + "zelvo-run-biautostart.desktop"));
    EXPECT_TRUE(std::filesystem::exists(folder + "other.desktop"));
    // The registry's own file is not involved.
    EXPECT_FALSE(std::filesystem::exists(hiveFile()));
}

TEST_F(RegistryTest, MachineValuesComeFromLinuxAndCannotBeWritten)
{
    const std::string cpuInfo = m_home.path() + "cpuinfo";
    const std::string osRelease = m_home.path() + "os-release";
    ASSERT_TRUE(
        platform::writeFileAtomically(cpuInfo, "processor\t: 0\nmodel name\t: Test CPU @ 2GHz\ncpu MHz\t\t: 1999.6\n"));
    ASSERT_TRUE(platform::writeFileAtomically(
        osRelease, "PRETTY_NAME=\"Debian 12\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"));
    // The first option is left at its default, and the other two name the cpuinfo and os-release
    // files to read.
    Registry registry({{}, cpuInfo, osRelease});

    const std::string cpuKey = "\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    // "~MHz" is the cpu MHz line rounded to a whole number: 1999.6 gives 2000.
    EXPECT_EQ(registry.readValue(Hive::LocalMachine, cpuKey, "~MHz")->number, 2000);
    // ProcessorNameString takes the model name line.
    EXPECT_EQ(registry.readValue(Hive::LocalMachine, cpuKey, "ProcessorNameString")->data, "Test CPU @ 2GHz");
    const std::string osKey = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // ProductName comes from NAME rather than PRETTY_NAME, and CurrentVersion comes from
    // VERSION_ID.
    EXPECT_EQ(registry.readValue(Hive::LocalMachine, osKey, "ProductName")->data, "Debian GNU/Linux");
    EXPECT_EQ(registry.readValue(Hive::LocalMachine, osKey, "CurrentVersion")->data, "12");

    // Writes to LocalMachine and ClassesRoot are all refused, including the Run key, which does
    // accept writes under CurrentUser.
    EXPECT_FALSE(registry.createKey(Hive::LocalMachine, "\\Software\\Kestrow\\test\\"));
    EXPECT_FALSE(registry.writeValue(Hive::LocalMachine, osKey, text("ProductName", "x")));
    EXPECT_FALSE(registry.writeValue(Hive::LocalMachine, kRunKey, text("BIAUTOSTART", "x")));
    EXPECT_FALSE(registry.writeValue(Hive::ClassesRoot, ".vcf", text("", "vcard_wab_auto_file")));
    EXPECT_FALSE(registry.keyExists(Hive::ClassesRoot, "\\htmlfile\\shell\\open\\command"));

    // Missing sources give what Linux always has.
    Registry bare({{}, m_home.path() + "none", m_home.path() + "none"});
    // Without cpuinfo there is no MHz value. The OS key still answers, with "Linux" as the product
    // and a version that is not empty.
    EXPECT_FALSE(bare.readValue(Hive::LocalMachine, cpuKey, "~MHz"));
    EXPECT_EQ(bare.readValue(Hive::LocalMachine, osKey, "ProductName")->data, "Linux");
    EXPECT_FALSE(bare.readValue(Hive::LocalMachine, osKey, "CurrentVersion")->data.empty());
}

} // namespace
