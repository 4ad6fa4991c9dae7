// The main window's file transfers: the page and its toggle, rows, the accept dialog
// and the boxes of failed sends; the save dialogs of both kinds of offer, and the direct
// receive windows at the session's end.

#include "contacts/transfer/ObjFileTransfer.h"
#include "core/protocol/ObjEventQue.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/dialogs/dlg_FileTrans.h"
#include "ui/widgets/FileTransView.h"

#include "platform/FileIo.h"
#include "tests/support/FreePorts.h"
#include "tests/support/KilledWriter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST_F(MainFormTest, TransfersFillTheirPageAndFollowTheToggle)
{
    TMainForm &form = start();
    TMainTransfers *transfers = form.Transfers();
    ASSERT_NE(transfers, nullptr);
    auto *pages = form.findChild<QTabWidget *>("PageParent");
    auto *page = form.findChild<QWidget *>("tab_filetransfers");
    ASSERT_TRUE(pages && page);
    EXPECT_EQ(form.findChild<TFileTransView *>("ftv_FileTransfers"), &transfers->View());
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(page)));

    transfers->AddTransferRow("bob", "/tmp/a.txt", 3, false, 10);
    transfers->ShowFileTransfersTab();
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(page)));
    // The row shows the file type's picture also where the desktop has no icon theme, as
    // the offscreen platform of the tests has none.
    EXPECT_FALSE(transfers->View().FindTransferRow(3)->Icon().pixmap().isNull());
    EXPECT_EQ(pages->currentWidget(), page);
    auto *toggle = form.findChild<QAction *>("mnu_FileTransfers");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    toggle->setChecked(false);
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(page)));
    transfers->SetTransferProgress(3, 5);
    EXPECT_EQ(transfers->View().FindTransferRow(3)->BytesTransferred(), 5);
}

TEST_F(MainFormTest, AfterLoginSendingIsNotOfferedAndThePageComesWithATransfer)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    auto *toggle = form.findChild<QAction *>("mnu_FileTransfers");
    auto *sendFile = form.findChild<QAction *>("pop_file");
    ASSERT_TRUE(toggle && sendFile);
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_FALSE(sendFile->isVisible());
    EXPECT_FALSE(tabVisible("tab_filetransfers"));
    form.Transfers()->AddTransferRow("bob", "/tmp/a.txt", 3, true, 10);
    form.Transfers()->ShowFileTransfersTab();
    EXPECT_TRUE(tabVisible("tab_filetransfers"));
    EXPECT_FALSE(toggle->isVisible());
}

TEST_F(MainFormTest, AFileThatCannotBeSentGetsItsBox)
{
    TMainForm &form = start();
    // A FIFO is no file to send, and opening it must not wait for a writer.
    const std::string fifo = m_home.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {std::string("/nonexistent/file.txt"), fifo}) {
        form.Transfers()->SendFile(5, QString::fromStdString(path), "bob");
        ASSERT_FALSE(m_prompt.boxes().empty());
        EXPECT_TRUE(m_prompt.boxes().back().text.contains(QString::fromStdString(path)));
        EXPECT_EQ(form.Transfers()->View().RowCount(), 0);
    }
}

