// A file from one main window to another: both log in at the scripted server, which
// relays their client-to-client messages with the sender's id in UID as the service
// does; each window's router hands the transfer messages to the window's transfers, the
// receiver saves through its accept dialog, and the bytes go over 127.0.0.1 between the
// two windows' kelvarin instances.

#include "core/protocol/EventIds.h"
#include "core/protocol/TransParser.h"
#include "core/runtime/QtScheduler.h"
#include "core/runtime/ThreadEventData.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/dialogs/dlg_FileTrans.h"
#include "ui/widgets/FileTransPanel.h"
#include "ui/widgets/FileTransView.h"

#include <QDir>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Fixed user ids from the scripted server. The first login gets kUidA and each later one kUidB, or
// kUidC when it names "carl". serverLine also writes kUidA or kUidB into the relayed UID field, so
// tests address the receiver as kUidB.
constexpr int kUidA = 4711;
constexpr int kUidB = 4712;
constexpr int kUidC = 4713;

// A line from the server that the client reads as the event id.
std::string eventLine(int32_t eventId)
{
    // Tries each TRANS type from -1000 to 1000 and builds the line from the first one the parser
    // maps to eventId. If none in that range matches, the test is marked failed and an empty line
    // is returned.
    for (int32_t type = -1000; type <= 1000; ++type)
        if (TTransParser::EventIdForType(type) == eventId)
            return "<TRANS TYPE=\"" + std::to_string(type) + "\"></TRANS>";
    ADD_FAILURE() << "no TRANS type for event " << eventId;
    return std::string();
}

// Stands between the sender and the receiver's listener and flips one byte of what the
// sender writes: the one at flipAt, counted from the first byte of the connection.
class ByteFlipProxy : public QObject {
public:
    // Listens on an ephemeral loopback port. Each accepted connection gets its own outgoing socket
    // to target, so every connection has its own offset and its own buffer.
    ByteFlipProxy(quint16 target, qint64 flipAt) : m_target(target), m_flipAt(flipAt)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *in = m_server.nextPendingConnection();
            // The outgoing socket is a child of the accepted one, so it is deleted together with
            // it.
            auto *out = new QTcpSocket(in);
            out->connectToHost(QHostAddress::LocalHost, m_target);
            // Bytes read before the outgoing socket connects wait in pending. offset counts every
            // byte read so far on this connection, which makes flipAt an absolute position. Shared
            // pointers let the readyRead handler and the connected handler use the same state.
            auto pending = std::make_shared<QByteArray>();
            auto offset = std::make_shared<qint64>(0);
            const auto forward = [this, in, out, pending, offset] {
                QByteArray bytes = in->readAll();
                // Only the chunk whose range [offset, offset + size) holds flipAt is changed. For
                // example, with flipAt 300096 and a 65536-byte chunk starting at offset 262144,
                // index 37952 is XORed with 0x5a; every other chunk passes unchanged.
                if (*offset <= m_flipAt && m_flipAt < *offset + bytes.size())
                    bytes[m_flipAt - *offset] = static_cast<char>(bytes[m_flipAt - *offset] ^ 0x5a);
                *offset += bytes.size();
                *pending += bytes;
                // Until the outgoing socket is connected, bytes stay in pending. The connected
                // signal runs forward once more, which reads whatever is left and writes the whole
                // buffer in order.
                if (out->state() == QAbstractSocket::ConnectedState) {
                    out->write(*pending);
                    pending->clear();
                }
            };
            // Data from the sender goes through forward, both on arrival and once on connect.
            // Replies from the listener are copied back unchanged, and a disconnect on either side
            // closes the other side.
            connect(in, &QTcpSocket::readyRead, in, forward);
            connect(out, &QTcpSocket::connected, out, forward);
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        });
    }
    // The port the receiver's candidate is rewritten to. It is the proxy's own listening port, not
    // the target.
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    quint16 m_target;
    qint64 m_flipAt;
};

