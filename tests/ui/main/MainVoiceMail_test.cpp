// The voice-mail inbox opened from the main window after a scripted login, against a
// scripted voice-mail host on 127.0.0.1: listing, playing (one download, one read mark),
// saving with its index, deleting, the list time-out with the saved messages, and the
// ways a download fails without leaving a file or a pending action behind.
#include "tests/ui/main/MainFormFixture.h"

#include "core/runtime/SysUtils.h"
#include "core/text/StrUtils.h"
#include "core/text/StreamIniFile.h"
#include "platform/FileIo.h"
#include "tests/support/ListChecks.h"
#include "tests/support/ScriptedVoiceMailHost.h"
#include "tests/support/UnreadableFiles.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_VoiceMail.h"

#include "platform/audio/FakeAudio.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QProxyStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::string kVmNumber = "+46701234567";
constexpr uint32_t kVmSecret = 305419896;

std::string vmB64(const std::string &text) { return StrToBase64(text); }

// A short 8000 Hz mono WAV file.
std::string vmWave()
{
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i));
        return out;
    };
    const std::string data(1600, '\x10');
    std::string fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

// An 8000 Hz mono WAV file of the given format tag and sample bits whose data holds the
// samples' bytes, each held for frames frames.
std::string vmWaveOf(uint16_t tag, uint16_t bits, const std::vector<std::string> &samples, int frames)
{
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i));
        return out;
    };
    std::string data;
    for (const std::string &sample : samples)
        for (int i = 0; i < frames; ++i)
            data += sample;
    const uint32_t block = bits / 8u;
    const std::string fmt = le(tag, 2) + le(1, 2) + le(8000, 4) + le(8000 * block, 4) + le(block, 2) + le(bits, 2);
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

