// The start block's checks of the program folder, silent starts, and the real program:
// one instance per session, a second start handing over and ending, the end of the
// session ending it, the autostart entry brought up to date.
#include "core/brand/LangMod.h"
#include "platform/Autostart.h"
#include "platform/DesktopEntry.h"
#include "platform/FileIo.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/app/StartBlock.h"
#include "ui/widgets/ObjTrayIcon.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string_view>

#include <csignal>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const QString kPackMissing = QStringLiteral("Language resource file is missing, please re-install Zelvo.");
const QString kArchiveMissing = QStringLiteral("A required resource file is missing, please re-install the program.");

// The translation pack the build wrote.
std::string builtPack() { return platform::readFile(platform::programDir() + "lang_pack.sib").value_or(""); }

TEST(StartBlock, MissingTranslationPackOrBrandingArchiveEndsTheStart)
{
    TempHome home;
    const std::string folder = home.path() + "program/";
    fs::create_directories(folder);
    FakePromptService prompt;
    TLangMod lang;

    EXPECT_FALSE(CheckProgramFiles(folder, lang, prompt));
    std::ofstream(folder + "resdata.zlr") << "x";
    EXPECT_FALSE(CheckProgramFiles(folder, lang, prompt));
    fs::remove(folder + "resdata.zlr");
    ASSERT_TRUE(platform::writeFileAtomically(folder + "lang_pack.sib", builtPack()));
    EXPECT_FALSE(CheckProgramFiles(folder, lang, prompt));
    std::ofstream(folder + "resdata.zlr") << "x";
    EXPECT_TRUE(CheckProgramFiles(folder, lang, prompt));
    // The module has the pack the start read.
    EXPECT_EQ(lang.LanguageFile(), folder + "lang_pack.sib");
    EXPECT_EQ(lang.GetText(LangKey::btn_login), QStringLiteral("Log in"));

    ASSERT_EQ(prompt.boxes().size(), 3u);
    EXPECT_EQ(prompt.boxes()[0].text, kPackMissing);
    EXPECT_EQ(prompt.boxes()[1].text, kPackMissing);
    EXPECT_EQ(prompt.boxes()[2].text, kArchiveMissing);
    EXPECT_EQ(prompt.boxes()[0].kind, PromptService::Kind::Error);
}