// Adds a second main window, B, next to the base fixture's window A. Both log in at the same
// scripted server, whose line handler plays the relaying service.
class TransferEndToEnd : public MainFormTest {
protected:
    TransferEndToEnd()
    {
        ::setenv("KELVARIN_LOOPBACK_ONLY", "1", 1);
        // Every connection is greeted with the hello line. From then on, serverLine handles every
        // line a client writes.
        m_server.greet({helloLine()});
        m_server.onLine([this](const ScriptedServer::Line &line) { serverLine(line); });
    }
    ~TransferEndToEnd() override
    {
        // B's window goes before its settings object, because the window was handed a raw pointer
        // to it through optionsB.settings.
        m_formB.reset();
        m_settingsB.reset();
        ::unsetenv("KELVARIN_LOOPBACK_ONLY");
    }

    // The service: logins by order of arrival, and client-to-client messages to the
    // other connection with the sender's id in UID.
    void serverLine(const ScriptedServer::Line &line)
    {
        // Login lines. The first login ever becomes connection A. Every later login overwrites
        // m_connB, so after B is rebuilt its newest connection is the one messages are relayed to.
        if (line.text.find("TYPE=\"1\"") != std::string::npos) {
            const bool first = m_connA < 0;
            (first ? m_connA : m_connB) = line.connection;
            // A later login as "carl" is another user on B's window.
            const bool carl = !first && line.text.find(StrToBase64("carl")) != std::string::npos;
            const std::string name = first ? "anna" : (carl ? "carl" : "bob");
            const int uid = first ? kUidA : (carl ? kUidC : kUidB);
            m_server.sendLine(loginReplyLine(200, name, uid), line.connection);
            return;
        }
        // Only type-150 lines are relayed, and only once some B connection has logged in. Every
        // other line stops at the server.
        if (line.text.find("<TRANS TYPE=\"150\">") == std::string::npos || m_connB < 0)
            return;
        // Any connection other than A's counts as B, including an older B connection.
        const bool fromA = line.connection == m_connA;
        // Only the first UID field is replaced with the sender's id. Any later UID fields keep
        // what the client wrote.
        static const std::regex uid("<UID>-?[0-9]+</UID>");
        std::string text =
            std::regex_replace(line.text, uid, "<UID>" + std::to_string(fromA ? kUidA : kUidB) + "</UID>",
                               std::regex_constants::format_first_only);
        // Test hooks that run after the UID rewrite. m_rewriteCandidates edits what B sends, and
        // m_rewriteOffers edits what A sends.
        if (!fromA && m_rewriteCandidates)
            text = m_rewriteCandidates(text);
        if (fromA && m_rewriteOffers)
            text = m_rewriteOffers(text);
        m_server.sendLine(text, fromA ? m_connB : m_connA);
    }

    // Both windows signed in; each routes the transfer messages it receives itself.
    void startBoth()
    {
        // A must be logged in before B starts, so that A's login is the first one and takes
        // m_connA.
        start(serverArguments("anna", "pw"));
        ASSERT_TRUE(waitLoggedIn());
        startB();
    }

