// The main window's file transfers: page, toggle, accept dialog and the host calls.

#include "ui/main/MainTransfers.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/TransBuilders.h"
#include "core/runtime/Logger.h"
#include "core/runtime/SysUtils.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/FileNames.h"
#include "platform/FileIo.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/main/DialogRegistry.h"
#include "ui/widgets/FileTransView.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QTabWidget>

#include <chrono>

namespace {

// How long quitting waits for the library to make the declines of its offers.
constexpr std::chrono::milliseconds kQuitSignallingWait{1000};

// Logs under the "Transfers" tag only while the logger is enabled; when it is off, the text is
// dropped.
void logTransfers(const QString &text)
{
    if (TLogger::Instance().Enabled())
        TLogger::Instance().Log(QStringLiteral("Transfers"), text);
}

} // namespace

// The view is made before the library because the library reports through this object's host
// methods, and every one of those goes to m_view. The tab starts hidden; only the toggle or
// ShowFileTransfersTab brings it up.
TMainTransfers::TMainTransfers(QObject *window, TLangMod &lang, PromptService &prompt, TObjComm &comm,
                               Scheduler &scheduler, TransferFolderSettings &folders, TDialogRegistry &dialogs,
                               QTabWidget &pages, QWidget &page, QAction &toggle, std::unique_ptr<KvLibrary> library)
    : m_lang(lang), m_prompt(prompt), m_comm(comm), m_pages(pages), m_page(page), m_toggle(toggle),
      m_scheduler(scheduler), m_folders(folders), m_dialogs(dialogs), m_window(qobject_cast<QWidget *>(window))
{
    // The view of the connection before this one gives way.
    if (QWidget *old = m_page.findChild<QWidget *>(QStringLiteral("ftv_FileTransfers")))
        delete old;
    // Parented to the page, so it goes with the page. The fixed object name is what the lookup
    // above finds when the next connection builds its own view.
    m_view = new TFileTransView(m_lang, &m_page);
    m_view->setObjectName(QStringLiteral("ftv_FileTransfers"));
    m_view->setFrameShape(QFrame::NoFrame);
    // On a page without a layout, the view stays a child but is not placed.
    if (m_page.layout())
        m_page.layout()->addWidget(m_view);

    // Partial files that receives killed with their process left are removed at start:
    // in the folder the last receive wrote into and in the default one (others when a
    // file is next received there).
    for (const std::string &folder : {GetMyDocumentsFolder() + "/My Received Files", m_folders.GetReceivingFolder()})
        platform::removeLeftoverPartialFiles(folder);

    // Made before login: no user id and no STUN server yet, and only host candidates are
    // used, so the library keeps these.
    m_transfers = std::make_unique<TObjFileTransfers>(library ? std::move(library) : MakeKelvarinLibrary(), window,
                                                      *this, "-1", "", 0);
    // The library's signalling goes out over the hub connection this object was given.
    m_transfers->Kelvarin().SetSignallingComm(&m_comm);

    // Every view connection uses m_view as context, so these lambdas stop once the view is
    // destroyed; each forwards a transfer id from a row to the library.
    QObject::connect(m_view, &TFileTransView::transferCancelRequested, m_view,
                     [this](int32_t id) { m_transfers->CancelTransfer(id); });
    QObject::connect(m_view, &TFileTransView::openRequested, m_view, [this](int32_t id, const QString &file) {
        m_transfers->OpenTransferFile(id, file.toStdString());
    });
    QObject::connect(m_view, &TFileTransView::removeRequested, m_view,
                     [this](int32_t id) { m_transfers->RemoveTransfer(id); });
    // Checkable so that toggled carries the wanted state to setPageShown.
    m_toggle.setCheckable(true);
    QObject::connect(&m_toggle, &QAction::toggled, m_view, [this](bool on) { setPageShown(on); });
    setPageShown(false);
}

// Teardown order matters: dialogs and receive windows still call into the library, the hub and its
// queue, so they go first and the library goes last.
TMainTransfers::~TMainTransfers()
{
    // The accept dialogs answer into the library, which goes next.
    for (TfrmAcceptFile *dialog : AcceptDialogs()) {
        // Dropping the connections to m_view first keeps the finished() handler from calling
        // RejectFile while the dialog is being disposed of.
        dialog->disconnect(m_view);
        DisposeWindow(dialog);
    }
    // The receive windows use the hub and its queue, which go after this.
    std::vector<DirectReceive> receives;
    // The list is moved out before any window is deleted, so the loop does not walk a vector that
    // forgetDirectReceive erases from.
    receives.swap(m_directReceives);
    for (DirectReceive &receive : receives) {
        m_comm.RemoveListener(receive.listener);
        // A window that already closed itself (it deletes on close) has a null pointer here and is
        // skipped.
        if (receive.window) {
            // Disconnecting from m_view keeps the destroyed() and offerAnswered handlers from
            // running during the delete.
            receive.window->disconnect(m_view);
            delete receive.window.data();
        }
    }
    // The library stops before the view it reports to goes.
    m_transfers.reset();
}