TEST_F(MainFormTest, AnOfferOpensTheAcceptDialog)
{
    TMainForm &form = start();
    TMainTransfers &transfers = *form.Transfers();
    transfers.SetUserNameLookup([](int32_t uid) { return uid == 42 ? QStringLiteral("bob") : QString(); });
    // The sender is who the service says sent it; the peer's own claim shows only where
    // it differs.
    const struct {
        int32_t uid;
        const char *claimed;
        QString shown;
    } senders[] = {
        {42, "bob", "bob"},          {42, "BOB", "bob"}, {42, "", "bob"}, {42, "alice", "bob (\"alice\")"},
        {77, "bob", "77 (\"bob\")"},
    };
    for (const auto &sender : senders)
        EXPECT_EQ(transfers.SenderText(sender.uid, sender.claimed), sender.shown) << sender.claimed;

    transfers.ShowAcceptFile(2, 42, "alice", "report.pdf");
    auto dialogs = transfers.AcceptDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->TransID, 2);
    // A window of its own: no owner to be minimised with, its own task-bar entry, in the
    // middle of the screen; the registry knows it by its transfer.
    EXPECT_EQ(dialogs[0]->parentWidget(), nullptr);
    ASSERT_NE(dialogs[0]->windowHandle(), nullptr);
    EXPECT_EQ(dialogs[0]->windowHandle()->transientParent(), nullptr);
    const QPoint middle = dialogs[0]->screen()->availableGeometry().center();
    EXPECT_LE((dialogs[0]->frameGeometry().center() - middle).manhattanLength(), 2);
    EXPECT_EQ(form.DialogRegistry().Find(TfrmAcceptFile::kDialogKind, 2), dialogs[0]);
    EXPECT_EQ(dialogs[0]->FilenameLabel().text(), "report.pdf");
    EXPECT_TRUE(dialogs[0]->RemoteUserLabel().text().contains("bob (\"alice\")"));
    dialogs[0]->CancelClick(); // the offer is gone: nothing happens
}

// The same as the router hands it over.
TObjEvent directOffer(const std::string &uid, const std::string &session, const std::string &size,
                      const std::string &name = "C:\\docs\\a.txt")
{
    TObjEvent event(70);
    event.LoadXml(directOfferLine(uid, session, size, name));
    return event;
}

TEST_F(MainFormTest, DirectOffersOpenAReceiveWindowThatStartsInTheLastSaveFolder)
{
    TMainForm &form = start();
    ClientTransferSink *sink = form.TransferSink();
    ASSERT_NE(sink, nullptr);
    TMainTransfers &transfers = *form.Transfers();
    transfers.SetDirectPortBase(31800);

    // Offers without sender or session, or with a negative size, open nothing.
    for (const TObjEvent &bad :
         {directOffer("0", "S1", "10"), directOffer("42", "", "10"), directOffer("42", "S1", "-1")})
        sink->DirectFileOffer(bad);
    EXPECT_TRUE(transfers.DirectReceiveWindows().empty());

    const std::string folder = m_home.path() + "received";
    m_settings->SetLastSaveFolder(folder);
    sink->DirectFileOffer(directOffer("42", "S1", "10"));
    ASSERT_EQ(transfers.DirectReceiveWindows().size(), 1u);
    TfrmFileTrans *window = transfers.DirectReceiveWindows()[0];
    EXPECT_EQ(window->lbl_info->text(), "bob wants to send you the file:");
    EXPECT_EQ(window->lbl_filename->text(), "a.txt");

    // Its listener hears the decline of its own session only.
    for (const char *session : {"S2", "S1"}) {
        auto declined = std::make_unique<TObjEvent>(5002);
        declined->AddTag("SESSION", session);
        m_comm->EventQue().Post(std::move(declined));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->lbl_prog_info->text() == "Request was declined"; }, kEventWaitMs));

    // "Save As..." starts in the folder the settings remember and remembers the new one.
    const std::string elsewhere = m_home.path() + "elsewhere/";
    m_prompt.chooseFile(QString::fromStdString(elsewhere + "a.txt"));
    window->btn_saveClick();
    ASSERT_FALSE(m_prompt.saveSuggestions().empty());
    EXPECT_EQ(m_prompt.saveSuggestions().back(), QString::fromStdString(folder + "|a.txt"));
    EXPECT_EQ(m_settings->GetLastSaveFolder() + "/", elsewhere);
    EXPECT_GE(window->Transfer().ListeningPort(), 31800);

    // Closed by its own button, the window goes with its listener.
    window->btn_cancelClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return transfers.DirectReceiveWindows().empty(); }, kEventWaitMs));
    auto late = std::make_unique<TObjEvent>(5002);
    late->AddTag("SESSION", "S1");
    m_comm->EventQue().Post(std::move(late));
    QTest::qWait(20);

    // Windows still open when the hub goes are closed with it.
    sink->DirectFileOffer(directOffer("42", "S3", "0"));
    QPointer<TfrmFileTrans> open = transfers.DirectReceiveWindows().at(0);
    m_form.reset();
    EXPECT_TRUE(open.isNull());
}