    // B anew, signed in. Once B quits, its loop is taken as ended: the items its threads
    // post to the window are dropped, as a program that has left its loop never runs them.
    void startB()
    {
        // Any earlier B window is dropped first. m_bQuit is reset so that EndedLoop lets thread
        // messages through again.
        m_formB.reset();
        m_bQuit = false;
        TMainForm::Options optionsB = options(serverArguments("bob", "pw"));
        // Quitting B only sets m_bQuit, which turns on the filter in m_loopOfB; the test process
        // keeps running.
        optionsB.quitApplication = [this] { m_bQuit = true; };
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        m_settingsB = std::make_unique<TObjPersistent>(store);
        optionsB.settings = m_settingsB.get();
        // Records B's connection object. The pointer is replaced each time startB builds a window.
        optionsB.commMade = [this](TObjComm &comm) { m_commB = &comm; };
        m_formB = std::make_unique<TMainForm>(m_lang, std::move(optionsB));
        m_formB->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_formB->SetResourceFile(platform::programDir() + "resdata.zlr");
        m_formB->show();
        // Installed on B's window, so ThreadEventMessage events posted to it are swallowed once
        // m_bQuit is true.
        m_formB->installEventFilter(&m_loopOfB);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_formB->LoggedIn(); }, kEventWaitMs));
    }

    // Lines that reached the server on B's connections from index from on.
    std::vector<std::string> linesOfB(size_t from)
    {
        // Skips A's lines and keeps those of every other connection, old or new B. The index from
        // restricts the search to lines that arrived after a point a test noted.
        std::vector<std::string> lines;
        for (size_t i = from; i < m_server.lines().size(); ++i)
            if (m_server.lines()[i].connection != m_connA)
                lines.push_back(m_server.lines()[i].text);
        return lines;
    }

    // B's accept dialog for the offer, once it shows.
    TfrmAcceptFile *waitForAcceptDialog()
    {
        // Returns B's first accept dialog, or null once kEventWaitMs has passed. The wait's own
        // result is ignored because null already signals the timeout.
        TfrmAcceptFile *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const auto dialogs = m_formB->Transfers()->AcceptDialogs();
                dialog = dialogs.empty() ? nullptr : dialogs[0];
                return dialog != nullptr;
            },
            kEventWaitMs);
        return dialog;
    }

    // Returns null when the view holds zero rows or more than one, so callers that dereference the
    // result rely on there being exactly one transfer.
    static TFileTransPanel *onlyRow(TMainForm &form)
    {
        const auto rows = form.Transfers()->View().findChildren<TFileTransPanel *>();
        return rows.size() == 1 ? rows[0] : nullptr;
    }
    // A row has ended once it is neither Connecting nor Transferring, whatever its final state is.
    // Without exactly one row, the form does not count as ended.
    static bool ended(TMainForm &form)
    {
        TFileTransPanel *row = onlyRow(form);
        return row && row->CurrentState() != TFileTransPanel::State::Connecting
               && row->CurrentState() != TFileTransPanel::State::Transferring;
    }

    // Fills size bytes from a generator seeded with 11, so equal sizes always give equal content.
    // The bytes are written under the temporary home and also returned for comparison.
    std::string randomFile(const std::string &name, size_t size)
    {
        std::string data(size, '\0');
        std::mt19937 random(11);
        for (char &c : data)
            c = static_cast<char>(random());
        const std::string path = m_home.path() + name;
        std::ofstream(path, std::ios::binary) << data;
        return data;
    }

    // An event filter that passes every event until the referenced flag becomes true, and from
    // then on eats only ThreadEventMessage events.
    class EndedLoop : public QObject {
    public:
        explicit EndedLoop(const bool &ended) : m_ended(ended) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            return m_ended && event->type() == ThreadEventMessage::eventType();
        }

    private:
        // A reference to the fixture's m_bQuit, which is declared before m_loopOfB and so is
        // initialised first.
        const bool &m_ended;
    };

    QtScheduler m_scheduler;
    bool m_bQuit = false;
    EndedLoop m_loopOfB{m_bQuit};
    // Stays -1 until the matching login arrives. While m_connB is negative, serverLine relays
    // nothing.
    int m_connA = -1;
    int m_connB = -1;
    std::function<std::string(const std::string &)> m_rewriteCandidates;
    std::function<std::string(const std::string &)> m_rewriteOffers;
    std::unique_ptr<TObjPersistent> m_settingsB;
    TObjComm *m_commB = nullptr;
    std::unique_ptr<TMainForm> m_formB;
};

