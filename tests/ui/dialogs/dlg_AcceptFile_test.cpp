// The accept dialog: labels, the save dialog's folder and name, and its two answers.

#include "core/brand/LangMod.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/TempHome.h"
#include "ui/dialogs/dlg_AcceptFile.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The language pack's load result is not asserted here, unlike the other fixtures.
class AcceptFileDialog : public TempHomeTest {
protected:
    AcceptFileDialog() { lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"); }
    TLangMod lang;
    FakePromptService prompt;
};

TEST_F(AcceptFileDialog, SaveAsChoosesThePathAndAnswersOnce)
{
    // A QPointer lets the test delete the dialog through data() at the end.
    QPointer<TfrmAcceptFile> dialog = new TfrmAcceptFile(lang, prompt);
    // TransID is echoed as the first argument of both fileAccepted and fileRejected.
    dialog->TransID = 4;
    QSignalSpy accepted(dialog.data(), &TfrmAcceptFile::fileAccepted);
    // An empty folder argument makes the save dialog suggest "My Received Files" under the
    // documents location, as checked below.
    dialog->Start("<b>bob</b>", QString(), "report.pdf");
    EXPECT_EQ(dialog->RemoteUserLabel().text(), "<b>bob</b> wants to send you a file:");
    // The label uses Qt::PlainText, so the <b> tags are shown as literal characters instead of
    // bold.
    EXPECT_EQ(dialog->RemoteUserLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->FilenameLabel().text(), "report.pdf");

    // Cancelling the save dialog keeps the offer open.
    dialog->btn_SaveClick();
    EXPECT_EQ(accepted.count(), 0);
    const QString received = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/My Received Files";
    // The default folder exists even though the save was cancelled.
    EXPECT_TRUE(std::filesystem::is_directory(received.toStdString()));
    ASSERT_EQ(prompt.saveSuggestions().size(), 1u);
    // The prompt service records each suggestion as "folder|name".
    EXPECT_EQ(prompt.saveSuggestions()[0], received + "|report.pdf");

    // The next save dialog returns this path.
    prompt.chooseFile("/tmp/x/report.pdf");
    dialog->btn_SaveClick();
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted[0][0].toInt(), 4);
    EXPECT_EQ(accepted[0][1].toString(), "/tmp/x/report.pdf");
    // SaveFolder is the directory part of the chosen path.
    EXPECT_EQ(dialog->SaveFolder(), "/tmp/x");
    EXPECT_FALSE(dialog->isVisible());
    delete dialog.data();
}

// Cancel emits fileRejected with the TransID and never opens the save dialog.
TEST_F(AcceptFileDialog, CancelRejects)
{
    auto *dialog = new TfrmAcceptFile(lang, prompt);
    dialog->TransID = 9;
    QSignalSpy rejected(dialog, &TfrmAcceptFile::fileRejected);
    dialog->Start("bob", "/tmp", "a.txt");
    dialog->CancelClick();
    ASSERT_EQ(rejected.count(), 1);
    EXPECT_EQ(rejected[0][0].toInt(), 9);
    EXPECT_TRUE(prompt.saveSuggestions().empty());
    delete dialog;
}

TEST_F(AcceptFileDialog, ALongNameKeepsItsStartAndExtensionAndTheDialogShowsAFilePicture)
{
    auto *dialog = new TfrmAcceptFile(lang, prompt);
    // The name is 56 characters, then 120 'x', then ".pdf", far wider than the label.
    const QString name = QStringLiteral("Quarterly report of the northern region, final version ") + QString(120, 'x')
                         + QStringLiteral(".pdf");
    dialog->Start("bob", "/tmp", name);
    const QLabel &label = dialog->FilenameLabel();
    // The label elides the middle: it keeps the start and the extension, inserts U+2026, and fits
    // within the label's width.
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("Quarterly"))) << label.text().toStdString();
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(".pdf"))) << label.text().toStdString();
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.width());
    // The full name stays in the tooltip and in OfferedName; only the label's text is shortened.
    EXPECT_TRUE(label.toolTip().contains(name));
    EXPECT_EQ(dialog->OfferedName(), name);
    const auto *picture = dialog->findChild<QLabel *>(QStringLiteral("img_FileType"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    // The screenshot directory is created first so that saving the PNG can succeed.
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/accept-file.png"), "PNG"));
    delete dialog;
}

} // namespace
