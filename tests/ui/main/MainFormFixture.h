#pragma once
// A main window for tests: a temporary home, the real translation pack and branding
// archive of the build, a fake prompt service, a fake secret store and idle source, a
// settings store the test can look into, a hub without local API server, and a fast
// reconnect countdown. Logins go to a scripted front-end server on 127.0.0.1.

#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/text/TextCodec.h"
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "tests/support/FakeIdleSource.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "ui/main/Main.h"
#include "ui/pages/PhonePage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline std::string helloLine(const std::string &protocol = "2.6.0", int udpPort = 1)
{
    return "<TRANS TYPE=\"0\"><PROTOCOL>" + protocol
           + "</PROTOCOL><VERSION>1</VERSION><RAND>12345</RAND>"
             "<UDP_PORT>"
           + std::to_string(udpPort) + "</UDP_PORT><COOKIE>77</COOKIE></TRANS>";
}

inline std::string loginReplyLine(int result, const std::string &userName = "anna", int uid = 4711)
{
    if (result != 200)
        return "<TRANS TYPE=\"-1\"><RESULT>" + std::to_string(result) + "</RESULT></TRANS>";
    return "<TRANS TYPE=\"-1\"><RESULT>200</RESULT><UID>" + std::to_string(uid) + "</UID><USERNAME>"
           + StrToBase64(userName)
           + "</USERNAME><ZELVO_ID>9</ZELVO_ID><AGE>30</AGE><GENDER>2</GENDER>"
             "<VM_ENABLED>0</VM_ENABLED><WEB_URL>"
           + StrToBase64("https://web.test/")
           + "</WEB_URL>"
             "<STUN>"
           + StrToBase64("192.0.2.7:3479") + "</STUN></TRANS>";
}

// A direct file offer (ITYPE 2) as the service relays it, from a sender on this machine.
inline std::string directOfferLine(const std::string &uid, const std::string &session, const std::string &size,
                                   const std::string &name = "C:\\docs\\a.txt")
{
    return "<TRANS TYPE=\"150\"><UID>" + uid + "</UID><ITYPE>2</ITYPE><SESSION>" + StrToBase64(session)
           + "</SESSION><FTYPE>0</FTYPE><LOCAL_IP>" + StrToBase64("127.0.0.1") + "</LOCAL_IP><GLOBAL_IP>"
           + StrToBase64("198.51.100.9") + "</GLOBAL_IP><UNAME>" + StrToBase64("bob") + "</UNAME><PORT>1</PORT><CRC>"
           + StrToBase64("12") + "</CRC><NAME>" + StrToBase64(name) + "</NAME><SIZE>" + size + "</SIZE></TRANS>";
}

// The decline the client sent for a session.
inline std::string declineLine(const std::string &uid, const std::string &session)
{
    return "<TRANS TYPE=\"150\"><UID>" + uid + "</UID><ITYPE>4</ITYPE><SESSION>" + StrToBase64(session)
           + "</SESSION></TRANS>";
}