TEST_F(TransferEndToEnd, AFileGoesFromOneWindowToTheOther)
{
    startBoth();
    ASSERT_FALSE(HasFailure());
    // Five MiB plus 3 bytes, so the last piece of the file is not a whole power-of-two block.
    const std::string data = randomFile("source.bin", 5 * 1048576 + 3);
    m_form->Transfers()->SendFile(kUidB, QString::fromStdString(m_home.path() + "source.bin"), "bob");

    TfrmAcceptFile *dialog = waitForAcceptDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FilenameLabel().text(), "source.bin");
    fs::create_directories(m_home.path() + "in");
    const std::string target = m_home.path() + "in/source.bin";
    // The fake prompt returns this path from the save dialog that btn_SaveClick opens.
    m_prompt.chooseFile(QString::fromStdString(target));
    dialog->btn_SaveClick();
    // Saving records the chosen file's folder, without a trailing slash, as B's last save folder.
    EXPECT_EQ(m_settingsB->GetLastSaveFolder(), m_home.path() + "in");

    // Both sides must reach a final state. The 60-second limit leaves time for the 5 MiB copy over
    // loopback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*m_form) && ended(*m_formB); }, 60000));
    EXPECT_EQ(onlyRow(*m_form)->CurrentState(), TFileTransPanel::State::Done);
    EXPECT_EQ(onlyRow(*m_formB)->CurrentState(), TFileTransPanel::State::Done);
    std::ifstream in(target, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
    // No message box came up on either side.
    EXPECT_TRUE(m_prompt.boxes().empty());

    // Both "File Transfers" pages, kept for people to look at.
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    // Each window switches to its transfers tab before the grab, so the picture shows the finished
    // row.
    for (auto [form, name] :
         {std::pair{m_form.get(), "transfer-sender.png"}, {m_formB.get(), "transfer-receiver.png"}}) {
        form->Transfers()->ShowFileTransfersTab();
        EXPECT_TRUE(form->grab().save(folder + QLatin1Char('/') + QLatin1String(name), "PNG"));
    }
}

TEST_F(TransferEndToEnd, NamesArriveAsTheyWereSent)
{
    // Names travel as UTF-8; names of up to 255 bytes get a temporary file that is one too.
    std::string accents;
    // 125 two-byte "é" sequences make 250 bytes, so with ".bin" this name is 254 bytes long.
    for (int i = 0; i < 125; ++i)
        accents += "\xC3\xA9";
    // The second name, 251 'n' plus ".bin", is exactly 255 bytes. Each name has a different byte
    // length, which SCOPED_TRACE reports.
    const std::string names[] = {"r\xC3\xA9sum\xC3\xA9.bin", std::string(251, 'n') + ".bin", accents + ".bin"};
    startBoth();
    ASSERT_FALSE(HasFailure());
    const std::string folder = m_home.path() + "in/";
    fs::create_directories(folder);
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string &name = names[i];
        SCOPED_TRACE(name.size());
        const std::string data = randomFile(name, 1000 + i);
        m_form->Transfers()->SendFile(kUidB, QString::fromStdString(m_home.path() + name), "bob");
        TfrmAcceptFile *dialog = waitForAcceptDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->OfferedName(), QString::fromUtf8(name));
        // Before the i-th save exactly i suggestions have been recorded, so each save asks for a
        // path once.
        EXPECT_EQ(m_prompt.saveSuggestions().size(), i);
        m_prompt.chooseFile(QString::fromStdString(folder + name));
        dialog->btn_SaveClick();
        // Deleted here so that waitForAcceptDialog in the next round cannot find this dialog
        // again.
        delete dialog;
        ASSERT_EQ(m_prompt.saveSuggestions().size(), i + 1);
        EXPECT_TRUE(m_prompt.saveSuggestions()[i].endsWith(QLatin1Char('|') + QString::fromUtf8(name)));
        // Each round adds one row, and earlier rows stay Done, so only the newest row is checked.
        const auto done = [&](TMainForm &form) {
            const auto rows = form.Transfers()->View().findChildren<TFileTransPanel *>();
            return rows.size() == static_cast<qsizetype>(i + 1)
                   && rows.last()->CurrentState() == TFileTransPanel::State::Done;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return done(*m_form) && done(*m_formB); }, 60000));
        std::ifstream in(folder + name, std::ios::binary);
        const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(received == data);
    }
    EXPECT_TRUE(m_prompt.boxes().empty());
}

