// The direct-transfer window offscreen, with a test sender on 127.0.0.1.

#include "contacts/transfer/ObjFileTransfer.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_FileTrans.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Keeps the receive folder in memory, so a test can read what the window recorded after Save As.
class FakeReceiveFolder : public FileReceiveFolder {
public:
    std::string ReceiveFolder() const override { return folder; }
    void SetReceiveFolder(const std::string &f) override { folder = f; }
    std::string folder;
};

class FileTransWindow : public TempHomeTest {
protected:
    // Listening on port 0 gets a free port from the system. The probe then closes, and that port
    // becomes the base from which the window searches for its own listening port.
    FileTransWindow()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::AnyIPv4, 0);
        window->SetPortSearchBase(probe.serverPort());
        probe.close();
        offer.uid = 42;
        offer.session = "S1";
        offer.userName = "bob";
        offer.fileName = "a.txt";
        offer.crc = "1234";
        // The size of 10 matches the ten bytes the fake sender writes in the transfer tests.
        offer.size = 10;
        offer.localIp = "127.0.0.1";
        window->Setup(comm, folder, offer, 7, "198.51.100.1");
    }
    // The window is made with new in its initialiser and has no parent, so the fixture deletes it
    // here.
    ~FileTransWindow() override { delete window; }

    FakePromptService prompt;
    ManualScheduler scheduler;
    FakeTransSender comm;
    FakeReceiveFolder folder;
    TfrmFileTrans::Offer offer;
    // Loading the pack in the constructor means the language is ready before the window is built,
    // because lang is declared ahead of window.
    struct PackLanguage : TLangMod {
        PackLanguage() { SetLanguageFile(platform::programDir() + "lang_pack.sib"); }
    } lang;
    // Declared last, so lang, prompt and scheduler are constructed before this initialiser passes
    // them in.
    TfrmFileTrans *window = new TfrmFileTrans(lang, prompt, scheduler);
};

TEST_F(FileTransWindow, SaveAsListensAnswersAndReceives)
{
    EXPECT_EQ(window->lbl_info->text(), "bob wants to send you the file:");
    EXPECT_EQ(window->lbl_filename->text(), "a.txt");
    EXPECT_FALSE(window->FileIcon->pixmap().isNull()) << "the header shows the file type's picture";
    // A port of -1 means nothing is listening yet; listening starts only once Save As is chosen.
    EXPECT_EQ(window->Transfer().ListeningPort(), -1) << "nothing listens before Save As";
    EXPECT_TRUE(comm.sent.empty());

    const std::string target = m_home.path() + "a.txt";
    // Queues the path that the fake save dialog will return.
    prompt.chooseFile(QString::fromStdString(target));
    window->btn_saveClick();
    ASSERT_EQ(prompt.saveSuggestions().size(), 1u);
    // Each suggestion is recorded as folder and file name joined by "|". The default folder ends
    // in the 7 that was passed to Setup.
    EXPECT_TRUE(prompt.saveSuggestions()[0].endsWith("/Zelvo/My Received Files/7/|a.txt"))
        << prompt.saveSuggestions()[0].toStdString();
    // The folder is recorded without its trailing slash.
    EXPECT_EQ(folder.folder + "/", m_home.path());
    const int port = window->Transfer().ListeningPort();
    ASSERT_GT(port, 0);
    const std::string accept = comm.takeOne();
    // The acceptance carries the offer's UID and the port the window now listens on.
    EXPECT_NE(accept.find("<UID>42</UID><ITYPE>3</ITYPE>"), std::string::npos) << accept;
    EXPECT_NE(accept.find("<PORT>" + std::to_string(port) + "</PORT>"), std::string::npos) << accept;
    EXPECT_EQ(window->btn_cancel->text(), "Abort");
    EXPECT_FALSE(window->btn_save->isEnabled());

    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
    // The socket plays the peer: a name line, a size line of 10, then exactly ten bytes.
    sender.write("a.txt\r\n10\r\n0123456789");
    QByteArray answer;
    // Reading goes on until ten bytes arrive, which is the length of "+OK RCVD\r\n".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            answer += sender.readAll();
            return answer.size() >= 10;
        },
        kEventWaitMs));
    EXPECT_EQ(answer, "+OK RCVD\r\n");
    EXPECT_EQ(window->lbl_prog_info->text(), "Done");
    EXPECT_EQ(window->btn_save->text(), "Open...");
    EXPECT_TRUE(window->btn_save->isEnabled());
    EXPECT_EQ(window->btn_cancel->text(), "Done");
    EXPECT_FALSE(window->Running());
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0123456789");
}