TEST_F(MainFormTest, TheAcceptDialogAndSendingUseTheRememberedFolders)
{
    TMainForm &form = start();
    m_settings->SetLastSaveFolder(m_home.path() + "saved");
    form.Transfers()->ShowAcceptFile(2, 5, "bob", "report.pdf");
    auto dialogs = form.Transfers()->AcceptDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->SaveFolder(), QString::fromStdString(m_home.path() + "saved"));
    m_prompt.chooseFile(QString::fromStdString(m_home.path() + "other/report.pdf"));
    dialogs[0]->btn_SaveClick();
    EXPECT_EQ(m_settings->GetLastSaveFolder(), m_home.path() + "other");

    // Sending: cancelled, nothing changes; chosen, the folder is kept and the page shown.
    EXPECT_FALSE(form.Transfers()->SendFile(5, "bob"));
    EXPECT_EQ(m_settings->GetLastSendFolder(), "");
    EXPECT_FALSE(tabVisible("tab_filetransfers"));
    const std::string file = m_home.path() + "out/missing.txt";
    m_prompt.chooseFile(QString::fromStdString(file));
    EXPECT_TRUE(form.Transfers()->SendFile(5, "bob"));
    EXPECT_EQ(m_settings->GetLastSendFolder(), m_home.path() + "out");
    EXPECT_TRUE(tabVisible("tab_filetransfers"));
    ASSERT_FALSE(m_prompt.boxes().empty()); // the file does not exist
    EXPECT_TRUE(m_prompt.boxes().back().text.contains("missing.txt"));
}

TEST_F(MainFormTest, ADirectOfferKeepsItsNonAsciiNameFromTheWireToTheSavedFile)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    TMainTransfers &transfers = *form.Transfers();
    transfers.SetDirectPortBase(FreePortsBelowEphemeralRange());
    const std::string folder = m_home.path() + "bilder";
    fs::create_directories(folder);
    m_settings->SetLastSaveFolder(folder);
    // Offered names are the Base64 of their bytes: UTF-8 from some clients, Latin-1 from
    // others. Both are shown and saved in UTF-8.
    const struct {
        std::string offered;
        std::string name;
    } offers[] = {
        {"C:\\bilder\\semesterbild \xC3\xA5\xC3\xA4\xC3\xB6.jpg", "semesterbild \xC3\xA5\xC3\xA4\xC3\xB6.jpg"},
        {"C:\\bilder\\s\xE4ng.jpg", "s\xC3\xA4ng.jpg"},
    };
    TfrmFileTrans *window = nullptr;
    for (size_t i = 0; i < std::size(offers); ++i) {
        const std::string &name = offers[i].name;
        SCOPED_TRACE(name);
        const std::string session = "S" + std::to_string(i + 1);
        const std::string data = "JPEG bytes of a holiday, " + std::to_string(i);
        m_server.sendLine(directOfferLine("42", session, std::to_string(data.size()), offers[i].offered));
        ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.DirectReceiveWindows().size() == i + 1; }, kEventWaitMs));
        window = transfers.DirectReceiveWindows()[i];
        EXPECT_EQ(window->lbl_filename->text(), QString::fromUtf8(name));

        // Saved under the name the save dialog was given.
        window->btn_saveClick(); // the user cancels the save dialog first
        ASSERT_EQ(m_prompt.saveSuggestions().size(), 2 * i + 1);
        const QString suggestion = m_prompt.saveSuggestions().back();
        EXPECT_EQ(suggestion, QString::fromStdString(folder) + QStringLiteral("|") + QString::fromUtf8(name));
        m_prompt.chooseFile(QString::fromStdString(folder + "/") + suggestion.section(QLatin1Char('|'), 1));
        const size_t before = m_server.lines().size();
        window->btn_saveClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<ITYPE>3</ITYPE>", before) >= 0; }, kEventWaitMs));
        const std::string accept = m_server.line(static_cast<size_t>(lineIndex("<ITYPE>3</ITYPE>", before)));
        const size_t portAt = accept.find("<PORT>") + 6;
        const int port = std::stoi(accept.substr(portAt, accept.find('<', portAt) - portAt));

        // The sender connects from the address it offered and sends its name line, the
        // size and the bytes.
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(sender.waitForConnected(30000));
        const std::string nameLine = offers[i].offered.substr(offers[i].offered.rfind('\\') + 1);
        sender.write(QByteArray::fromStdString(nameLine + "\r\n" + std::to_string(data.size()) + "\r\n" + data));
        QByteArray answer;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                answer += sender.readAll();
                return answer.endsWith("\r\n");
            },
            30000));
        EXPECT_EQ(answer, "+OK RCVD\r\n");
        EXPECT_EQ(platform::readFile(folder + "/" + name).value_or(""), data);
        EXPECT_EQ(window->lbl_prog_info->text(), "Done");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "the two files alone";
    EXPECT_LT(lineIndex("<ITYPE>4</ITYPE>"), 0) << "no offer was declined";
    // The next start cleans up in that folder.
    EXPECT_EQ(m_settings->GetReceivingFolder(), folder);

    const QString pictures = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(pictures);
    EXPECT_TRUE(window->grab().save(pictures + QStringLiteral("/direct-offer-received.png"), "PNG"));
}