std::string vmFloat(float value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::string vmMessage(const std::string &id, const std::string &folder, const std::string &caller,
                      const std::string &date = "2026-12-01 10:00")
{
    return "<MESSAGE><MESSAGE_ID>" + vmB64(id) + "</MESSAGE_ID><DIRECTORY>" + vmB64(folder)
           + "</DIRECTORY><PRIORITY>1</PRIORITY><CALLER_ID>" + vmB64(caller) + "</CALLER_ID><DATE>" + vmB64(date)
           + "</DATE><DURATION>75</DURATION></MESSAGE>";
}

std::string vmReply(const std::string &command, const std::string &rest)
{
    return "<TRANS TYPE=\"-122\"><COMMAND>" + vmB64(command) + "</COMMAND>" + rest + "</TRANS>";
}

std::string vmFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A port on 127.0.0.1 that refuses connections.
int vmClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class MainVoiceMailTest : public MainFormTest {
protected:
    MainVoiceMailTest()
    {
        m_voiceMail.listTimeoutMs = 1500;
        m_voiceMail.download.idleTimeoutMs = 300;
        m_voiceMail.download.connectTimeoutMs = 2000;
        m_voiceMail.download.limits.lowSpeedWindowMs = 300;
        m_voiceMail.download.limits.lowSpeedBytes = 50;
        m_server.greet({helloLine()});
        m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
        m_server.answer("TYPE=\"257\"",
                        {"<TRANS TYPE=\"-257\"><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>1</CURRENCY>"
                         "<STATE>100</STATE><NUMBER>"
                         + vmB64(kVmNumber) + "</NUMBER></TRANS>"});
        m_server.onLine([this](const ScriptedServer::Line &line) {
            if (line.text.find("TYPE=\"122\"") == std::string::npos)
                return;
            if (line.text.find(vmB64("VOICEMAIL_LIST")) != std::string::npos && m_answerList)
                m_server.sendLine(vmReply("VOICEMAIL_LIST", "<VMHOST>127.0.0.1</VMHOST><VMPORT>1</VMPORT>" + m_list));
            else if (line.text.find(vmB64("VOICEMAIL_GET")) != std::string::npos)
                m_server.sendLine(vmReply("VOICEMAIL_GET", "<SUCCESS>1</SUCCESS><SECRET>" + std::to_string(kVmSecret)
                                                               + "</SECRET><VMPORT>" + std::to_string(m_hostPort)
                                                               + "</VMPORT>"));
        });
    }

    TfrmVoiceMail *openInbox()
    {
        start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        // The inbox opens once the account data has made the account active.
        EXPECT_TRUE(QTest::qWaitFor([&] { return child<QAction>("mnu_vminbox")->isEnabled(); }, kEventWaitMs));
        return reopenInbox();
    }
    TfrmVoiceMail *reopenInbox()
    {
        child<QAction>("mnu_vminbox")->trigger();
        return qobject_cast<TfrmVoiceMail *>(m_form->DialogRegistry().Find(TMainAccount::kDialogVoiceMailInbox));
    }
    QTreeWidget *view(TfrmVoiceMail *inbox) { return inbox->findChild<QTreeWidget *>(QStringLiteral("vmView")); }
    void select(TfrmVoiceMail *inbox, const std::string &id)
    {
        QTreeWidget *rows = view(inbox);
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (rows->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString() == id)
                rows->setCurrentItem(rows->topLevelItem(i));
    }
    int countLines(const std::string &text)
    {
        int n = 0;
        for (const auto &line : m_server.lines())
            n += line.text.find(text) != std::string::npos;
        return n;
    }
    // The message ids of the rows, top to bottom.
    QStringList rowIds(TfrmVoiceMail *inbox)
    {
        QStringList ids;
        for (int i = 0; i < view(inbox)->topLevelItemCount(); ++i)
            ids << view(inbox)->topLevelItem(i)->data(0, Qt::UserRole).toString();
        return ids;
    }
    QStringList leftovers(TfrmVoiceMail *inbox)
    {
        return QDir(QString::fromStdString(inbox->TempFolder())).entryList(QDir::Files | QDir::Hidden);
    }

    bool m_answerList = true;
    std::string m_list = vmMessage("m1", "INBOX", "\"Eva\" <+4670111>") + vmMessage("m2", "Old", "+4670222");
    int m_hostPort = 1;
};

TEST_F(MainVoiceMailTest, PlaySaveDeleteAndTheSavedMessageAfterATimeOut)
{
    const std::string wave = vmWave();
    ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(reopenInbox(), inbox) << "a second command brings the open inbox to the front";
    EXPECT_EQ(m_form->findChildren<TfrmVoiceMail *>().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    EXPECT_EQ(inbox->List().UnreadCount(), 1) << "only the INBOX message is new";
    EXPECT_TRUE(inbox->SavedFolder().starts_with(m_home.path())) << inbox->SavedFolder();
    EXPECT_NE(inbox->SavedFolder().find("/Zelvo/Voice Mail/4711"), std::string::npos);
    EXPECT_EQ(inbox->List().Records()[0].CallerId, "Eva");
    EXPECT_EQ(inbox->List().Records()[0].Number, "+4670111");

    // Play: one fetch, one download, one read mark.
    select(inbox, "m1");
    inbox->btn_playClick();
    const std::string temp = inbox->TempFolder() + "/m1.wvf";
    ASSERT_TRUE(QTest::qWaitFor([&] { return vmFileText(QString::fromStdString(temp)) == wave; }, kEventWaitMs));
    EXPECT_EQ(host.request(), std::string("\x01\xdd\xff\xfb\xee\x12\x34\x56\x78", 9));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inbox->Busy(); }, kEventWaitMs)) << "the short message plays to its end";
    EXPECT_EQ(countLines("<MARK_AS_READ>1</MARK_AS_READ>"), 1);
    EXPECT_EQ(countLines("<MARK_AS_READ>0</MARK_AS_READ>"), 1);
    EXPECT_EQ(host.connections(), 1) << "the reply to the read mark starts no download";
    EXPECT_EQ(inbox->List().UnreadCount(), 0);
    EXPECT_EQ(inbox->PendingAction(), 0);

    // Export copies the fetched file where the user chose.
    const QString exported = QString::fromStdString(m_home.path()) + QStringLiteral("/exported.wav");
    m_prompt.chooseFile(exported);
    inbox->btn_exportClick();
    EXPECT_EQ(vmFileText(exported), wave);

    // Save: the fetched file moves beside its index section.
    inbox->btn_saveClick();
    const std::string saved = inbox->SavedFolder() + "/m1.wvf";
    EXPECT_EQ(vmFileText(QString::fromStdString(saved)), wave);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temp)));
    TStreamIniFile index;
    index.SetText(vmFileText(QString::fromStdString(inbox->SavedFolder() + "/idx.dat")));
    EXPECT_EQ(index.ReadSection("m1"), (std::vector<std::string>{"DIRECTORY", "READ", "PRIORITY", "NUMBER", "CALLERID",
                                                                 "DATE", "DURATION", "FILE"}));
    EXPECT_EQ(index.ReadString("m1", "FILE", ""), saved);
    EXPECT_EQ(index.ReadString("m1", "READ", ""), "1");

    // Deleting a message that is not saved asks the server; the row goes.
    select(inbox, "m2");
    m_prompt.answer(PromptService::Answer::Yes);
    inbox->btn_deleteClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return countLines(vmB64("VOICEMAIL_DELETE")) == 1; }, kEventWaitMs));
    EXPECT_EQ(view(inbox)->topLevelItemCount(), 1);

    // Reopened while the server stays silent: the time-out, then the saved message once.
    inbox->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_form->DialogRegistry().Find(TMainAccount::kDialogVoiceMailInbox); },
                                kEventWaitMs));
    m_answerList = false;
    inbox = reopenInbox();
    ASSERT_NE(inbox, nullptr);
    const QString timeOut = QStringLiteral("Unable to retrieve voice mail listing from server.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompt.shown(timeOut); }, kEventWaitMs));
    ASSERT_EQ(view(inbox)->topLevelItemCount(), 1);
    EXPECT_TRUE(inbox->List().Records()[0].IsSaved);

    // Deleting a saved message removes only the local copy; the row stays.
    select(inbox, "m1");
    m_prompt.answer(PromptService::Answer::Yes);
    inbox->btn_deleteClick();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(saved)));
    EXPECT_EQ(view(inbox)->topLevelItemCount(), 1);
    EXPECT_FALSE(inbox->List().Records()[0].IsSaved);
    EXPECT_EQ(countLines(vmB64("VOICEMAIL_DELETE")), 1);
}

