// The single-instance guard across real processes.
#include "core/settings/SingleInstance.h"
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"

#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <cstring>
#include <fcntl.h>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

// Starts of the helper program, a client start in miniature, as real processes.
class SingleInstanceTest : public TempHomeTest {
protected:
    ~SingleInstanceTest() override
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kEventWaitMs);
            }
        }
    }

    QProcess &start(const QStringList &arguments, const QString &mode = {}, const QString &folder = {})
    {
        auto process = std::make_unique<QProcess>();
        if (!folder.isEmpty())
            process->setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!mode.isEmpty())
            environment.insert("ZELVO_HELPER_MODE", mode);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The helper's path is relative to this program's folder, not to the folder the
        // start may be made in.
        process->start(QString::fromStdString(std::filesystem::absolute(ZELVO_INSTANCE_HELPER).string()), arguments);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Starts the first instance and waits until it listens.
    QProcess &startFirst(const QString &mode = {})
    {
        QProcess &first = start({}, mode);
        m_output[&first].clear();
        EXPECT_TRUE(waitForLine(first, "READY"));
        EXPECT_TRUE(m_output[&first].contains("FIRST"));
        return first;
    }

    bool waitForLine(QProcess &process, const QString &line, int timeoutMs = kEventWaitMs)
    {
        return QTest::qWaitFor(
            [&] {
                m_output[&process] += QString::fromLocal8Bit(process.readAllStandardOutput());
                return m_output[&process].split('\n').contains(line);
            },
            timeoutMs);
    }

    bool waitForEnd(QProcess &process, int timeoutMs = kEventWaitMs)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // The argument lists the first instance printed, one per hand-over.
    std::vector<Args> received(QProcess &process)
    {
        m_output[&process] += QString::fromLocal8Bit(process.readAllStandardOutput());
        std::vector<Args> lists;
        for (const QString &line : m_output[&process].split('\n')) {
            if (line.startsWith("ARGS "))
                lists.emplace_back();
            else if (line.startsWith("ARG ") && !lists.empty())
                lists.back().push_back(line.mid(4).toStdString());
        }
        return lists;
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::map<QProcess *, QString> m_output;
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverItsCommandLineAndEnds)
{
    QProcess &first = startFirst();

    QProcess &plain = start({});
    ASSERT_TRUE(waitForEnd(plain));
    EXPECT_EQ(plain.exitCode(), 3);
    ASSERT_TRUE(waitForLine(first, "END"));

    QProcess &quit = start({"zelvo://QUIT_FOR_UPDATE", "SILENT"});
    ASSERT_TRUE(waitForEnd(quit));
    EXPECT_EQ(quit.exitCode(), 3);

    // The helper quits on the update wizard's request, as the client does.
    ASSERT_TRUE(waitForEnd(first));
    const auto lists = received(first);
    ASSERT_EQ(lists.size(), 2u);
    const std::string program = std::filesystem::canonical(ZELVO_INSTANCE_HELPER).string();
    EXPECT_EQ(lists[0], Args{program});
    EXPECT_EQ(lists[1], (Args{program, "zelvo://QUIT_FOR_UPDATE", "SILENT"}));
}

// "./Zelvo contact.vcf" in a folder of its own: the running client, elsewhere, gets the
// file's whole path; names of nothing there, links and options stay as they were typed.
TEST_F(SingleInstanceTest, ARelativeFileIsHandedOverWithTheCallersFolder)
{
    const std::string folder = m_home.path() + "cards";
    std::filesystem::create_directories(folder + "/sub");
    for (const char *name : {"/contact.vcf", "/sub/other.vcf"})
        std::ofstream(folder + name) << "BEGIN:VCARD\r\nEND:VCARD\r\n";
    QProcess &first = startFirst();
    const QStringList typed = {"--USER=contact.vcf", "contact.vcf", "./sub/../sub/other.vcf", "missing.vcf",
                               "zelvo://+46123/"};
    QProcess &second = start(typed, {}, QString::fromStdString(folder));
    ASSERT_TRUE(waitForEnd(second));
    EXPECT_EQ(second.exitCode(), 3);
    ASSERT_TRUE(waitForLine(first, "END"));
    const auto lists = received(first);
    ASSERT_EQ(lists.size(), 1u);
    // The folder as the system names it to the process in it.
    const std::string real = std::filesystem::canonical(folder).string();
    EXPECT_EQ(
        Args(lists[0].begin() + 1, lists[0].end()),
        (Args{"--USER=contact.vcf", real + "/contact.vcf", real + "/sub/other.vcf", "missing.vcf", "zelvo://+46123/"}));
}

TEST_F(SingleInstanceTest, AfterTheFirstIsKilledTheNextStartIsFirst)
{
    QProcess &first = startFirst();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(waitForEnd(first));

    // Its socket is still there, stale; the lock went with the process.
    QProcess &next = startFirst();
    QProcess &second = start({"zelvo://123"});
    ASSERT_TRUE(waitForEnd(second));
    EXPECT_EQ(second.exitCode(), 3);
    ASSERT_TRUE(waitForLine(next, "END"));
    EXPECT_EQ(received(next).at(0).at(1), "zelvo://123");
}

TEST_F(SingleInstanceTest, AHungFirstInstanceDoesNotHangLaterStarts)
{
    startFirst("hang");
    QProcess &second = start({"zelvo://QUIT_FOR_UPDATE"});
    // The hand-over gives up after its time-out and the start ends as a second one.
    ASSERT_TRUE(waitForEnd(second, kHandOverTimeoutMs + kEventWaitMs));
    EXPECT_EQ(second.exitCode(), 3);
}

TEST_F(SingleInstanceTest, ALockThatCannotBeTakenLetsTheClientStart)
{
    // Not "held by another process" but broken: the client starts as the first.
    std::filesystem::create_directories(platform::instanceLockPath());
    EXPECT_TRUE(CheckFirstInstance({"/p"}));
    ReleaseInstanceMutex();
}

TEST_F(SingleInstanceTest, InProcessTheLockIsKeptUntilReleased)
{
    EXPECT_TRUE(CheckFirstInstance({"/p"}));
    platform::InstanceLock other(platform::instanceLockPath());
    EXPECT_EQ(other.acquire(), platform::LockState::HeldByOther);
    ReleaseInstanceMutex();
    EXPECT_EQ(other.acquire(), platform::LockState::Acquired);
    // Held elsewhere: this process is not first, and with no listener nothing waits.
    EXPECT_FALSE(CheckFirstInstance({"/p", "x"}));
}

TEST(OwnCommandLine, StartsWithTheProgramPath)
{
    const Args args = OwnCommandLine();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front().front(), '/');
    EXPECT_TRUE(std::filesystem::exists(args.front()));
}

} // namespace