TEST_F(TransferEndToEnd, ALatin1NameIsShownAndSavedInUtf8)
{
    // A peer that writes the name in Latin-1.
    const std::string name = "s\xC3\xA4ng.jpg";
    // Hook on what A sends. It replaces the UTF-8 FILENAME field with the same name in which ä is
    // the single Latin-1 byte 0xE4. A message without that field passes unchanged.
    m_rewriteOffers = [&](std::string text) {
        const std::string utf8 = "<FILENAME>" + name + "</FILENAME>";
        if (const size_t at = text.find(utf8); at != std::string::npos)
            text.replace(at, utf8.size(), "<FILENAME>s\xE4ng.jpg</FILENAME>");
        return text;
    };
    startBoth();
    ASSERT_FALSE(HasFailure());
    const std::string data = randomFile(name, 1000);
    m_form->Transfers()->SendFile(kUidB, QString::fromStdString(m_home.path() + name), "bob");
    TfrmAcceptFile *dialog = waitForAcceptDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->OfferedName(), QString::fromUtf8(name));
    EXPECT_EQ(dialog->FilenameLabel().text(), QString::fromUtf8(name));

    const std::string folder = m_home.path() + "in/";
    fs::create_directories(folder);
    // The last save folder is set so that the suggestion is built from this folder.
    m_settingsB->SetLastSaveFolder(folder);
    dialog->btn_SaveClick(); // the user cancels the save dialog first
    // The cancelled save dialog still recorded one suggestion.
    ASSERT_EQ(m_prompt.saveSuggestions().size(), 1u);
    const QString suggestion = m_prompt.saveSuggestions()[0];
    EXPECT_TRUE(suggestion.endsWith(QLatin1Char('|') + QString::fromUtf8(name))) << suggestion.toStdString();
    // The text after "|" is the suggested file name, which is joined to the folder to make the
    // path that is chosen.
    m_prompt.chooseFile(QString::fromStdString(folder) + suggestion.section(QLatin1Char('|'), 1));
    dialog->btn_SaveClick();

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*m_form) && ended(*m_formB); }, 60000));
    EXPECT_EQ(onlyRow(*m_form)->CurrentState(), TFileTransPanel::State::Done);
    ASSERT_EQ(onlyRow(*m_formB)->CurrentState(), TFileTransPanel::State::Done);
    // The receiver's row title ends in " : " followed by the name in UTF-8.
    EXPECT_TRUE(onlyRow(*m_formB)->Title().text().endsWith(QStringLiteral(" : ") + QString::fromUtf8(name)))
        << onlyRow(*m_formB)->Title().text().toStdString();
    std::ifstream in(folder + name, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(received == data);
    EXPECT_TRUE(m_prompt.boxes().empty());
}