// An index the client cannot read (larger than an index can be, a folder in its place, no
// read permission) lists no saved message; the user is told which file it was and where
// it was kept, and saving a message starts a new index beside the untouched original.
TEST_F(MainVoiceMailTest, AnUnreadableIndexIsKeptWholeAndTheUserTold)
{
    const std::string wave = vmWave();
    const std::string folder = GetMyDocumentsFolder() + "/Zelvo/Voice Mail/4711/";
    const std::string path = folder + "idx.dat";
    for (const UnreadableFileCase &c : unreadableFileCases()) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        const std::string before =
            makeUnreadableFile(c, path, "[old1]\r\nREAD=1\r\nFILE=" + folder + "old1.wvf\r\n\r\n");
        std::ofstream(folder + "old1.wvf", std::ios::binary) << wave;

        ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
        m_hostPort = host.port();
        TfrmVoiceMail *inbox = openInbox();
        ASSERT_NE(inbox, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
        EXPECT_TRUE(m_prompt.shown(unreadableFileText(path, c.reason)));

        select(inbox, "m1");
        inbox->btn_saveClick();
        const std::string saved = folder + "m1.wvf";
        ASSERT_TRUE(QTest::qWaitFor([&] { return vmFileText(QString::fromStdString(saved)) == wave; }, kEventWaitMs));
        const std::string index = platform::readFile(path).value_or("");
        EXPECT_EQ(index.rfind("[m1]\r\n", 0), 0u) << index;
        EXPECT_EQ(index.find("old1"), std::string::npos) << index;
        EXPECT_TRUE(unreadableFileBytes(c, path + ".unreadable") == before) << "the original bytes";
        EXPECT_EQ(vmFileText(QString::fromStdString(folder + "old1.wvf")), wave) << "the saved message stays on disk";
    }
}

// An unreadable index that cannot be moved aside (every name beside it taken) is left as
// it was and the user is told so; a save, which would have to write it, says that the
// message cannot be saved and leaves it where it was fetched to.
TEST_F(MainVoiceMailTest, AnIndexLeftInPlaceIsNeverWrittenAndASaveSaysSo)
{
    const std::string wave = vmWave();
    const std::string path = GetMyDocumentsFolder() + "/Zelvo/Voice Mail/4711/idx.dat";
    const UnreadableFileCase large = unreadableFileCases()[0];
    const std::string before = makeUnreadableFile(large, path, "[old1]\r\nREAD=1\r\n");
    std::ofstream(path + ".unreadable") << "taken";
    for (int n = 2; n <= 99; ++n)
        std::ofstream(path + ".unreadable-" + std::to_string(n)) << "taken";

    ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    EXPECT_TRUE(m_prompt.shown(unreadableFileText(path, large.reason, false)));

    select(inbox, "m1");
    inbox->btn_saveClick();
    const QString cannotSave = BoxText(text("info_vm_cannot_save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompt.shown(cannotSave); }, kEventWaitMs));
    EXPECT_EQ(vmFileText(QString::fromStdString(inbox->TempFolder() + "/m1.wvf")), wave);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(inbox->SavedFolder() + "/m1.wvf")));
    for (const voiceMailRecord &record : inbox->List().Records())
        EXPECT_FALSE(record.IsSaved) << record.MessageId;
    EXPECT_TRUE(unreadableFileBytes(large, path) == before) << "the original bytes";
}