TEST(StartBlock, ATranslationPackThatCannotBeReadWholeIsReportedAsAMissingOne)
{
    TempHome home;
    const std::string folder = home.path() + "program/";
    const std::string path = folder + "lang_pack.sib";
    fs::create_directories(folder);
    std::ofstream(folder + "resdata.zlr") << "x";
    const std::string pack = builtPack();
    ASSERT_GT(pack.size(), 16384u);
    std::string zeroedBlock = pack;
    std::fill(zeroedBlock.begin() + 8192, zeroedBlock.begin() + 12288, '\0');
    std::string lastLineCut = pack.substr(0, pack.rfind('=', pack.size() - 2) + 1);

    const struct {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"a folder of that name", [&] { fs::create_directory(path); }},
        {"not a pack", [&] { std::ofstream(path) << "x"; }},
        {"cut in half", [&] { ASSERT_TRUE(platform::writeFileAtomically(path, pack.substr(0, pack.size() / 2))); }},
        {"the last text cut away", [&] { ASSERT_TRUE(platform::writeFileAtomically(path, lastLineCut)); }},
        {"empty", [&] { ASSERT_TRUE(platform::writeFileAtomically(path, "")); }},
        {"all zero bytes", [&] { ASSERT_TRUE(platform::writeFileAtomically(path, std::string(pack.size(), '\0'))); }},
        {"a block of zero bytes", [&] { ASSERT_TRUE(platform::writeFileAtomically(path, zeroedBlock)); }},
        // A read the system refuses: the memory file's first page is never mapped.
        {"a read that fails", [&] { fs::create_symlink("/proc/self/mem", path); }},
        {"no right to read it",
         [&] {
             ASSERT_TRUE(platform::writeFileAtomically(path, pack));
             fs::permissions(path, fs::perms::none);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        c.make();
        if (std::string_view(c.what) == "no right to read it" && ::geteuid() == 0)
            continue; // the superuser reads it all the same
        FakePromptService prompt;
        TLangMod lang;
        EXPECT_EQ(MissingProgramFileText(folder, lang), kPackMissing);
        EXPECT_FALSE(CheckProgramFiles(folder, lang, prompt));
        ASSERT_EQ(prompt.boxes().size(), 1u);
        EXPECT_EQ(prompt.boxes()[0].text, kPackMissing);
    }
    // The whole pack, read through a link, starts.
    fs::remove_all(path);
    ASSERT_TRUE(platform::writeFileAtomically(folder + "real.sib", pack));
    fs::create_symlink(folder + "real.sib", path);
    TLangMod lang;
    EXPECT_EQ(MissingProgramFileText(folder, lang), QString());
}

TEST(StartBlock, ToolTipsHaveTheirFrameWithoutAStyleSheetOnEveryWidget)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    std::unique_ptr<QObject> filter(InstallTipFrame(*app));
    QLabel window(QStringLiteral("Zelvo"));
    window.resize(200, 100);
    window.show();
    QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), QStringLiteral("A tip"), &window);
    QLabel *tip = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = qobject_cast<QLabel *>(top);
    ASSERT_TRUE(tip);
    // The thin frame and the padding inside it.
    EXPECT_EQ(tip->contentsMargins(), QMargins(3, 3, 3, 3));
    const QImage picture = tip->grab().toImage();
    EXPECT_EQ(picture.pixel(0, 0), picture.pixel(picture.width() - 1, picture.height() - 1));
    EXPECT_NE(picture.pixel(0, 0), picture.pixel(2, 2));
    EXPECT_GE(tip->height(), tip->sizeHint().height());
    // Nothing else goes through the style-sheet style.
    EXPECT_TRUE(app->styleSheet().isEmpty());
    EXPECT_EQ(window.style(), QApplication::style());
    QToolTip::hideText();
}

TEST_F(MainFormTest, SilentStartsStayReachable)
{
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        bool silent;
    };
    const Case cases[] = {
        {"a normal start shows the window", {}, false},
        {"the autostart entry's word", {"SILENT"}, true},
        {"the silent mode option", {"--mode=silent"}, true},
        {"the word counts only as written", {"silent"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_form.reset();
        m_form = std::make_unique<TMainForm>(m_lang, options(c.arguments));
        ShowMainAtStart(*m_form, ScanStartWords(c.arguments));
        if (!c.silent) {
            EXPECT_TRUE(m_form->isVisible());
            EXPECT_FALSE(m_form->isMinimized());
        } else if (TObjTrayIcon::TrayAvailable()) {
            EXPECT_FALSE(m_form->isVisible());
            EXPECT_TRUE(m_form->TrayIcon().IconVisible());
        } else {
            // No tray to come back from: the window waits in the task bar.
            EXPECT_TRUE(m_form->isVisible());
            EXPECT_TRUE(m_form->isMinimized());
        }
    }
}

class ProgramTest : public ::testing::Test {
protected:
    QProcess *startClient(QStringList arguments = {}, const QProcessEnvironment &extra = {})
    {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(extra);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(ZELVO_CLIENT_PROGRAM), arguments);
        m_processes.emplace_back(process);
        return process;
    }
    std::string socketPath() const { return m_home.path() + "runtime/zelvo/instance.sock"; }

    void TearDown() override
    {
        for (auto &process : m_processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    TempHome m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ProgramTest, SecondStartHandsOverAndTheSessionEndQuits)
{
    QProcess *first = startClient();
    ASSERT_TRUE(first->waitForStarted(30000));
    // The running client listens for later starts once its loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socketPath()); }, kEventWaitMs));

    QProcess *second = startClient({QStringLiteral("zelvo://REFRESH_ZELVO_PP_ACCOUNT/")});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The end of the desktop session: no question, the process ends by itself.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(fs::exists(socketPath()));
}

TEST_F(ProgramTest, FileOffersWaitingForAnAnswerAreDeclinedAndDoNotHoldUpTheQuit)
{
    // Earlier the first offer's window refused to close, and with it the quit.
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "the update wizard asks it to quit" : "the desktop session ends");
        {
            TObjPersistent::Options store;
            FakeSecretStore secrets;
            store.secretStore = &secrets;
            TObjPersistent settings(store);
            settings.SetAccount(4711);
            settings.SetWToday(false); // no page from the service's site
        }
        ScriptedServer server;
        server.greet({helloLine()});
        server.answer("TYPE=\"1\"", {loginReplyLine(200)});
        const auto sent = [&](const std::string &text) {
            const auto &lines = server.lines();
            return std::any_of(lines.begin(), lines.end(), [&](const auto &line) { return line.text == text; });
        };
        QProcess *client =
            startClient({QStringLiteral("--HOST=127.0.0.1"), QStringLiteral("--PORT=%1").arg(server.port()),
                         QStringLiteral("--USER=anna"), QStringLiteral("--PASSWORD=pw")});
        // Signed in once it asks for its account data.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto &lines = server.lines();
                return std::any_of(lines.begin(), lines.end(), [](const auto &line) {
                    return line.text.find("<TRANS TYPE=\"257\">") != std::string::npos;
                });
            },
            60000));
        // Three offers wait in their windows; the fourth is declined at once, which tells
        // that all four have arrived.
        for (int n = 1; n <= 4; ++n)
            server.sendLine(directOfferLine("42", "S" + std::to_string(n), "10"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent(declineLine("42", "S4")); }, kEventWaitMs));

        if (update)
            startClient({QStringLiteral("zelvo://QUIT_FOR_UPDATE")});
        else
            ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        for (const char *session : {"S1", "S2", "S3"})
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent(declineLine("42", session)); }, kEventWaitMs)) << session;
    }
}