class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
    {
        m_system.ip = "127.0.0.1";
        m_system.mac = "00:11:22:33:44:55";
        m_system.userId = "tester";
        m_system.os = "Linux";
        // The today page stays shut after the scripted logins unless a test asks for it,
        // so that no window test fetches the service's site.
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        TObjPersistent settings(store);
        settings.SetAccount(4711);
        settings.SetWToday(false);
    }

    TMainForm::Options options(std::vector<std::string> arguments)
    {
        TMainForm::Options options;
        options.commandLine = {"/opt/zelvo/Zelvo"};
        options.commandLine.insert(options.commandLine.end(), arguments.begin(), arguments.end());
        options.prompt = m_windowPrompt ? m_windowPrompt : &m_prompt;
        if (!m_settings) {
            TObjPersistent::Options store;
            store.secretStore = &m_secrets;
            m_settings = std::make_unique<TObjPersistent>(store);
        }
        options.settings = m_settings.get();
        options.idleSource = &m_idle;
        options.reconnectTickMs = 10;
        options.listenForHandOver = m_listenForHandOver;
        options.quitApplication = [this] { ++m_quits; };
        options.configureComm = [this](CommOptions &comm) {
            comm.apiPort = m_apiPort;
            comm.systemInfo = &m_system;
            comm.connectTimeoutMs = 5000;
        };
        options.commMade = [this](TObjComm &comm) { m_comm = &comm; };
        options.voiceMail = m_voiceMail;
        options.clipboard = m_clipboard;
        options.waveBackend = m_audio;
        options.scheduler = m_callScheduler;
        options.mediaPlayerBus = m_mediaPlayerBus.toStdString();
        options.chatScheduler = m_chatScheduler;
        return options;
    }

    // The command-line options that log in at the scripted server.
    std::vector<std::string> serverArguments(const std::string &user = "anna", const std::string &password = "pw")
    {
        return {"--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port()), "--USER=" + user,
                "--PASSWORD=" + password};
    }

    TMainForm &start(std::vector<std::string> arguments = {})
    {
        // A new window reads the settings afresh, as a new start of the program does.
        m_form.reset();
        m_settings.reset();
        m_form = std::make_unique<TMainForm>(m_lang, options(std::move(arguments)));
        m_form->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_form->SetResourceFile(m_resourceFile.empty() ? platform::programDir() + "resdata.zlr" : m_resourceFile);
        m_form->show();
        return *m_form;
    }

    // Settings as an earlier session left them.
    void storeCredentials(const std::string &user, const std::string &password, bool autoLogin)
    {
        TObjPersistent::Options options;
        options.secretStore = &m_secrets;
        TObjPersistent store(options);
        store.SetUserName(user);
        store.SetPassword(password);
        store.SetSavePass(true);
        store.SetAutoLogin(autoLogin);
    }

    void answerLogins(int result = 200)
    {
        m_server.greet({helloLine()});
        m_server.answer("TYPE=\"1\"", {loginReplyLine(result)});
    }

    bool waitLoggedIn(bool loggedIn = true)
    {
        return QTest::qWaitFor([&] { return m_form->LoggedIn() == loggedIn; }, kEventWaitMs);
    }

    template <typename T>
    T *child(const char *name)
    {
        return m_form->findChild<T *>(QString::fromLatin1(name));
    }
    QString progressText() { return child<QLabel>("lbl_comProgress")->text(); }
    QString text(std::string_view key) { return m_lang.GetText(key); }
    // The box that tells of a stored file the client could not read (reason: the
    // system's words), kept aside beside it or left in place.
    QString unreadableFileText(const std::string &path, const QString &reason, bool keptAside = true)
    {
        QString box = text(keptAside ? "info_file_unreadable_kept" : "info_file_unreadable_left");
        box.replace(QStringLiteral("[FILENAME]"), QString::fromStdString(path));
        box.replace(QStringLiteral("[MESSAGE]"), reason);
        box.replace(QStringLiteral("[KEPT]"), QString::fromStdString(path + ".unreadable"));
        EXPECT_TRUE(box.contains(QString::fromStdString(path)) && box.contains(reason)) << box.toStdString();
        return box.replace(QStringLiteral("#13"), QStringLiteral("\n"));
    }
    bool tabVisible(const char *page)
    {
        auto *pages = child<QTabWidget>("PageParent");
        return pages->isTabVisible(pages->indexOf(child<QWidget>(page)));
    }

    // Hands block over as a later start of the program does, to a window started with
    // m_listenForHandOver; returns once the sender has its answer and the window has
    // acted on the block.
    void handOver(const std::vector<std::string> &block)
    {
        const std::string socket = platform::handOverSocketPath();
        ASSERT_FALSE(socket.empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(socket); }, kEventWaitMs));
        std::atomic<bool> done{false};
        platform::HandOverResult result = platform::HandOverResult::Failed;
        // The sender waits for its answer; it runs beside the loop.
        std::thread sender([&] {
            result = platform::sendHandOver(socket, block, kEventWaitMs);
            done = true;
        });
        const bool answered = QTest::qWaitFor([&] { return done.load(); }, kEventWaitMs);
        sender.join();
        ASSERT_TRUE(answered);
        ASSERT_EQ(result, platform::HandOverResult::Delivered);
        // The window acts on a block right after answering: a call queued now runs after it.
        bool acted = false;
        QMetaObject::invokeMethod(
            qApp, [&] { acted = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted; }, kEventWaitMs));
    }

    // The index of the first line the client sent that contains text, or -1.
    int lineIndex(const std::string &text, size_t from = 0)
    {
        for (size_t i = from; i < m_server.lines().size(); ++i)
            if (m_server.line(i).find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

    TempHome m_home;
    platform::FixedSystemInfo m_system;
    FakeSecretStore m_secrets;
    FakePromptService m_prompt;
    // The window's prompt service in m_prompt's place (null: m_prompt), such as the real
    // one for tests of the dialogs themselves.
    PromptService *m_windowPrompt = nullptr;
    FakeIdleSource m_idle;
    TLangMod m_lang;
    ScriptedServer m_server;
    int m_quits = 0;
    // Whether the window listens for later starts of the program (see handOver).
    bool m_listenForHandOver = false;
    // The hub's local API port: -1 none, 0 one the system picks (TObjComm::ApiPort).
    int m_apiPort = -1;
    // The calls' sound devices (null: the process's default).
    std::shared_ptr<WaveBackend> m_audio;
    // The scheduler of the call timers and media link (null: the window's own).
    Scheduler *m_callScheduler = nullptr;
    // The bus of the media players paused during calls (empty: the session bus).
    QString m_mediaPlayerBus;
    // The scheduler of the chat windows' timers (null: the window's own).
    Scheduler *m_chatScheduler = nullptr;
    // The branding archive the window loads (empty: the build's).
    std::string m_resourceFile;
    // The window's settings store and the hub it made.
    std::unique_ptr<TObjPersistent> m_settings;
    TObjComm *m_comm = nullptr;
    // What the window's voice-mail inbox and clipboard are given.
    TfrmVoiceMail::Options m_voiceMail;
    ClipboardAccess *m_clipboard = nullptr;
    std::unique_ptr<TMainForm> m_form;
};