// After the list's time-out a notification asks again, and that request is a new wait:
// its reply fills the list and the pointer comes back; one that times out in its turn
// says so and leaves the pointer too.
TEST_F(MainVoiceMailTest, ANotificationAfterTheTimeOutIsANewWait)
{
    m_answerList = false;
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_NE(inbox, nullptr);
    const QString timeOut = text("info_vm_list_failed");
    const auto timeOuts = [&] {
        return std::count_if(m_prompt.boxes().begin(), m_prompt.boxes().end(),
                             [&](const FakePromptService::Box &box) { return box.text == timeOut; });
    };
    const auto waiting = [&] { return inbox->cursor().shape() == Qt::WaitCursor; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeOuts() == 1; }, kEventWaitMs));
    EXPECT_FALSE(waiting());
    EXPECT_EQ(view(inbox)->topLevelItemCount(), 0);

    m_answerList = true;
    m_server.sendLine(vmReply("VOICEMAIL_NOTIFICATION", ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    EXPECT_FALSE(waiting());
    auto *status = inbox->findChild<QLabel *>(QStringLiteral("StatusPanel"));
    EXPECT_EQ(status->text(), VoiceMailCountText(m_lang, 1, 2));

    m_answerList = false;
    m_server.sendLine(vmReply("VOICEMAIL_NOTIFICATION", ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting(); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeOuts() == 2; }, kEventWaitMs));
    EXPECT_FALSE(waiting());
    EXPECT_EQ(view(inbox)->topLevelItemCount(), 2);
}

// A click selects a message and nothing more, also where the desktop activates items on a
// single click; a double click or Enter plays it.
TEST_F(MainVoiceMailTest, AClickSelectsADoubleClickOrEnterPlays)
{
    class SingleClickActivates : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                      QStyleHintReturn *answer) const override
        {
            if (hint == QStyle::SH_ItemView_ActivateItemOnSingleClick)
                return 1;
            return QProxyStyle::styleHint(hint, option, widget, answer);
        }
    };
    const std::string wave = vmWave();
    ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    QTreeWidget *rows = view(inbox);
    auto *style = new SingleClickActivates;
    style->setParent(inbox);
    rows->setStyle(style);
    const auto rowOf = [&](const std::string &id) {
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (rows->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString() == id)
                return rows->topLevelItem(i);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    const auto centre = [&](const std::string &id) { return rows->visualItemRect(rowOf(id)).center(); };
    const auto fetches = [&] { return countLines(vmB64("VOICEMAIL_GET")); };

    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, centre("m2"));
    QTest::qWait(100);
    EXPECT_EQ(rows->currentItem(), rowOf("m2"));
    EXPECT_FALSE(inbox->Busy());
    EXPECT_EQ(fetches(), 0) << "a click plays nothing";

    // A double click as the desktop delivers it: a click, then the second press.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, centre("m2"));
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, centre("m2"));
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, centre("m2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetches() == 1; }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox->Busy(); }, kEventWaitMs));

    ScriptedVoiceMailHost second({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
    m_hostPort = second.port();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, centre("m1"));
    EXPECT_EQ(fetches(), 1);
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetches() >= 2; }, kEventWaitMs)); // with the read mark
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox->Busy(); }, kEventWaitMs));
    EXPECT_EQ(inbox->List().UnreadCount(), 0);
}

// A message the player cannot open says so in the language's words; nothing keeps playing.
TEST_F(MainVoiceMailTest, AMessageThePlayerCannotOpenSaysSo)
{
    const std::string junk = "no sound in here, only words";
    ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(junk.size())) + junk}, false);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    select(inbox, "m2");
    inbox->btn_playClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompt.shown(text("info_vm_play_fail")); }, kEventWaitMs));
    EXPECT_FALSE(inbox->Busy());
    EXPECT_FALSE(inbox->Playing());
    EXPECT_NE(inbox->findChild<QLabel *>(QStringLiteral("StatusPanel"))->text(), text("info_playing"));
    EXPECT_TRUE(inbox->findChild<QAction *>(QStringLiteral("btn_play"))->isEnabled());
}