void TMainTransfers::SendFile(int32_t contactId, const QString &path, const QString &contactUserName)
{
    std::string error;
    // Returns at once on success. On failure, error holds the library's message in the local 8-bit
    // encoding, which the box below decodes.
    if (m_transfers->SendFile(m_comm.Alias(), contactId, path.toStdString(), QStringToAnsi(contactUserName), &error))
        return;
    // Fills the [FILENAME] and [MESSAGE] placeholders of the translated text before showing it as
    // an error box.
    QString text =
        ReplacePlaceholder(m_lang.GetText(LangKey::info_file_send_failed), QStringLiteral("[FILENAME]"), path);
    text = ReplacePlaceholder(text, QStringLiteral("[MESSAGE]"), QString::fromLocal8Bit(error.c_str()));
    m_prompt.show(m_window, PromptService::Kind::Error, QString(), text, PromptService::Buttons::Ok);
}

bool TMainTransfers::SendFile(int32_t contactId, const QString &contactUserName)
{
    QString folder = QString::fromStdString(m_folders.GetLastSendFolder());
    // A folder that no longer exists falls back to the default too.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir(QString::fromStdString(GetMyDocumentsFolder())).filePath(QStringLiteral("My Received Files"));
    const QString path = m_prompt.openFileName(m_window, QStringLiteral("Select File to Send..."), folder, QString());
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty())
        return false;
    // The folder is stored before the send, so it is remembered even when the send fails.
    m_folders.SetLastSendFolder(QFileInfo(path).absolutePath().toStdString());
    // The failure box, if any, comes from the other overload. The page is shown and true is
    // returned once a file was chosen, whatever the send's outcome.
    SendFile(contactId, path, contactUserName);
    ShowFileTransfersTab();
    return true;
}

void TMainTransfers::HandleCommEvent(const TObjEvent &event) { m_transfers->Kelvarin().KV_HandleCommEvent(event); }

// With no lookup set, or no name known, the uid's digits stand in. For example, uid 42 known as
// "user1" gives "user1" for a claim of "USER1", and "user1 ("other")" for a claim of "other".
QString TMainTransfers::SenderText(int32_t uid, const QString &claimed) const
{
    QString known = m_userNameOf ? m_userNameOf(uid) : QString();
    if (known.isEmpty())
        known = QString::number(uid);
    if (claimed.isEmpty() || claimed.compare(known, Qt::CaseInsensitive) == 0)
        return known;
    return known + QStringLiteral(" (\"") + claimed + QStringLiteral("\")");
}

void TMainTransfers::ShowAcceptFile(int32_t transId, int32_t peerUid, const std::string &remoteUser,
                                    const std::string &fileName)
{
    // Made without a parent, so it is a window of its own. It is registered under its transfer id,
    // which AcceptDialogs and the closing at session end rely on.
    auto *dialog = new TfrmAcceptFile(m_lang, m_prompt, nullptr);
    dialog->TransID = transId;
    m_dialogs.RegisterDialogId(dialog, TfrmAcceptFile::kDialogKind, transId);
    QObject::connect(dialog, &TfrmAcceptFile::fileAccepted, m_view, [this](int32_t id, const QString &path) {
        // The chosen folder is stored as the receiving folder before the accept, so the start-up
        // clean-up of partial files looks there even if the receive is cut short.
        SetReceiveFolder(QFileInfo(path).absolutePath().toStdString());
        m_transfers->AcceptFile(id, path.toStdString());
    });
    QObject::connect(dialog, &TfrmAcceptFile::fileRejected, m_view,
                     [this](int32_t id) { m_transfers->RejectFile(id); });
    // After an answer this finds the offer answered and does nothing.
    QObject::connect(dialog, &QDialog::finished, m_view, [this, transId] { m_transfers->RejectFile(transId); });
    // The file name arrives as UTF-8 bytes. The last save folder is where the dialog starts.
    dialog->Start(SenderText(peerUid, AnsiToQString(remoteUser)), QString::fromStdString(m_folders.GetLastSaveFolder()),
                  QString::fromUtf8(fileName));
}