TEST_F(MainFormTest, DirectOffersBeyondTheLimitsOfWaitingOffersAreDeclined)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    TMainTransfers &transfers = *form.Transfers();
    const auto declines = [&] {
        int count = 0;
        for (const ScriptedServer::Line &line : m_server.lines())
            count += line.text.find("<ITYPE>4</ITYPE>") != std::string::npos;
        return count;
    };

    // Thirty from one user: three wait for an answer, the others are declined.
    for (int n = 1; n <= 30; ++n)
        m_server.sendLine(directOfferLine("42", "S" + std::to_string(n), "10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return declines() == 27; }, 30000));
    EXPECT_EQ(transfers.DirectReceiveWindows().size(), 3u);
    for (int n = 4; n <= 30; ++n)
        EXPECT_GE(lineIndex(declineLine("42", "S" + std::to_string(n))), 0) << n;

    // Ten in all: seven more users get a window each, the eighth a decline.
    for (int uid = 50; uid < 58; ++uid)
        m_server.sendLine(directOfferLine(std::to_string(uid), "U" + std::to_string(uid), "10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return declines() == 28; }, kEventWaitMs));
    EXPECT_GE(lineIndex(declineLine("57", "U57")), 0);
    EXPECT_EQ(transfers.DirectReceiveWindows().size(), 10u);

    // An answered offer waits no longer: the user declines one of the first user's, and
    // that user's next offer gets its window.
    TfrmFileTrans *first = transfers.DirectReceiveWindows()[0];
    first->btn_cancelClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return declines() == 29; }, kEventWaitMs));
    m_server.sendLine(directOfferLine("42", "S31", "10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.DirectReceiveWindows().size() == 10; }, kEventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto windows = transfers.DirectReceiveWindows();
            return std::any_of(windows.begin(), windows.end(), [](TfrmFileTrans *w) { return w->Session() == "S31"; });
        },
        kEventWaitMs));
    EXPECT_EQ(declines(), 29);
}