// The details pane keeps the message a fetch runs for and says its lines in the language
// the user switches to meanwhile.
TEST_F(MainVoiceMailTest, TheDetailsFollowALanguageChangeWhileAFetchRuns)
{
    m_voiceMail.download.idleTimeoutMs = 60000;
    m_voiceMail.download.limits.lowSpeedWindowMs = 60000;
    ScriptedVoiceMailHost host({}, true);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    select(inbox, "m1");
    inbox->btn_playClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.request().size() == 9; }, kEventWaitMs));
    ASSERT_TRUE(inbox->Busy());
    const auto label = [&](const char *name) { return inbox->findChild<QLabel *>(QString::fromLatin1(name))->text(); };
    for (const char *language : {"mnu_lang2", "mnu_lang1"}) {
        SCOPED_TRACE(language);
        child<QAction>(language)->trigger();
        EXPECT_EQ(label("lbl_from"), QStringLiteral("<b>%1</b> +4670111 / Eva").arg(text("lbl_from")));
        EXPECT_EQ(label("lbl_date"), QStringLiteral("<b>%1</b> 2026-12-01 10:00").arg(text("lbl_received")));
        EXPECT_EQ(label("lbl_duration"), QStringLiteral("<b>%1</b> 00:01:15").arg(text("lbl_duration")));
    }
    inbox->btn_stopClick();
    EXPECT_FALSE(inbox->Busy());
}

TEST_F(MainVoiceMailTest, SavingIsRefusedOnAPublicComputerAndForAnIdThatCannotNameAFile)
{
    m_list = vmMessage("../x", "INBOX", "+4670333") + vmMessage("m3", "INBOX", "+4670444");
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    select(inbox, "../x");
    inbox->btn_saveClick();
    EXPECT_TRUE(m_prompt.shown(BoxText(text("info_vm_cannot_save"))));
    m_settings->SetPublicComputer(true);
    select(inbox, "m3");
    inbox->btn_saveClick();
    EXPECT_TRUE(
        m_prompt.shown(QStringLiteral("Since you have stated that you are using a public computer,\nVoice Mails cannot "
                                      "be saved.")));
    EXPECT_EQ(countLines(vmB64("VOICEMAIL_GET")), 0) << "nothing was fetched for saving";
}

TEST_F(MainVoiceMailTest, AFailedDownloadLeavesNoFileAndNoPendingAction)
{
    const std::string wave = vmWave();
    struct Case {
        const char *name;
        std::vector<std::string> pieces;
        bool silent;
        bool refused;
        int gapMs = 0;
    };
    // A byte every 20 ms: never idle for long, far below the low-speed limit.
    std::vector<std::string> trickle{VoiceMailHeader(uint32_t(wave.size()))};
    for (const char byte : wave)
        trickle.emplace_back(1, byte);
    const Case cases[] = {
        {"short then closed", {VoiceMailHeader(100) + std::string(40, 'x')}, false, false},
        {"silent", {}, true, false},
        {"oversize", {VoiceMailHeader(64u * 1024 * 1024 + 1)}, false, false},
        {"refused", {}, false, true},
        {"closed mid-download", {VoiceMailHeader(uint32_t(wave.size())) + wave.substr(0, 30)}, false, false},
        {"trickling", trickle, false, false, 20},
    };
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_unique<ScriptedVoiceMailHost>(c.pieces, c.silent, c.gapMs);
        m_hostPort = c.refused ? vmClosedPort() : host->port();
        const size_t boxes = m_prompt.boxes().size();
        select(inbox, "m2");
        inbox->btn_playClick();
        EXPECT_TRUE(inbox->Busy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox->Busy(); }, kEventWaitMs));
        QTest::qWait(600); // past the pause after a successful download
        EXPECT_FALSE(inbox->Playing());
        EXPECT_EQ(inbox->PendingAction(), 0);
        EXPECT_TRUE(leftovers(inbox).isEmpty()) << leftovers(inbox).join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(m_prompt.boxes().size(), boxes + 1) << "the user is told";
        EXPECT_EQ(m_prompt.boxes().back().text,
                  BoxText(text(c.refused ? "info_connect_fail" : "info_vm_download_fail")));
    }
}