// Before any data: the byte line says none of the size arrived, and the window, restored
// from the task bar, sits in the middle of the screen.
TEST_F(FileTransWindow, BeforeAnyDataTheByteLineShowsNoneArrivedAndTheWindowIsCentred)
{
    EXPECT_EQ(window->lbl_prog->text(), "Bytes transferred: 0 of 10");
    EXPECT_EQ(window->ProgGauge->value(), 0);
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Within the width of a frame, which the window does not know before it is shown.
    const QPoint middle = screen->availableGeometry().center();
    const QPoint centre = window->frameGeometry().center();
    // The centres may differ by up to 10 pixels in Manhattan distance, which leaves room for the
    // frame.
    EXPECT_LE((centre - middle).manhattanLength(), 10) << centre.x() << "," << centre.y();

    // In the language the user switches to.
    lang.SetActiveLanguage(TLangMod::kSwedish);
    // Switching language rewrites the label at once, filling [TRANSFERRED] with 0 and [SIZE] with
    // 10.
    EXPECT_EQ(window->lbl_prog->text(), lang.GetText("lbl_ft_bytes")
                                            .replace(QStringLiteral("[TRANSFERRED]"), QStringLiteral("0"))
                                            .replace(QStringLiteral("[SIZE]"), QStringLiteral("10")));
    lang.SetActiveLanguage(TLangMod::kEnglish);
}

// "Save As..." opens its dialog on the home folder when the default folder cannot be made.
TEST_F(FileTransWindow, SaveAsOpensOnTheHomeFolderWhenTheDefaultFolderCannotBeMade)
{
    // A file where the folder should go.
    const std::string documents = platform::documentsDir();
    std::filesystem::create_directories(documents);
    // A plain file named where the default folder should be means the folder cannot be created, so
    // the suggestion falls back to the home folder.
    std::ofstream(documents + "Zelvo") << "in the way";
    window->btn_saveClick();
    ASSERT_EQ(prompt.saveSuggestions().size(), 1u);
    EXPECT_EQ(prompt.saveSuggestions()[0], QString::fromStdString(platform::homeDir()) + "|a.txt");
    // No path was queued for the fake save dialog, so nothing is accepted and the offer is still
    // waiting.
    EXPECT_TRUE(comm.sent.empty());
    EXPECT_TRUE(window->WaitingForAnswer());
}

// The session the offer came in ends: an offer nobody answered goes without a word to
// its sender; an accepted one goes on.
TEST_F(FileTransWindow, TheSessionsEndClosesAnUnansweredOfferSilentlyAndLeavesAnAcceptedOne)
{
    TfrmFileTrans waiting(lang, prompt, scheduler);
    waiting.Setup(comm, folder, offer, 7, "");
    waiting.show();
    int answered = 0;
    QObject::connect(&waiting, &TfrmFileTrans::offerAnswered, [&] { ++answered; });
    // Ending the session hides the unanswered window and emits offerAnswered once, sending nothing
    // and showing no box.
    waiting.EndWithSession();
    EXPECT_FALSE(waiting.isVisible());
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(comm.sent.empty());
    EXPECT_TRUE(prompt.boxes().empty());

    prompt.chooseFile(QString::fromStdString(m_home.path() + "a.txt"));
    window->btn_saveClick();
    EXPECT_NE(comm.takeOne().find("<ITYPE>3</ITYPE>"), std::string::npos);
    window->show();
    // After acceptance, the end of the session leaves the window visible and still listening.
    window->EndWithSession();
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(window->Transfer().ListeningPort(), 0);
    EXPECT_TRUE(comm.sent.empty());
}