void TMainTransfers::DirectFileOffer(const TObjEvent &event)
{
    TfrmFileTrans::Offer offer;
    offer.uid = event.GetInt("UID");
    offer.session = event.GetStrB64("SESSION", true);
    offer.userName = event.GetName("UNAME", true);
    offer.crc = event.GetStrB64("CRC", true);
    offer.size = event.GetInt("SIZE");
    offer.localIp = event.GetStrB64("LOCAL_IP", true);
    offer.globalIp = event.GetStrB64("GLOBAL_IP", true);
    // An offer needs a positive sender uid, a session and a size of 0 or more; anything else is
    // only logged.
    if (offer.uid <= 0 || offer.session.empty() || offer.size < 0) {
        logTransfers(QStringLiteral("A direct file offer without sender, session or size was dropped"));
        return;
    }
    // An offer beyond the limits of waiting offers is declined without asking.
    if (!m_transfers->AdmitDirectOffer(offer.uid)) {
        // The decline names the sender and the session, so the peer can match it to its offer.
        m_comm.SendTrans(BuildFileDeclineTrans(offer.uid, offer.session));
        logTransfers(QStringLiteral("A direct file offer was declined: too many wait for an answer"));
        return;
    }
    // The name's own bytes, with no UTF-8 step: UTF-8 from some clients, Latin-1 from
    // others, read as the peer-to-peer offers' names are.
    offer.fileName = OfferedFileName(event.GetStrB64("NAME", true));
    auto *window = new TfrmFileTrans(m_lang, m_prompt, m_scheduler);
    // The window deletes itself on close. The QPointer guard and the record's window pointer then
    // become null.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (m_directPortBase > 0)
        window->SetPortSearchBase(m_directPortBase);
    // The lambda holds the guard, not the window, so queue events that arrive after the window is
    // gone are dropped.
    auto *listener = new TObjEventListener("DLG_FILETRANS");
    const QPointer<TfrmFileTrans> guard(window);
    listener->SetOnEvent([guard](const TObjEvent &answer) {
        if (guard)
            guard->HandleEvent(answer);
    });
    m_comm.AddListener(listener);
    // The raw address stays comparable after the window is gone, when the QPointer can no longer
    // identify the record.
    const QObject *key = window;
    // waiting is true because AdmitDirectOffer counted this offer; offerAnswered releases that
    // count at most once.
    m_directReceives.push_back({window, key, listener, offer.uid, true});
    QObject::connect(window, &TfrmFileTrans::offerAnswered, m_view, [this, key] { offerAnswered(key); });
    QObject::connect(window, &QObject::destroyed, m_view, [this, key] { forgetDirectReceive(key); });
    // Setup runs last, after the record and both connections exist, so an answer or a close during
    // Setup finds its record.
    window->Setup(m_comm, *this, offer, m_comm.UID(), m_comm.ExternalIp());
}

void TMainTransfers::EndForQuit()
{
    // A copy of the pointers is walked because ending a window can close it, and its destroyed()
    // handler erases from m_directReceives.
    for (const QPointer<TfrmFileTrans> &window : directWindows())
        if (window)
            window->EndForQuit();
    // Also the offers whose dialog has not come up yet. The library makes their rejections
    // on its own thread; they go out now, not from a loop that may not run again.
    const size_t rejected = m_transfers->RejectWaitingOffers();
    // The waiting offers were just rejected, so closing their dialogs sends nothing more.
    closeAcceptDialogs();
    // Waits up to kQuitSignallingWait only when something was rejected; otherwise the pending
    // signalling is flushed with no wait.
    m_transfers->Kelvarin().SendPendingSignalling(rejected > 0 ? kQuitSignallingWait : std::chrono::milliseconds(0));
}

void TMainTransfers::EndSession()
{
    for (const QPointer<TfrmFileTrans> &window : directWindows())
        if (window)
            window->EndWithSession();
    // Discarded, not rejected: nothing goes to the senders.
    m_transfers->DiscardWaitingOffers();
    closeAcceptDialogs();
}

// The copies stay null-checkable while the windows close during the caller's loop.
std::vector<QPointer<TfrmFileTrans>> TMainTransfers::directWindows() const
{
    std::vector<QPointer<TfrmFileTrans>> windows;
    for (const DirectReceive &receive : m_directReceives)
        windows.push_back(receive.window);
    return windows;
}