TEST_F(MainFormTest, AStartRemovesWhatAKilledReceiveLeftInItsFolder)
{
    const std::string folder = m_home.path() + "received/";
    fs::create_directories(folder);
    {
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        TObjPersistent(store).SetReceivingFolder(folder);
    }
    // A receive killed while it wrote its partial file.
    ASSERT_TRUE(killWriterWhen(
        [&] {
            std::string partial;
            const int fd = platform::makePartialFile(folder + "photo.jpg", partial);
            (void)platform::writeAll(fd, "half a photo", 12);
            ::pause();
        },
        [&] {
            for (const auto &entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind(".recv.photo.jpg.", 0) == 0)
                    return fs::file_size(entry.path()) == 12;
            return false;
        }));
    // Beside it, the user's own files, one of them named like ours but not made by us, and
    // a link of our pattern to a file elsewhere.
    const std::string outside = m_home.path() + "outside.jpg";
    for (const std::string &path : {folder + "photo.jpg", folder + ".recv.notes", outside})
        std::ofstream(path) << "kept";
    fs::create_symlink(outside, folder + ".recv.link.jpg.Ab12Cd");

    start();
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".recv.link.jpg.Ab12Cd", ".recv.notes", "photo.jpg"}));
    EXPECT_EQ(platform::readFile(outside).value_or(""), "kept");
}

// The save dialogs as the user meets them, the real ones: a name typed without an
// extension takes the offered file's in a direct receive's window, and stays as typed in
// the accept dialog of a peer-to-peer offer.
TEST_F(MainFormTest, ANameTypedWithoutExtensionTakesTheOfferedOneInADirectReceive)
{
    QtPromptService realPrompt;
    m_windowPrompt = &realPrompt;
    TMainForm &form = start();
    TMainTransfers &transfers = *form.Transfers();
    transfers.SetDirectPortBase(FreePortsBelowEphemeralRange());
    const std::string folder = m_home.path() + "received";
    fs::create_directories(folder);
    m_settings->SetLastSaveFolder(folder);
    const auto typeIntoSaveDialog = [](const QString &name) {
        QTimer::singleShot(0, [name] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) {
                    dialog->selectFile(name);
                    static_cast<QDialog *>(dialog)->accept();
                }
        });
    };
    const struct {
        const char *typed;
        const char *saved;
    } direct[] = {{"mine", "mine.pdf"}, {"mine.txt", "mine.txt"}, {"archive", "archive.gz"}};
    int n = 0;
    for (const auto &c : direct) {
        SCOPED_TRACE(c.typed);
        const std::string session = "S" + std::to_string(++n);
        form.TransferSink()->DirectFileOffer(
            directOffer("42", session, "10", n == 3 ? "C:\\docs\\backup.tar.gz" : "C:\\docs\\report.pdf"));
        ASSERT_EQ(transfers.DirectReceiveWindows().size(), static_cast<size_t>(n));
        TfrmFileTrans *window = transfers.DirectReceiveWindows().back();
        typeIntoSaveDialog(QString::fromLatin1(c.typed));
        window->btn_saveClick();
        EXPECT_EQ(window->Transfer().SaveToFile, folder + "/" + c.saved);
    }

    transfers.ShowAcceptFile(5, 42, "bob", "report.pdf");
    ASSERT_EQ(transfers.AcceptDialogs().size(), 1u);
    TfrmAcceptFile *dialog = transfers.AcceptDialogs()[0];
    QSignalSpy accepted(dialog, &TfrmAcceptFile::fileAccepted);
    typeIntoSaveDialog(QStringLiteral("mine"));
    dialog->btn_SaveClick();
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0][1].toString(), QString::fromStdString(folder + "/mine"));
}