TEST_F(ProgramTest, EveryStartRegistersTheLinkAndVCardHandlersAndRefreshesAutostart)
{
    // An autostart entry of an earlier install elsewhere, and one for the next log-on.
    platform::AutostartFolder autostart = platform::AutostartFolder::user();
    ASSERT_TRUE(autostart.write(platform::AutostartKind::Run, "BIAUTOSTART", "\"/old/Zelvo\" SILENT"));
    ASSERT_TRUE(autostart.write(platform::AutostartKind::RunOnce, "BIAUTOSTART", "\"/old/Zelvo\" SILENT"));
    QProcess *client = startClient({QStringLiteral("SILENT")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socketPath()); }, kEventWaitMs));
    EXPECT_EQ(autostart.read(platform::AutostartKind::Run, "BIAUTOSTART"),
              platform::quoteCommandArgument(fs::canonical(ZELVO_CLIENT_PROGRAM).string()) + " SILENT");
    EXPECT_EQ(autostart.read(platform::AutostartKind::RunOnce, "BIAUTOSTART"), std::nullopt);
    // The handler entries are written beside the start, each renamed into place whole.
    const std::string linkEntry = m_home.path() + "data/applications/zelvo.desktop";
    const std::string vcardEntry = m_home.path() + "data/applications/zelvo-vcard.desktop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(linkEntry) && fs::exists(vcardEntry); }, kEventWaitMs));
    const auto entry = platform::readFile(linkEntry);
    ASSERT_TRUE(entry);
    EXPECT_EQ(platform::desktopEntryValue(*entry, "Exec"),
              platform::desktopExecLine({fs::canonical(ZELVO_CLIENT_PROGRAM).string()}) + " %u");
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    ASSERT_TRUE(client->waitForFinished(30000));
}