TEST_F(TransferEndToEnd, AFlippedCheckValueLeavesNoFile)
{
    constexpr qint64 kSize = 300000;
    std::unique_ptr<ByteFlipProxy> proxy;
    // The receiver's acceptance: its candidates now name the proxy, which flips the first
    // byte after the sender's part of the handshake (its challenge and its proof) and the
    // data, the first of the check value.
    constexpr qint64 kSenderHandshake = 32 + 64;
    // Runs on what B sends. It takes the first candidate port, starts a proxy in front of it and
    // writes the proxy's port into every candidate port field. Text without a port field passes
    // unchanged.
    m_rewriteCandidates = [&](const std::string &text) {
        static const std::regex port("<MSG_CANDIDATE_([0-9]+)_ADDRESS_PORT>([0-9]+)<");
        std::smatch portMatch;
        if (!std::regex_search(text, portMatch, port))
            return text;
        // The flip offset is kSenderHandshake + kSize = 96 + 300000 = 300096, which is the first
        // byte after the handshake and the data.
        proxy = std::make_unique<ByteFlipProxy>(static_cast<quint16>(std::stoi(portMatch[2].str())),
                                                kSenderHandshake + kSize);
        return std::regex_replace(text, port, "<MSG_CANDIDATE_$1_ADDRESS_PORT>" + std::to_string(proxy->port()) + "<");
    };
    startBoth();
    ASSERT_FALSE(HasFailure());
    // The content is not kept, because the test checks only the receiver's state and that the
    // folder is left empty.
    randomFile("source.bin", kSize);
    m_form->Transfers()->SendFile(kUidB, QString::fromStdString(m_home.path() + "source.bin"), "bob");
    TfrmAcceptFile *dialog = waitForAcceptDialog();
    ASSERT_NE(dialog, nullptr);
    const std::string folder = m_home.path() + "in/";
    fs::create_directories(folder);
    m_prompt.chooseFile(QString::fromStdString(folder + "source.bin"));
    dialog->btn_SaveClick();

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*m_formB); }, 60000));
    // A null proxy means no message from B carried a candidate port.
    ASSERT_NE(proxy, nullptr) << "the data went around the proxy";
    EXPECT_EQ(onlyRow(*m_formB)->CurrentState(), TFileTransPanel::State::CrcFailed);
    // The files may be removed after the row has already changed state, so this waits instead of
    // checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::is_empty(folder); }, kEventWaitMs))
        << "neither the file nor its temporary file stays";
}

TEST_F(TransferEndToEnd, ClosingTheAcceptDialogOrQuittingDeclinesTheOffer)
{
    startBoth();
    ASSERT_FALSE(HasFailure());
    randomFile("source.bin", 1000);
    // Each way ends the waiting offer differently. quits marks the ways after which B's window is
    // built again.
    const struct {
        const char *how;
        std::function<void(TMainForm &)> end;
        bool quits;
    } ways[] = {
        {"the receiver closes the dialog", [](TMainForm &) {}, false},
        {"the receiver quits from the menu", [](TMainForm &form) { form.tray_pop_leaveClick(); }, true},
        {"the receiver quits for an update", [](TMainForm &form) { form.HandleUrl("zelvo://QUIT_FOR_UPDATE"); }, true},
        {"the receiver's desktop session ends", [](TMainForm &form) { form.EndSession(); }, true},
    };
    // Old rows stay on A, so A's row count grows by one with each offer.
    int rows = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        m_form->Transfers()->SendFile(kUidB, QString::fromStdString(m_home.path() + "source.bin"), "bob");
        ++rows;
        TfrmAcceptFile *dialog = waitForAcceptDialog();
        ASSERT_NE(dialog, nullptr);
        // Lines from here on are searched for B's decline.
        const size_t before = m_server.lines().size();
        if (way.quits) {
            way.end(*m_formB);
            // A quit is seen through B's quitApplication hook, which sets m_bQuit.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_bQuit; }, kEventWaitMs));
        } else {
            dialog->close();
        }
        const auto cancelled = [&] {
            const auto rowsA = m_form->Transfers()->View().findChildren<TFileTransPanel *>();
            // Only A's newest row must be Cancelled, and A must hold one row per offer so far.
            return rowsA.size() == rows && rowsA.last()->CurrentState() == TFileTransPanel::State::Cancelled;
        };
        ASSERT_TRUE(QTest::qWaitFor(cancelled, kEventWaitMs));
        const auto declines = linesOfB(before);
        // Exactly one MSG_TYPE 3 line comes from B after the dialog ended, not zero and not two.
        EXPECT_EQ(std::count_if(
                      declines.begin(), declines.end(),
                      [](const std::string &line) { return line.find("<MSG_TYPE>3</MSG_TYPE>") != std::string::npos; }),
                  1);
        // After a quit, B is built again and logs in, so the next offer has a receiver.
        if (way.quits) {
            // The next receiver signs in where the last one quit.
            startB();
            ASSERT_FALSE(HasFailure());
        }
    }
}

