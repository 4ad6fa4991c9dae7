#pragma once
// The main window's file transfers: the peer-to-peer manager made with the hub, the
// "File Transfers" page and its toggle, the accept dialog for offers and the window's
// side of FileTransferHost. TMainForm owns one while the hub exists.

#include "contacts/transfer/FileTransferHost.h"
#include "contacts/transfer/ObjFileTransfers.h"

#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QTabWidget;
class QWidget;
class PromptService;
class TFileTransView;
class TLangMod;
class TObjComm;
class TObjEvent;

class TMainTransfers : public FileTransferHost {
public:
    // window receives the thread items; page is the "File Transfers" page of pages,
    // toggle its menu entry. library: null for the real one.
    TMainTransfers(QObject *window, TLangMod &lang, PromptService &prompt, TObjComm &comm, QTabWidget &pages,
                   QWidget &page, QAction &toggle, std::unique_ptr<KvLibrary> library = nullptr);
    ~TMainTransfers() override;

    TObjFileTransfers &Transfers() { return *m_transfers; }
    TFileTransView &View() { return *m_view; }

    // Sends a file to a contact (the chat window's and the contact list's "Send file");
    // a file that cannot be sent gets the "info_file_send_failed" box.
    void SendFile(int32_t contactId, const QString &path, const QString &contactUserName);
    // Client-to-client messages (event 70) with ITYPE 10.
    void HandleCommEvent(const TObjEvent &event);

    // FileTransferHost
    void ShowAcceptFile(int32_t transId, const std::string &remoteUser, const std::string &fileName) override;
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
    void setPageShown(bool shown);

    TLangMod &m_lang;
    PromptService &m_prompt;
    TObjComm &m_comm;
    QTabWidget &m_pages;
    QWidget &m_page;
    QAction &m_toggle;
    QWidget *m_window;
    TFileTransView *m_view;
    QString m_acceptFolder;
    std::unique_ptr<TObjFileTransfers> m_transfers;
};
