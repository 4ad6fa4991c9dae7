// The main window's file transfers: page, toggle, accept dialog and the host calls.

#include "ui/main/MainTransfers.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/widgets/FileTransView.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QLayout>
#include <QTabWidget>

TMainTransfers::TMainTransfers(QObject *window, TLangMod &lang, PromptService &prompt, TObjComm &comm,
                               QTabWidget &pages, QWidget &page, QAction &toggle, std::unique_ptr<KvLibrary> library)
    : m_lang(lang), m_prompt(prompt), m_comm(comm), m_pages(pages), m_page(page), m_toggle(toggle),
      m_window(qobject_cast<QWidget *>(window))
{
    // The page's placeholder list gives way to the transfer view.
    if (QWidget *old = m_page.findChild<QWidget *>(QStringLiteral("ftv_FileTransfers")))
        delete old;
    m_view = new TFileTransView(m_lang, &m_page);
    m_view->setObjectName(QStringLiteral("ftv_FileTransfers"));
    m_view->setFrameShape(QFrame::NoFrame);
    if (m_page.layout())
        m_page.layout()->addWidget(m_view);

    // Made before login: no user id and no STUN server yet, and only host candidates are
    // used, so the library keeps these.
    m_transfers = std::make_unique<TObjFileTransfers>(library ? std::move(library) : MakeKelvarinLibrary(), window,
                                                      *this, "-1", "", 0);
    m_transfers->Kelvarin().SetSignallingComm(&m_comm);

    QObject::connect(m_view, &TFileTransView::transferCancelRequested, m_view,
                     [this](int32_t id) { m_transfers->CancelTransfer(id); });
    QObject::connect(m_view, &TFileTransView::openRequested, m_view, [this](int32_t id, const QString &file) {
        m_transfers->OpenTransferFile(id, file.toStdString());
    });
    QObject::connect(m_view, &TFileTransView::removeRequested, m_view,
                     [this](int32_t id) { m_transfers->RemoveTransfer(id); });
    m_toggle.setCheckable(true);
    QObject::connect(&m_toggle, &QAction::toggled, m_view, [this](bool on) { setPageShown(on); });
    setPageShown(false);
}

TMainTransfers::~TMainTransfers()
{
    // The library stops before the view it reports to goes.
    m_transfers.reset();
}

void TMainTransfers::SendFile(int32_t contactId, const QString &path, const QString &contactUserName)
{
    std::string error;
    if (m_transfers->SendFile(m_comm.Alias(), contactId, path.toStdString(), contactUserName.toLatin1().toStdString(),
                              &error))
        return;
    QString text =
        ReplacePlaceholder(m_lang.GetText(LangKey::info_file_send_failed), QStringLiteral("[FILENAME]"), path);
    text = ReplacePlaceholder(text, QStringLiteral("[MESSAGE]"), QString::fromLocal8Bit(error.c_str()));
    m_prompt.show(m_window, PromptService::Kind::Error, QString(), text, PromptService::Buttons::Ok);
}

void TMainTransfers::HandleCommEvent(const TObjEvent &event) { m_transfers->Kelvarin().KV_HandleCommEvent(event); }

void TMainTransfers::ShowAcceptFile(int32_t transId, const std::string &remoteUser, const std::string &fileName)
{
    auto *dialog = new TfrmAcceptFile(m_lang, m_prompt, m_window);
    dialog->TransID = transId;
    QObject::connect(dialog, &TfrmAcceptFile::fileAccepted, m_view,
                     [this](int32_t id, const QString &path) { m_transfers->AcceptFile(id, path.toStdString()); });
    QObject::connect(dialog, &TfrmAcceptFile::fileRejected, m_view,
                     [this](int32_t id) { m_transfers->RejectFile(id); });
    QObject::connect(dialog, &QDialog::finished, m_view, [this, dialog] { m_acceptFolder = dialog->SaveFolder(); });
    dialog->Start(QString::fromLatin1(remoteUser), m_acceptFolder, QString::fromLatin1(fileName));
}

void TMainTransfers::setPageShown(bool shown) { m_pages.setTabVisible(m_pages.indexOf(&m_page), shown); }

void TMainTransfers::ShowFileTransfersTab()
{
    m_toggle.setChecked(true);
    setPageShown(true);
    m_pages.setCurrentWidget(&m_page);
}

void TMainTransfers::AddTransferRow(const std::string &remoteUser, const std::string &path, int32_t transId,
                                    bool receiver, int64_t size)
{
    m_view->AddTransfer(QString::fromLatin1(remoteUser), QString::fromStdString(path), transId, receiver, size);
}

void TMainTransfers::SetTransferProgress(int32_t transId, int64_t bytes)
{
    m_view->SetTransferProgress(transId, bytes);
}
void TMainTransfers::SetTransferDone(int32_t transId) { m_view->SetTransferDone(transId); }
void TMainTransfers::SetTransferCrcFailed(int32_t transId, uint32_t crc, uint32_t remoteCrc)
{
    m_view->SetTransferCrcFailed(transId, crc, remoteCrc);
}
void TMainTransfers::SetTransferCancelled(int32_t transId) { m_view->SetTransferCancelled(transId); }
void TMainTransfers::RemoveTransferRow(int32_t transId) { m_view->RemoveTransferRow(transId); }

void TMainTransfers::ShowReceiveFailed(const std::string &path, const std::string &message)
{
    QString text = ReplacePlaceholder(m_lang.GetText(LangKey::info_file_receive_failed), QStringLiteral("[FILENAME]"),
                                      QString::fromStdString(path));
    text = ReplacePlaceholder(text, QStringLiteral("[MESSAGE]"), QString::fromLocal8Bit(message.c_str()));
    m_prompt.show(m_window, PromptService::Kind::Error, QString(), text, PromptService::Buttons::Ok);
}

void TMainTransfers::OpenPath(const std::string &path) { platform::openLocalPath(path); }
