#pragma once
// The main window's file transfers: the peer-to-peer manager made with the hub, the
// "File Transfers" page and its toggle, the accept dialog for offers, the windows of
// direct file offers and the window's side of FileTransferHost. It is also where the
// client-to-client router hands the transfer messages. TMainForm owns one while the hub
// exists.

#include "contacts/chat/ClientTransferSink.h"
#include "contacts/transfer/FileTransferHost.h"
#include "contacts/transfer/ObjFileTransfers.h"
#include "ui/dialogs/dlg_FileTrans.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QTabWidget;
class QWidget;
class PromptService;
class TDialogRegistry;
class TfrmAcceptFile;
class TFileTransView;
class TLangMod;
class TObjComm;
class TObjEvent;
class TObjEventListener;
class TransferFolderSettings;
class Scheduler;

class TMainTransfers : public FileTransferHost, public ClientTransferSink, private FileReceiveFolder {
public:
    // window receives the thread items; page is the "File Transfers" page of pages,
    // toggle its menu entry; folders keeps the last folders used; dialogs registers the
    // accept dialogs (windows of their own). library: null for the real one.
    TMainTransfers(QObject *window, TLangMod &lang, PromptService &prompt, TObjComm &comm, Scheduler &scheduler,
                   TransferFolderSettings &folders, TDialogRegistry &dialogs, QTabWidget &pages, QWidget &page,
                   QAction &toggle, std::unique_ptr<KvLibrary> library = nullptr);
    ~TMainTransfers() override;

    TObjFileTransfers &Transfers() { return *m_transfers; }
    TFileTransView &View() { return *m_view; }

    // Sends a file to a contact (the chat window's and the contact list's "Send file");
    // a file that cannot be sent gets the "info_file_send_failed" box.
    void SendFile(int32_t contactId, const QString &path, const QString &contactUserName);
    // Asks for the file to send, starting in the last folder a file was sent from (else
    // the Documents folder's "My Received Files"), sends it and shows the "File
    // Transfers" page. False when the user cancels.
    bool SendFile(int32_t contactId, const QString &contactUserName);
    // Client-to-client messages (event 70) with ITYPE 10.
    void HandleCommEvent(const TObjEvent &event);
    // The open windows of direct file offers.
    std::vector<TfrmFileTrans *> DirectReceiveWindows() const;
    // The open accept dialogs of peer-to-peer offers.
    std::vector<TfrmAcceptFile *> AcceptDialogs() const;
    // Where the direct receive windows start their port search (tests set their own).
    void SetDirectPortBase(int base) { m_directPortBase = base; }
    // The user name of a user id, empty when unknown (the contact list's).
    void SetUserNameLookup(std::function<QString(int32_t)> nameOf) { m_userNameOf = std::move(nameOf); }
    // How an offer names its sender: the user the service identified, and the peer's own
    // claim beside it only where the two differ.
    QString SenderText(int32_t uid, const QString &claimed) const;

    // The program quits: every offer still waiting for an answer is declined and every
    // direct transfer ends, without a question. The declines are on the connection when
    // this returns: the loop that would send them later may not run again.
    void EndForQuit();
    // The session ends: its offers still waiting for an answer go, their windows with
    // them, without a word to their senders (the connection is gone, or serves the next
    // session), and so do the windows of direct receives that have ended. Transfers under
    // way go on; a direct receive's window goes once it has ended.
    void EndSession();

    // ClientTransferSink: ITYPE 10 goes to the peer-to-peer manager; an offer (ITYPE 2)
    // with a session, a sender and a size of 0 or more opens a receive window, unless too
    // many offers wait for an answer: it is then declined.
    void PeerTransferMessage(const TObjEvent &event) override { HandleCommEvent(event); }
    void DirectFileOffer(const TObjEvent &event) override;

    // FileTransferHost
    // The dialog is a window of its own, centred on the screen with its own task-bar
    // entry, so that an offer is seen while the main window is minimised; it is
    // registered, and goes with the session. Closing it without an answer declines the
    // offer, so it does not wait on.
    void ShowAcceptFile(int32_t transId, int32_t peerUid, const std::string &remoteUser,
                        const std::string &fileName) override;
    void ShowFileTransfersTab() override;
    void AddTransferRow(const std::string &remoteUser, const std::string &path, int32_t transId, bool receiver,
                        int64_t size) override;
    void SetTransferProgress(int32_t transId, int64_t bytes) override;
    void SetTransferDone(int32_t transId) override;
    void SetTransferCrcFailed(int32_t transId, uint32_t crc, uint32_t remoteCrc) override;
    void SetTransferCancelled(int32_t transId) override;
    void RemoveTransferRow(int32_t transId) override;
    void ShowReceiveFailed(const std::string &path, const std::string &message) override;
    void OpenPath(const std::string &path) override;

private:
    struct DirectReceive {
        QPointer<TfrmFileTrans> window;
        const QObject *key;          // the window's address, for its destroyed() signal
        TObjEventListener *listener; // owned by the queue
        int32_t uid;                 // the sender
        bool waiting;                // counted among the offers waiting for an answer
    };

    void setPageShown(bool shown);
    std::vector<QPointer<TfrmFileTrans>> directWindows() const;
    void closeAcceptDialogs();
    void offerAnswered(const QObject *window);
    void forgetDirectReceive(const QObject *window);
    // FileReceiveFolder: the last folder a received file was saved in (kept across starts
    // too, for the clean-up of partial files).
    std::string ReceiveFolder() const override;
    void SetReceiveFolder(const std::string &folder) override;

    TLangMod &m_lang;
    PromptService &m_prompt;
    TObjComm &m_comm;
    QTabWidget &m_pages;
    QWidget &m_page;
    QAction &m_toggle;
    Scheduler &m_scheduler;
    TransferFolderSettings &m_folders;
    TDialogRegistry &m_dialogs;
    QWidget *m_window;
    TFileTransView *m_view;
    std::unique_ptr<TObjFileTransfers> m_transfers;
    std::vector<DirectReceive> m_directReceives;
    int m_directPortBase = 0;
    std::function<QString(int32_t)> m_userNameOf;
};