TEST_F(MainVoiceMailTest, ADeleteAnsweredAfterAListReplyDeletesTheMessageItAskedAbout)
{
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    select(inbox, "m2");
    m_prompt.holdBoxes(true);
    inbox->btn_deleteClick();
    ASSERT_EQ(m_prompt.heldCount(), 1u);

    // New messages arrive while the question is open: the list grows under it.
    for (int i = 0; i < 20; ++i)
        m_list += vmMessage("n" + std::to_string(i), "INBOX", "+4670" + std::to_string(i));
    m_server.sendLine(vmReply("VOICEMAIL_NOTIFICATION", ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 22; }, kEventWaitMs));

    ASSERT_TRUE(m_prompt.answerHeld(PromptService::Answer::Yes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return countLines(vmB64("VOICEMAIL_DELETE")) == 1; }, kEventWaitMs));
    const int line = lineIndex(vmB64("VOICEMAIL_DELETE"));
    EXPECT_NE(m_server.line(size_t(line)).find("<MESSAGE_ID>" + vmB64("m2") + "</MESSAGE_ID>"), std::string::npos)
        << m_server.line(size_t(line));
    EXPECT_EQ(view(inbox)->topLevelItemCount(), 21);
    const auto listed = [&](const std::string &id) {
        const auto &records = inbox->List().Records();
        return std::any_of(records.begin(), records.end(), [&](const auto &r) { return r.MessageId == id; });
    };
    EXPECT_FALSE(listed("m2"));
    EXPECT_TRUE(listed("m1"));
}

// The status line follows a fetch: signing in once the request is written and the host
// holds its answer, retrieving once the answer's header came.
TEST_F(MainVoiceMailTest, TheStatusSaysWhereAFetchStands)
{
    struct Case {
        const char *name;
        std::vector<std::string> pieces;
        const char *status;
    };
    const Case cases[] = {
        {"answer held", {}, "info_auth"},
        {"header sent", {VoiceMailHeader(100) + "abc"}, "info_retrieving"},
    };
    // The hosts stay silent until Stop: no time-out ends the fetch first on a busy machine.
    m_voiceMail.download.idleTimeoutMs = 60000;
    m_voiceMail.download.limits.lowSpeedWindowMs = 60000;
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    auto *status = inbox->findChild<QLabel *>(QStringLiteral("StatusPanel"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedVoiceMailHost host(c.pieces, true);
        m_hostPort = host.port();
        select(inbox, "m2");
        inbox->findChild<QAction *>(QStringLiteral("btn_play"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.request().size() == 9; }, kEventWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == text(c.status); }, kEventWaitMs))
            << status->text().toStdString();
        EXPECT_TRUE(inbox->Busy());
        inbox->findChild<QAction *>(QStringLiteral("btn_stop"))->trigger();
        EXPECT_FALSE(inbox->Busy());
    }
}

// Each notification brings a new message and refills the list by date; the direction
// stays the one the user sees until a click on the date header turns it round.
TEST_F(MainVoiceMailTest, RefillsKeepTheDirectionAndAClickOnDateReversesIt)
{
    m_list = vmMessage("m1", "INBOX", "+4670111", "2026-12-01 10:00")
             + vmMessage("m2", "INBOX", "+4670222", "2026-12-03 10:00");
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    EXPECT_EQ(rowIds(inbox), (QStringList{"m1", "m2"}));
    const auto notify = [&](const std::string &id, const std::string &date) {
        m_list += vmMessage(id, "INBOX", "+4670333", date);
        const int rows = view(inbox)->topLevelItemCount();
        m_server.sendLine(vmReply("VOICEMAIL_NOTIFICATION", ""));
        return QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == rows + 1; }, kEventWaitMs);
    };
    ASSERT_TRUE(notify("m3", "2026-12-02 10:00"));
    EXPECT_EQ(rowIds(inbox), (QStringList{"m1", "m3", "m2"}));
    ASSERT_TRUE(notify("m4", "2026-12-04 10:00"));
    EXPECT_EQ(rowIds(inbox), (QStringList{"m1", "m3", "m2", "m4"}));

    QHeaderView *header = view(inbox)->header();
    const QPoint date(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, date);
    EXPECT_EQ(rowIds(inbox), (QStringList{"m4", "m2", "m3", "m1"}));
    ASSERT_TRUE(notify("m5", "2026-12-05 10:00"));
    EXPECT_EQ(rowIds(inbox), (QStringList{"m5", "m4", "m2", "m3", "m1"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, date);
    EXPECT_EQ(rowIds(inbox), (QStringList{"m1", "m3", "m2", "m4", "m5"}));
}

// The callers sort in the language's alphabet, as every other list of names does: "Åsa"
// after "Zoe" in Swedish, next to "Anna" in English.
TEST_F(MainVoiceMailTest, CallersSortInTheLanguagesAlphabet)
{
    m_list = vmMessage("z", "INBOX", "Zoe") + vmMessage("a", "INBOX", "\xC5sa") + vmMessage("n", "INBOX", "Anna");
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 3; }, kEventWaitMs));
    QHeaderView *header = view(inbox)->header();
    const QPoint from(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    child<QAction>("mnu_lang2")->trigger();
    // Another column keeps the direction, ascending here; the same column turns it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(rowIds(inbox), (QStringList{"n", "z", "a"}));
    child<QAction>("mnu_lang1")->trigger();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(rowIds(inbox), (QStringList{"n", "a", "z"}));
}

