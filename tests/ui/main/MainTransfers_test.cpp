// The main window's file transfers: the page and its toggle, rows, the accept dialog
// and the boxes of failed sends.

#include "tests/ui/main/MainFormFixture.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/widgets/FileTransView.h"

#include <QAction>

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

TEST_F(MainFormTest, AFileThatCannotBeSentGetsItsBox)
{
    TMainForm &form = start();
    form.Transfers()->SendFile(5, "/nonexistent/file.txt", "bob");
    ASSERT_FALSE(m_prompt.boxes().empty());
    EXPECT_TRUE(m_prompt.boxes().back().text.contains("/nonexistent/file.txt"));
    EXPECT_EQ(form.Transfers()->View().RowCount(), 0);
}

TEST_F(MainFormTest, AnOfferOpensTheAcceptDialog)
{
    TMainForm &form = start();
    form.Transfers()->ShowAcceptFile(2, "bob", "report.pdf");
    auto dialogs = form.findChildren<TfrmAcceptFile *>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->TransID, 2);
    EXPECT_EQ(dialogs[0]->FilenameLabel().text(), "report.pdf");
    dialogs[0]->CancelClick(); // the offer is gone: nothing happens
}

} // namespace