// An offer belongs to the session it came in: whichever way that session ends, its offers
// still waiting go, and the next session (also of another user) sends nothing for them.
TEST_F(TransferEndToEnd, OffersGoWithTheSessionTheyCameIn)
{
    startBoth();
    ASSERT_FALSE(HasFailure());
    randomFile("source.bin", 1000);
    // Only the second hello makes B log in again by itself. After every other way, carl logs in on
    // B's window.
    const struct {
        const char *how;
        std::function<void()> end;
        bool signsInAgain; // by itself, as the same user
    } ways[] = {
        {"a second hello", [&] { m_server.sendLine(helloLine(), m_connB); }, true},
        {"the server closes", [&] { m_server.close(m_connB); }, false},
        {"taken over", [&] { m_server.sendLine(eventLine(EventId::kLoggedInElsewhere), m_connB); }, false},
        {"switch user",
         [&] {
             // Switching user asks for confirmation, which the fake prompt answers with Yes.
             m_prompt.answer(PromptService::Answer::Yes);
             m_formB->findChild<QAction *>(QStringLiteral("mnu_switchuser"))->trigger();
         },
         false},
    };
    int n = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        // Each round's direct offer uses a new session string, D1 to D4.
        const std::string session = "D" + std::to_string(++n);
        m_form->Transfers()->SendFile(kUidB, QString::fromStdString(m_home.path() + "source.bin"), "bob");
        ASSERT_NE(waitForAcceptDialog(), nullptr);
        // Besides A's offer, the server sends B a direct offer, which opens one direct receive
        // window.
        m_server.sendLine(directOfferLine(std::to_string(kUidA), session, "10"), m_connB);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_formB->Transfers()->DirectReceiveWindows().size() == 1; }, kEventWaitMs));
        // The QPointer becomes null when the window is deleted, which the wait below relies on.
        const QPointer<TfrmFileTrans> direct = m_formB->Transfers()->DirectReceiveWindows()[0];

        const size_t before = m_server.lines().size();
        // Logins are counted before the session ends, so the count below can show that a new login
        // took place.
        const int logins = static_cast<int>(
            std::count_if(m_server.lines().begin(), m_server.lines().end(), [](const ScriptedServer::Line &line) {
                return line.text.find("TYPE=\"1\"") != std::string::npos;
            }));
        way.end();
        if (way.signsInAgain) {
            // A new login line must appear after before, and then B must be logged in again.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return m_server.lines().size() > before && lineIndex("TYPE=\"1\"", before) >= 0; },
                kEventWaitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_formB->LoggedIn(); }, kEventWaitMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_formB->LoggedIn(); }, kEventWaitMs));
        }
        // Gone, window and dialog, at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return direct.isNull(); }, kEventWaitMs));
        EXPECT_TRUE(m_formB->Transfers()->AcceptDialogs().empty());
        EXPECT_TRUE(m_formB->Transfers()->DirectReceiveWindows().empty());
        if (!way.signsInAgain) {
            // Another user signs in on that window.
            m_formB->Login("carl", "pw");
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_formB->LoggedIn(); }, kEventWaitMs));
        }
        // The total number of logins grew, so a new session exists before its lines are checked.
        EXPECT_GT(std::count_if(m_server.lines().begin(), m_server.lines().end(),
                                [](const ScriptedServer::Line &line) {
                                    return line.text.find("TYPE=\"1\"") != std::string::npos;
                                }),
                  logins);
        // What the library might still make for the old offer has had its time.
        QTest::qWait(300);
        // None of the lines B wrote since the session ended carries any of these three ITYPE
        // values.
        for (const std::string &line : linesOfB(before)) {
            EXPECT_EQ(line.find("<ITYPE>10</ITYPE>"), std::string::npos) << line;
            EXPECT_EQ(line.find("<ITYPE>3</ITYPE>"), std::string::npos) << line;
            EXPECT_EQ(line.find("<ITYPE>4</ITYPE>"), std::string::npos) << line;
        }
        EXPECT_TRUE(m_formB->Transfers()->AcceptDialogs().empty()) << "no dialog came up late";
    }
}

} // namespace