void TMainTransfers::closeAcceptDialogs()
{
    // Their offers are answered by now: closing one sends nothing more.
    for (TfrmAcceptFile *dialog : AcceptDialogs())
        dialog->close();
}

std::vector<TfrmAcceptFile *> TMainTransfers::AcceptDialogs() const
{
    std::vector<TfrmAcceptFile *> dialogs;
    // Entries of other kinds, forms already gone, and forms of another type under the same kind
    // are all skipped.
    for (const OpenDialogRec &entry : m_dialogs.Entries())
        if (entry.Kind == TfrmAcceptFile::kDialogKind && entry.Form)
            if (auto *dialog = qobject_cast<TfrmAcceptFile *>(entry.Form.data()))
                dialogs.push_back(dialog);
    return dialogs;
}

std::vector<TfrmFileTrans *> TMainTransfers::DirectReceiveWindows() const
{
    std::vector<TfrmFileTrans *> windows;
    // Windows that have already closed are left out.
    for (const DirectReceive &receive : m_directReceives)
        if (receive.window)
            windows.push_back(receive.window.data());
    return windows;
}

void TMainTransfers::offerAnswered(const QObject *window)
{
    // The waiting flag makes a window release its slot once only, though both offerAnswered and
    // destroyed() lead here.
    for (DirectReceive &receive : m_directReceives)
        if (receive.key == window && receive.waiting) {
            receive.waiting = false;
            m_transfers->DirectOfferAnswered(receive.uid);
        }
}

void TMainTransfers::forgetDirectReceive(const QObject *window)
{
    // A window closed without an answer still frees its place among the waiting offers before its
    // record goes.
    offerAnswered(window);
    std::erase_if(m_directReceives, [this, window](const DirectReceive &receive) {
        if (receive.key != window)
            return false;
        // The listener is taken off the hub before its record is erased; the queue owns it.
        m_comm.RemoveListener(receive.listener);
        return true;
    });
}

std::string TMainTransfers::ReceiveFolder() const { return m_folders.GetLastSaveFolder(); }

// Both folders are set, so the last save folder seeds the next accept dialog and the receiving
// folder is where the start-up clean-up looks.
void TMainTransfers::SetReceiveFolder(const std::string &folder)
{
    m_folders.SetLastSaveFolder(folder);
    m_folders.SetReceivingFolder(folder);
}

void TMainTransfers::setPageShown(bool shown) { m_pages.setTabVisible(m_pages.indexOf(&m_page), shown); }

void TMainTransfers::ShowFileTransfersTab()
{
    // Checking the toggle shows the page through its toggled handler only when it was unchecked;
    // the direct call covers the case where it was already checked.
    m_toggle.setChecked(true);
    setPageShown(true);
    m_pages.setCurrentWidget(&m_page);
}

void TMainTransfers::AddTransferRow(const std::string &remoteUser, const std::string &path, int32_t transId,
                                    bool receiver, int64_t size)
{
    // The remote user's name is ANSI text and the path is decoded as UTF-8.
    m_view->AddTransfer(AnsiToQString(remoteUser), QString::fromStdString(path), transId, receiver, size);
}

void TMainTransfers::SetTransferProgress(int32_t transId, int64_t bytes)
{
    m_view->SetTransferProgress(transId, bytes);
}
void TMainTransfers::SetTransferDone(int32_t transId) { m_view->SetTransferDone(transId); }
void TMainTransfers::SetTransferCrcFailed(int32_t transId, uint32_t crc, uint32_t remoteCrc)
{
    // Both checksums go to the row, the local one first.
    m_view->SetTransferCrcFailed(transId, crc, remoteCrc);
}
void TMainTransfers::SetTransferCancelled(int32_t transId) { m_view->SetTransferCancelled(transId); }
void TMainTransfers::RemoveTransferRow(int32_t transId) { m_view->RemoveTransferRow(transId); }

void TMainTransfers::ShowReceiveFailed(const std::string &path, const std::string &message)
{
    // Built the same way as the send failure box, with the path and the library's local 8-bit
    // message.
    QString text = ReplacePlaceholder(m_lang.GetText(LangKey::info_file_receive_failed), QStringLiteral("[FILENAME]"),
                                      QString::fromStdString(path));
    text = ReplacePlaceholder(text, QStringLiteral("[MESSAGE]"), QString::fromLocal8Bit(message.c_str()));
    m_prompt.show(m_window, PromptService::Kind::Error, QString(), text, PromptService::Buttons::Ok);
}

void TMainTransfers::OpenPath(const std::string &path) { platform::openLocalPath(path); }
