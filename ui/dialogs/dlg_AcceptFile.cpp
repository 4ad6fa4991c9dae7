// The accept dialog of an offered file.

#include "ui/dialogs/dlg_AcceptFile.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/runtime/SysUtils.h"
#include "ui/widgets/FileTypeIcon.h"
#include "ui/widgets/PlainToolTip.h"
#include "ui/widgets/PromptService.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

TfrmAcceptFile::TfrmAcceptFile(TLangMod &lang, PromptService &prompt, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt)
{
    setObjectName(QStringLiteral("frmAcceptFile"));
    setFixedSize(282, 170);
    setAttribute(Qt::WA_DeleteOnClose);
    lbl_remoteUser = new QLabel(this);
    lbl_remoteUser->setTextFormat(Qt::PlainText);
    lbl_remoteUser->move(8, 8);
    img_FileType = new QLabel(this);
    img_FileType->setObjectName(QStringLiteral("img_FileType"));
    img_FileType->setGeometry(8, 40, 32, 32);
    lbl_Filename = new QLabel(this);
    lbl_Filename->setTextFormat(Qt::PlainText);
    lbl_Filename->setGeometry(48, 48, 226, 16);
    btn_Save = new QPushButton(this);
    btn_Save->setObjectName(QStringLiteral("btn_Save"));
    btn_Save->setGeometry(104, 109, 75, 25);
    Cancel = new QPushButton(this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(192, 109, 75, 25);
    connect(btn_Save, &QPushButton::clicked, this, &TfrmAcceptFile::btn_SaveClick);
    connect(Cancel, &QPushButton::clicked, this, &TfrmAcceptFile::CancelClick);
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmAcceptFile::applyTexts);
    applyTexts();
}

void TfrmAcceptFile::applyTexts()
{
    setWindowTitle(m_lang.GetText(LangKey::cap_ft_incoming));
    btn_Save->setText(m_lang.GetText(LangKey::btn_ft_save_as));
    Cancel->setText(m_lang.GetText(LangKey::btn_cancel));
    lbl_remoteUser->setText(
        ReplacePlaceholder(m_lang.GetText(LangKey::lbl_remote_user), QStringLiteral("[USER]"), m_remoteUser));
    lbl_remoteUser->adjustSize();
}

void TfrmAcceptFile::Start(const QString &remoteUser, const QString &saveFolder, const QString &fileName)
{
    m_folder = saveFolder;
    m_fileName = fileName;
    m_remoteUser = remoteUser;
    applyTexts();
    img_FileType->setPixmap(FileTypePixmap(fileName, *style(), 32));
    // A long name loses its middle, so that its start and its extension both show; the
    // hint holds all of it.
    lbl_Filename->setText(lbl_Filename->fontMetrics().elidedText(fileName, Qt::ElideMiddle, lbl_Filename->width()));
    lbl_Filename->setToolTip(PlainToolTip(fileName));
    show();
    if (!isActiveWindow())
        QApplication::alert(this);
}

void TfrmAcceptFile::btn_SaveClick()
{
    QString folder = m_folder;
    if (folder.isEmpty())
        folder = QString::fromStdString(FolderToOffer(GetMyDocumentsFolder() + "/My Received Files"));
    // The file dialog waits for the user; the window may be closed meanwhile.
    const QPointer<TfrmAcceptFile> alive(this);
    // No default extension: a name typed without one is saved as typed.
    const QString path =
        m_prompt.saveFileName(this, m_lang.GetText(LangKey::cap_ft_save), folder, m_fileName, QString());
    // An empty answer leaves the dialog for another try.
    if (!alive || !isVisible() || path.isEmpty())
        return;
    m_folder = QFileInfo(path).absolutePath();
    emit fileAccepted(TransID, path);
    close();
}

void TfrmAcceptFile::CancelClick()
{
    emit fileRejected(TransID);
    close();
}