TEST_F(FileTransWindow, DeclineAndCloseQuestion)
{
    TObjEvent other(5002);
    other.AddTag("SESSION", "S2");
    // An event for another session leaves the status unchanged; only the one tagged S1 marks this
    // offer declined.
    window->HandleEvent(other);
    EXPECT_EQ(window->lbl_prog_info->text(), "Waiting to connect...");
    TObjEvent mine(5002);
    mine.AddTag("SESSION", "S1");
    window->HandleEvent(mine);
    EXPECT_EQ(window->lbl_prog_info->text(), "Request was declined");

    // The offer counts as running: closing asks, and No keeps the window.
    window->show();
    // Answering No to the close question keeps the window open.
    prompt.answer(PromptService::Answer::No);
    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].text, "Closing this window will end the current transfer, close window?");

    // Cancel closes without asking and sends the decline, with the offer's UID and its encoded
    // session.
    window->btn_cancelClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(comm.takeOne(), "<TRANS TYPE=\"150\"><UID>42</UID><ITYPE>4</ITYPE><SESSION>" + std::string("UzE=")
                                  + "</SESSION></TRANS>");
    EXPECT_FALSE(window->WaitingForAnswer());

    // Yes to the question closes an offer declined as well.
    TfrmFileTrans second(lang, prompt, scheduler);
    second.Setup(comm, folder, offer, 7, "");
    second.show();
    // Holding the box keeps the question open, so the test can see the window stay visible until
    // Yes is given.
    prompt.holdBoxes(true);
    second.close();
    EXPECT_TRUE(second.isVisible());
    ASSERT_TRUE(prompt.answerHeld(PromptService::Answer::Yes));
    EXPECT_FALSE(second.isVisible());
    EXPECT_NE(comm.takeOne().find("<ITYPE>4</ITYPE>"), std::string::npos);
}

TEST_F(FileTransWindow, QuittingClosesWithoutAskingDecliningAWaitingOfferOrEndingATransfer)
{
    // An offer nobody answered: declined, closed, nothing asked.
    TfrmFileTrans waiting(lang, prompt, scheduler);
    waiting.Setup(comm, folder, offer, 7, "");
    waiting.show();
    int answered = 0;
    QObject::connect(&waiting, &TfrmFileTrans::offerAnswered, [&] { ++answered; });
    // On quit, an unanswered offer is declined and closed without a question, and offerAnswered
    // fires once.
    waiting.EndForQuit();
    EXPECT_FALSE(waiting.isVisible());
    EXPECT_NE(comm.takeOne().find("<ITYPE>4</ITYPE>"), std::string::npos);
    EXPECT_EQ(answered, 1);

    // A transfer under way: it stops, its partial file goes, and no decline follows the
    // acceptance.
    const std::string target = m_home.path() + "a.txt";
    prompt.chooseFile(QString::fromStdString(target));
    window->btn_saveClick();
    EXPECT_NE(comm.takeOne().find("<ITYPE>3</ITYPE>"), std::string::npos);
    window->show();
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(window->Transfer().ListeningPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
    // Only five of the ten bytes are sent, and the wait for a gauge value of 5 makes sure the
    // transfer is under way when quit arrives.
    sender.write("a.txt\r\n10\r\n01234");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ProgGauge->value() == 5; }, kEventWaitMs));
    window->EndForQuit();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompt.boxes().empty());
    EXPECT_TRUE(comm.sent.empty());
    // Quitting drops the connection, which the peer sees as the socket going unconnected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sender.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
    EXPECT_FALSE(std::filesystem::exists(target));
    // rfind with a start of 0 tests whether a name begins with ".recv.".
    for (const auto &entry : std::filesystem::directory_iterator(m_home.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".recv.", 0), 0u) << "a partial file stayed";
}

} // namespace
