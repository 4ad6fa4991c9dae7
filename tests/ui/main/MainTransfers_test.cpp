// The main window's file transfers: the page and its toggle, rows, the accept dialog
// and the boxes of failed sends.

#include "contacts/transfer/ObjFileTransfer.h"
#include "core/protocol/ObjEventQue.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/dialogs/dlg_FileTrans.h"
#include "ui/widgets/FileTransView.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

namespace {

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
    auto dialogs = form.findChildren<TfrmAcceptFile *>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->TransID, 2);
    EXPECT_EQ(dialogs[0]->FilenameLabel().text(), "report.pdf");
    EXPECT_TRUE(dialogs[0]->RemoteUserLabel().text().contains("bob (\"alice\")"));
    dialogs[0]->CancelClick(); // the offer is gone: nothing happens
}

// A direct file offer (ITYPE 2) as the router hands it over.
TObjEvent directOffer(const std::string &uid, const std::string &session, const std::string &size)
{
    TObjEvent event(70);
    event.LoadXml("<TRANS TYPE=\"150\"><UID>" + uid + "</UID><ITYPE>2</ITYPE><SESSION>" + StrToBase64(session)
                  + "</SESSION><FTYPE>0</FTYPE><UNAME>" + StrToBase64("bob") + "</UNAME><PORT>1</PORT><CRC>"
                  + StrToBase64("12") + "</CRC><NAME>" + StrToBase64("C:\\docs\\a.txt") + "</NAME><SIZE>" + size
                  + "</SIZE></TRANS>");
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
    auto dialogs = form.findChildren<TfrmAcceptFile *>();
    ASSERT_EQ(dialogs.size(), 1);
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

} // namespace