// A direct receive finished before the session ends goes with it, so that the next
// session (of another user, or the same one) is offered nothing of the last user's
// files; one still under way finishes on its own link and then goes.
TEST_F(MainFormTest, AFinishedDirectReceiveGoesWithItsSessionAndOneUnderWayOnceItEnds)
{
    answerLogins();
    TMainForm &form = start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    TMainTransfers &transfers = *form.Transfers();
    transfers.SetDirectPortBase(FreePortsBelowEphemeralRange());
    const std::string folder = m_home.path() + "received/";
    fs::create_directories(folder);
    const std::string data = "0123456789";
    // Offers, accepts and connects as the sender; the sender writes its lines and the
    // first count bytes.
    int offers = 0;
    const auto receive = [&](QTcpSocket &sender, const std::string &name, size_t count) -> QPointer<TfrmFileTrans> {
        const std::string session = "R" + std::to_string(++offers);
        const size_t from = m_server.lines().size();
        const size_t open = transfers.DirectReceiveWindows().size();
        m_server.sendLine(directOfferLine("42", session, std::to_string(data.size()), "C:\\" + name));
        if (!QTest::qWaitFor([&] { return transfers.DirectReceiveWindows().size() == open + 1; }, kEventWaitMs))
            return nullptr;
        QPointer<TfrmFileTrans> window = transfers.DirectReceiveWindows().back();
        m_prompt.chooseFile(QString::fromStdString(folder + name));
        window->btn_saveClick();
        if (!QTest::qWaitFor([&] { return lineIndex("<ITYPE>3</ITYPE>", from) >= 0; }, kEventWaitMs))
            return nullptr;
        const std::string accept = m_server.line(static_cast<size_t>(lineIndex("<ITYPE>3</ITYPE>", from)));
        const size_t portAt = accept.find("<PORT>") + 6;
        sender.connectToHost(QHostAddress::LocalHost,
                             static_cast<quint16>(std::stoi(accept.substr(portAt, accept.find('<', portAt) - portAt))));
        if (!sender.waitForConnected(30000))
            return nullptr;
        sender.write(
            QByteArray::fromStdString(name + "\r\n" + std::to_string(data.size()) + "\r\n" + data.substr(0, count)));
        return window;
    };
    const auto confirmed = [](QTcpSocket &sender) {
        QByteArray answer;
        return QTest::qWaitFor(
                   [&] {
                       answer += sender.readAll();
                       return answer.endsWith("\r\n");
                   },
                   30000)
               && answer == "+OK RCVD\r\n";
    };
    const struct {
        const char *how;
        std::function<void()> end;
    } ends[] = {
        {"switch user",
         [&] {
             m_prompt.answer(PromptService::Answer::Yes);
             child<QAction>("mnu_switchuser")->trigger();
         }},
        {"a new hello", [&] { m_server.sendLine(helloLine()); }},
    };
    int n = 0;
    for (const auto &end : ends) {
        SCOPED_TRACE(end.how);
        ASSERT_TRUE(waitLoggedIn());
        const std::string done = "done" + std::to_string(++n) + ".txt";
        const std::string running = "running" + std::to_string(n) + ".txt";
        QTcpSocket first;
        const QPointer<TfrmFileTrans> finished = receive(first, done, data.size());
        ASSERT_NE(finished, nullptr);
        ASSERT_TRUE(confirmed(first));
        ASSERT_EQ(finished->lbl_prog_info->text(), "Done");
        ASSERT_EQ(finished->btn_save->text(), "Open...");
        QTcpSocket second;
        const QPointer<TfrmFileTrans> underWay = receive(second, running, 4);
        ASSERT_NE(underWay, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return underWay->ProgGauge->value() == 4; }, kEventWaitMs));

        const size_t before = m_server.lines().size();
        end.end();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !m_form->LoggedIn() || lineIndex("TYPE=\"1\"", before) >= 0; }, kEventWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.isNull(); }, kEventWaitMs))
            << "the finished receive's window outlived its session";
        EXPECT_FALSE(underWay.isNull());
        // The receive under way finishes on its link; its window then goes.
        second.write(QByteArray::fromStdString(data.substr(4)));
        EXPECT_TRUE(confirmed(second));
        EXPECT_EQ(platform::readFile(folder + running).value_or(""), data);
        EXPECT_TRUE(QTest::qWaitFor([&] { return underWay.isNull(); }, kEventWaitMs));
        EXPECT_TRUE(transfers.DirectReceiveWindows().empty());
        if (!m_form->LoggedIn())
            m_form->Login("anna", "pw");
    }
}

} // namespace