TEST_F(MainVoiceMailTest, OneFetchAtATimeAndStopEndsAFetch)
{
    const std::string wave = vmWave();
    const QString busy = QStringLiteral("Please wait until the current voice mail has been retrieved or played.");
    ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));

    // Save, then Play before the message arrived: the play is refused with a message
    // and the save goes through.
    select(inbox, "m1");
    inbox->btn_saveClick();
    EXPECT_TRUE(inbox->Busy());
    inbox->btn_playClick();
    EXPECT_TRUE(m_prompt.shown(busy));
    const std::string saved = inbox->SavedFolder() + "/m1.wvf";
    ASSERT_TRUE(QTest::qWaitFor([&] { return vmFileText(QString::fromStdString(saved)) == wave; }, kEventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inbox->Busy(); }, kEventWaitMs));
    EXPECT_FALSE(inbox->Playing());
    EXPECT_EQ(countLines("<MARK_AS_READ>0</MARK_AS_READ>"), 1);
    EXPECT_EQ(host.connections(), 1);
    EXPECT_TRUE(leftovers(inbox).isEmpty()) << leftovers(inbox).join(QLatin1Char(' ')).toStdString();

    // Stop while a slow host keeps the fetch running: the fetch ends, nothing is left.
    ScriptedVoiceMailHost slow({VoiceMailHeader(100) + "abc"}, true);
    m_hostPort = slow.port();
    select(inbox, "m2");
    auto *stop = inbox->findChild<QAction *>(QStringLiteral("btn_stop"));
    inbox->btn_playClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.connections() == 1; }, kEventWaitMs));
    EXPECT_TRUE(inbox->Busy());
    EXPECT_TRUE(stop->isEnabled());
    stop->trigger();
    EXPECT_FALSE(inbox->Busy());
    EXPECT_EQ(inbox->PendingAction(), 0);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(inbox->findChild<QAction *>(QStringLiteral("btn_play"))->isEnabled());
    // The stopped download's thread takes its partial file with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers(inbox).isEmpty(); }, kEventWaitMs))
        << leftovers(inbox).join(QLatin1Char(' ')).toStdString();
}

// Deep and float samples play through the inbox's chain (file reader, resampler, wave
// output) as their 16-bit values: each sample of the file comes out as a run of equal
// 44.1 kHz stereo frames, both channels alike.
TEST_F(MainVoiceMailTest, TwentyFourAndThirtyTwoBitAndFloatMessagesPlayTheirSamples)
{
    struct Case {
        const char *name;
        uint16_t tag, bits;
        std::vector<std::string> samples;
        std::vector<int16_t> played;
    };
    const Case cases[] = {
        {"24-bit",
         1,
         24,
         {"\x56\x34\x12", "\xAA\xCB\xED", "\xFF\xFF\x7F", std::string("\x00\x00\x80", 3)},
         {4660, -4661, 32767, -32768}},
        {"32-bit",
         1,
         32,
         {"\x78\x56\x34\x12", std::string("\x00\x00\x01\x80", 4), "\xFF\xFF\xFF\x7F",
          std::string("\x00\x00\xF0\xFF", 4)},
         {4660, -32767, 32767, -16}},
        {"float",
         3,
         32,
         {vmFloat(0.5f), vmFloat(NAN), vmFloat(-0.25f), vmFloat(2.0f), vmFloat(-1.0f)},
         {16384, 0, -8192, 32767, -32767}},
    };
    auto audio = std::make_shared<FakeAudio>();
    m_voiceMail.audio = audio;
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each sample for 10 ms, then a second and a half of silence. The file is read at
        // the pace of the real clock and playback stops when the reader reaches the end,
        // while the device here plays only when this loop moves its clock on: the silence
        // gives that loop time to run on a busy machine (a quarter of a second was not
        // enough, and the message was closed before anything had played).
        std::vector<std::string> samples = c.samples;
        samples.resize(samples.size() + 150, std::string(c.bits / 8, '\0'));
        const std::string wave = vmWaveOf(c.tag, c.bits, samples, 80);
        ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
        m_hostPort = host.port();
        QFile::remove(QString::fromStdString(inbox->TempFolder() + "/m2.wvf")); // fetched anew
        select(inbox, "m2");
        inbox->btn_playClick();

        std::vector<uint8_t> bytes;
        bool started = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (FakeWaveStream *stream = audio->stream(WaveDirection::Playback)) {
                    started = true;
                    stream->advanceClock(1000);
                    bytes = stream->played();
                }
                return started && !inbox->Busy();
            },
            30000));
        // Frames to runs of one value, without the silence around them.
        std::vector<int16_t> runs;
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            int16_t left, right;
            std::memcpy(&left, &bytes[at], 2);
            std::memcpy(&right, &bytes[at + 2], 2);
            ASSERT_EQ(left, right) << "frame " << at / 4;
            if (runs.empty() ? left != 0 : runs.back() != left)
                runs.push_back(left);
        }
        while (!runs.empty() && runs.back() == 0)
            runs.pop_back();
        EXPECT_EQ(runs, c.played);
    }
}