TEST_F(ProgramTest, AllowMultiStartsBesideARunningClient)
{
    QProcess *first = startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socketPath()); }, kEventWaitMs));
    // Every start that gets as far as its window writes the handler entries; the first
    // start's go, so that the second's show it is up and running (a second start that
    // handed over would end before its window). A signal before that could find it still
    // loading, before it handles any.
    const std::string linkEntry = m_home.path() + "data/applications/zelvo.desktop";
    const std::string vcardEntry = m_home.path() + "data/applications/zelvo-vcard.desktop";
    const auto entries = [&] { return fs::exists(linkEntry) && fs::exists(vcardEntry); };
    ASSERT_TRUE(QTest::qWaitFor(entries, kEventWaitMs));
    fs::remove(linkEntry);
    fs::remove(vcardEntry);
    QProcess *second = startClient({QStringLiteral("ALLOW_MULTI"), QStringLiteral("SILENT")});
    ASSERT_TRUE(QTest::qWaitFor(entries, kEventWaitMs));
    EXPECT_EQ(second->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(second->processId()), SIGTERM);
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(second->waitForFinished(30000));
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(ProgramTest, ADamagedTranslationPackEndsTheStartWithTheMissingPacksBox)
{
    // A program folder of its own: the build's branding archive and a pack cut short.
    const std::string folder = m_home.path() + "program/";
    fs::create_directories(folder);
    fs::copy_file(platform::programDir() + "resdata.zlr", folder + "resdata.zlr");
    const std::string pack = builtPack();
    ASSERT_FALSE(pack.empty());
    ASSERT_TRUE(platform::writeFileAtomically(folder + "lang_pack.sib", pack.substr(0, pack.size() / 2)));
    const std::string script = m_home.path() + "prompts";
    const std::string log = m_home.path() + "prompts.log";
    std::ofstream(script) << "answer ok\n";
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("ZELVO_PROGRAM_DIR"), QString::fromStdString(folder));
    extra.insert(QStringLiteral("ZELVO_PROMPT_SCRIPT"), QString::fromStdString(script));
    extra.insert(QStringLiteral("ZELVO_PROMPT_LOG"), QString::fromStdString(log));
    QProcess *client = startClient({}, extra);
    ASSERT_TRUE(client->waitForFinished(30000));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 1);
    const std::string boxes = platform::readFile(log).value_or("");
    EXPECT_NE(boxes.find(kPackMissing.toStdString()), std::string::npos) << boxes;
    // It never got as far as its window: the desktop's handlers were not written.
    EXPECT_FALSE(fs::exists(m_home.path() + "data/applications/zelvo.desktop"));
}

TEST_F(ProgramTest, FirstWindowIsPaintedBeforeAnyOptionalLibraryLoads)
{
    // The dynamic loader lists every object it maps, at start and on first use alike;
    // the probe ends the client right after its window's first paint.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("ZELVO_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    extra.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    extra.insert(QStringLiteral("LD_DEBUG_OUTPUT"), QString::fromStdString(m_home.path() + "loader"));
    QProcess *client = startClient({}, extra);
    ASSERT_TRUE(client->waitForFinished(60000));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0);

    std::string loaded;
    for (const auto &entry : fs::directory_iterator(m_home.path()))
        if (entry.path().filename().string().rfind("loader", 0) == 0)
            loaded += platform::readFile(entry.path().string()).value_or("");
    ASSERT_NE(loaded.find("libQt6Widgets"), std::string::npos) << "no loader log";
    // Audio too: no sound card is opened and no mixer listed for the first window. The
    // branding archive is read before the paint, but with zlib only: bzip2 members, the
    // login digests and the chat cipher open theirs when first used.
    for (const char *optional :
         {"libcurl", "libxml2", "libsecret", "libXss", "libasound", "libcrypto", "libzip", "libbz2"})
        EXPECT_EQ(loaded.find(optional), std::string::npos) << optional << " is loaded before the first paint";
    // Qt reads the first window's pictures itself, and the style's icons are made when
    // first drawn: no image plug-in is asked about a format.
    EXPECT_EQ(loaded.find("imageformats/"), std::string::npos) << "an image plug-in is loaded before the first paint";
    // The local servers and name lookups are our own: Qt's network module and the
    // Kerberos chain it pulls in stay out of the start.
    for (const char *network : {"libQt6Network", "libgssapi_krb5"})
        EXPECT_EQ(loaded.find(network), std::string::npos) << network << " is loaded before the first paint";
}

} // namespace
