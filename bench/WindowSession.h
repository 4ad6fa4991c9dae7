#pragma once
// The real main window (offscreen) signed in at the scripted front-end server of the
// tests, in the benchmark's own process: what the window benchmarks share.
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "tests/support/FakeIdleSource.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempHome.h"
#include "ui/main/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace benchwindow {

inline void ensureApplication()
{
    if (QApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's files (translation pack, branding archive) are in the build's bin/.
    if (!std::getenv("ZELVO_PROGRAM_DIR")) {
        const std::string bin = platform::programDir() + "../bin/";
        if (std::filesystem::exists(bin + "lang_pack.sib"))
            platform::setProgramDir(bin);
    }
    static int argc = 1;
    static char name[] = "zelvo_bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the process ends
}

// Resident and peak resident memory of the process, in KB.
inline long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
    return 0;
}

inline std::string listLine(int count)
{
    std::string text = "<TRANS TYPE=\"-3\">";
    for (int i = 0; i < count; ++i) {
        const std::string name = "user" + std::to_string((i * 7919) % 100003);
        text += "<BUDDY><UID>" + std::to_string(1000000 + i) + "</UID><USERNAME>" + StrToBase64(name)
                + "</USERNAME><DISPLAY>" + StrToBase64(i % 3 ? "" : "Friend " + std::to_string(i))
                + "</DISPLAY><STATUS>" + std::to_string(i % 5) + "</STATUS><GENDER>" + std::to_string(i % 2)
                + "</GENDER><AGE>" + std::to_string(20 + i % 50) + "</AGE></BUDDY>";
    }
    return text + "</TRANS>";
}

inline std::string presenceLine(int uid, int status)
{
    return "<TRANS TYPE=\"202\"><UID>" + std::to_string(uid) + "</UID><STATUS>" + std::to_string(status)
           + "</STATUS></TRANS>";
}

// One signed-in window whose contact list is sent when the test says.
class Session {
public:
    explicit Session(std::string list) : m_list(std::move(list))
    {
        m_system.ip = "127.0.0.1";
        m_system.mac = "00:11:22:33:44:55";
        m_system.userId = "bench";
        m_system.os = "Linux";
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        m_settings = std::make_unique<TObjPersistent>(store);
        m_settings->SetWToday(false);
        // No sound for each contact coming online: the sound device is not measured here.
        m_settings->SetSnd2(false);
        m_server.greet({"<TRANS TYPE=\"0\"><PROTOCOL>2.6.0</PROTOCOL><VERSION>1</VERSION><RAND>1</RAND>"
                        "<UDP_PORT>1</UDP_PORT><COOKIE>77</COOKIE></TRANS>"});
        m_server.answer("TYPE=\"1\"",
                        {"<TRANS TYPE=\"-1\"><RESULT>200</RESULT><UID>4711</UID><USERNAME>" + StrToBase64("anna")
                         + "</USERNAME><ZELVO_ID>9</ZELVO_ID><AGE>30</AGE><GENDER>2</GENDER>"
                           "<VM_ENABLED>0</VM_ENABLED></TRANS>"});
        m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
        m_server.onLine([this](const ScriptedServer::Line &line) {
            if (line.text.find("<TRANS TYPE=\"3\">") != std::string::npos)
                m_listAsked = true;
        });
        TMainForm::Options options;
        options.commandLine = {"/opt/zelvo/Zelvo", "--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port()),
                               "--USER=anna", "--PASSWORD=pw"};
        options.prompt = &m_prompt;
        options.settings = m_settings.get();
        options.idleSource = &m_idle;
        options.listenForHandOver = false;
        options.openPcSpeaker = false;
        options.adUrl = "http://127.0.0.1:1/ads";
        options.configureComm = [this](CommOptions &comm) {
            comm.apiPort = -1;
            comm.systemInfo = &m_system;
        };
        m_form = std::make_unique<TMainForm>(m_lang, std::move(options));
        m_form->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_form->SetResourceFile(platform::programDir() + "resdata.zlr");
        m_form->show();
        m_ok = QTest::qWaitFor([this] { return m_form->LoggedIn() && m_listAsked; }, 20000);
        if (auto *pages = m_form->findChild<QTabWidget *>(QStringLiteral("PageParent")))
            pages->setCurrentWidget(m_form->findChild<QWidget *>(QStringLiteral("Tab2")));
        settle();
    }

    bool ok() const { return m_ok; }
    std::string state() const
    {
        std::string lines;
        for (const auto &line : m_server.lines())
            lines += line.text.substr(0, 40) + " | ";
        return std::string(m_form->LoggedIn() ? "signed in" : "not signed in")
               + ", list asked: " + (m_listAsked ? "yes" : "no") + ", lines: " + lines;
    }
    TMainForm &form() { return *m_form; }
    ScriptedServer &server() { return m_server; }
    TObjPersistent &settings() { return *m_settings; }

    // Runs the loop until nothing is left to do right now.
    static void settle()
    {
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Sends the list; returns the time in ms until the tree is built, shown and the loop
    // idle again.
    double sendList()
    {
        QElapsedTimer clock;
        clock.start();
        m_server.sendLine(m_list);
        m_ok = QTest::qWaitFor([this] { return m_form->ContactList() && m_form->ContactList()->Ready(); }, 60000);
        auto *tree = m_form->findChild<QTreeView *>(QStringLiteral("Buddies"));
        // Idle: a zero-time call queued now runs once everything before it is done.
        bool idle = false;
        QTimer::singleShot(0, [&idle] { idle = true; });
        m_ok = QTest::qWaitFor([&idle] { return idle; }, 60000) && m_ok;
        if (tree)
            tree->viewport()->repaint();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

private:
    // Made before any member that needs the application (the server's socket).
    struct Application {
        Application() { ensureApplication(); }
    } m_application;
    TempHome m_home;
    platform::FixedSystemInfo m_system;
    FakeSecretStore m_secrets;
    FakePromptService m_prompt;
    FakeIdleSource m_idle;
    TLangMod m_lang;
    ScriptedServer m_server;
    std::unique_ptr<TObjPersistent> m_settings;
    std::unique_ptr<TMainForm> m_form;
    std::string m_list;
    bool m_listAsked = false;
    bool m_ok = false;
};

} // namespace benchwindow