// Stop during playback: the chain closes at once (the device with it), the window is
// back to rest, and the message plays again from the start on the next Play.
TEST_F(MainVoiceMailTest, StopEndsAMessageWhilePlaying)
{
    // Half a minute: far longer than the test takes to press Stop.
    const std::string wave = vmWaveOf(1, 16, {std::string("\x00\x10", 2)}, 8000 * 30);
    auto audio = std::make_shared<FakeAudio>();
    m_voiceMail.audio = audio;
    ScriptedVoiceMailHost host({VoiceMailHeader(uint32_t(wave.size())) + wave}, false);
    m_hostPort = host.port();
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    auto *play = inbox->findChild<QAction *>(QStringLiteral("btn_play"));
    auto *stop = inbox->findChild<QAction *>(QStringLiteral("btn_stop"));
    auto *gauge = inbox->findChild<QProgressBar *>(QStringLiteral("ProgGauge"));
    auto *status = inbox->findChild<QLabel *>(QStringLiteral("StatusPanel"));
    select(inbox, "m2");
    const QString idle = status->text();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "downloaded, then played" : "played again from the fetched file");
        play->trigger();
        FakeWaveStream *stream = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                stream = audio->stream(WaveDirection::Playback);
                if (stream)
                    stream->advanceClock(100);
                return stream && !stream->played().empty();
            },
            30000));
        EXPECT_TRUE(inbox->Playing());
        EXPECT_TRUE(stop->isEnabled());
        EXPECT_FALSE(play->isEnabled());
        EXPECT_TRUE(gauge->isVisible());
        EXPECT_EQ(status->text(), text("info_playing"));

        stop->trigger();
        EXPECT_FALSE(inbox->Playing());
        EXPECT_FALSE(inbox->Busy());
        EXPECT_EQ(audio->stream(WaveDirection::Playback), nullptr) << "the device is closed";
        EXPECT_FALSE(stop->isEnabled());
        EXPECT_TRUE(play->isEnabled());
        EXPECT_FALSE(gauge->isVisible());
        EXPECT_EQ(status->text(), idle);
        // Nothing starts again behind the user's back.
        const int opened = audio->opened();
        QTest::qWait(300);
        EXPECT_FALSE(inbox->Playing());
        EXPECT_EQ(audio->opened(), opened);
    }
    EXPECT_EQ(host.connections(), 1) << "the second play used the fetched file";
}

// The list shows its texts whole, the unread message's bold "Voice message" too, in either
// language; a picture of each lands in the test artefacts.
TEST_F(MainVoiceMailTest, InboxColumnsShowTheirTextsWholeInEitherLanguage)
{
    TfrmVoiceMail *inbox = openInbox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(inbox)->topLevelItemCount() == 2; }, kEventWaitMs));
    select(inbox, "m1");
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    for (const char *language : {"en", "sv"}) {
        SCOPED_TRACE(language);
        child<QAction>(qstrcmp(language, "sv") == 0 ? "mnu_lang2" : "mnu_lang1")->trigger();
        QApplication::processEvents();
        QTreeWidget &rows = *view(inbox);
        EXPECT_EQ(rows.topLevelItem(0)->text(0), text("lbl_vm"));
        EXPECT_EQ(CutOffColumns(rows), QStringList());
        // Nothing wider than the window: the columns fit beside each other.
        EXPECT_LE(rows.header()->length(), rows.viewport()->width());
        EXPECT_TRUE(inbox->grab().save(folder + QStringLiteral("/voicemail-inbox-%1.png").arg(language), "PNG"));
    }
    EXPECT_EQ(inbox->findChild<QLabel *>(QStringLiteral("lbl_from"))->text(),
              QStringLiteral("<b>%1</b> +4670111 / Eva").arg(text("lbl_from")));
}

} // namespace
